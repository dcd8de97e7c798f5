// Assembles script images operand by operand, for tests that need exact
// control over what the interpreter runs (or a compiled "ZVS" file).
//
//   ScriptImageBuilder b;
//   b.Assign(b.Flag(1), {b.Int(2), b.Op("+"), b.Int(3)});     // Flag[1] = 2 + 3
//   b.IfElse(b.Flag(1), [&] { b.Call("Return", {b.Int(1)}); },
//            [&] { b.Call("Return", {b.Int(0)}); });
//   ScriptImage image = b.Build();
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "script/image.h"

class ScriptImageBuilder {
 public:
  // Operands (each answers its index in the operand table).
  uint32_t Command(const std::string& name);  // type 0, one per name
  uint32_t Word(const std::string& text);     // type 1, a new word with cell -1
  uint32_t LabelRef(const std::string& name);  // type 1, one per name (shared with Label)
  uint32_t Op(const std::string& sign) { return Word(sign); }
  uint32_t IntVariable(const std::string& name, int32_t value);  // type 2
  uint32_t StringVariable(const std::string& text);              // type 3
  uint32_t Int(int32_t value);                                   // type 4
  uint32_t Text(const std::string& text);                        // type 5
  uint32_t FlagName(const std::string& name);                    // type 6
  uint32_t Register(const std::string& name);                    // type 7
  uint32_t Flag(int32_t index) { return Element(8, "Flag", index); }
  uint32_t GlobalFlag(int32_t index) { return Element(8, "GlobalFlag", index); }
  uint32_t String(int32_t index) { return Element(9, "String", index); }
  uint32_t GlobalString(int32_t index) { return Element(9, "GlobalString", index); }
  uint32_t Element(uint32_t type, const std::string& table, int32_t index);
  uint32_t Slot();  // type 10, a new value slot
  // Any operand as it stands (for damaged images).
  uint32_t Raw(uint32_t type, uint32_t a, uint32_t b, uint32_t c);

  // Code.
  void Emit(uint32_t word) { code_.push_back(word); }
  // A command statement: command word, argument count, argument words.
  void Call(const std::string& name, const std::vector<uint32_t>& args);
  // An assignment: target word, then the "=" statement with the terms.
  void Assign(uint32_t target, const std::vector<uint32_t>& terms);
  // A statement of any command whose result goes into target.
  void AssignCall(uint32_t target, const std::string& name, const std::vector<uint32_t>& args);
  // Defines a label here.
  void Label(const std::string& name);
  // `If`/`if` (cmd) with a block, and an optional else block; the block
  // words' cells are linked as the compiler links them.
  void IfElse(uint32_t condition, const std::function<void()>& then_body,
              const std::function<void()>& else_body = nullptr, const std::string& cmd = "If");
  size_t CodeSize() const { return code_.size(); }
  std::vector<uint8_t>& data() { return data_; }

  ScriptImage Build() const;
  // The image as a compiled file: 48-byte header, code, operands, data.
  std::vector<uint8_t> BuildFile(bool scramble = false) const;

 private:
  uint32_t AddText(const std::string& text);
  uint32_t AddCell(int32_t value);
  void SetCell(uint32_t operand, int32_t value);
  uint32_t Add(uint32_t type, uint32_t a, uint32_t b, uint32_t c);

  std::vector<uint32_t> code_;
  std::vector<ScriptOperand> operands_;
  std::vector<uint8_t> data_;
  uint32_t slots_ = 0;
};
