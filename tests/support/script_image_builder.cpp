/*
 * Builds script images in three tables: code_ words, operands_ entries, and data_ bytes holding
 * zero-ended texts and four-byte cells. Each operand method appends to data_ and operands_ and
 * answers the operand's index; the statement methods emit those indices into code_. Labels and
 * block words carry a cell holding a code position, patched once the position is known, so Label
 * and IfElse must be called at the point in the code they mark. Build hands the tables over as
 * they stand; BuildFile lays them out behind a 48-byte header.
 */
#include "script_image_builder.h"

#include <cstring>

#include "byte_fields.h"

// Answers the offset of the text's first byte; the zero after it lets Command and LabelRef compare
// the text as a C string.
uint32_t ScriptImageBuilder::AddText(const std::string& text) {
  uint32_t offset = static_cast<uint32_t>(data_.size());
  data_.insert(data_.end(), text.begin(), text.end());
  data_.push_back(0);
  return offset;
}

// Low byte first: -1 gives four bytes of 0xFF. The returned offset is what SetCell later
// overwrites.
uint32_t ScriptImageBuilder::AddCell(int32_t value) {
  uint32_t offset = static_cast<uint32_t>(data_.size());
  for (int i = 0; i < 4; ++i) data_.push_back(uint8_t(uint32_t(value) >> (8 * i)));
  return offset;
}

// Treats the operand's b as a cell offset, so it only fits operands whose cell went into b, not
// Element's, whose cell is in c.
void ScriptImageBuilder::SetCell(uint32_t operand, int32_t value) {
  SetU32(data_, operands_[operand].b, static_cast<uint32_t>(value));
}

uint32_t ScriptImageBuilder::Add(uint32_t type, uint32_t a, uint32_t b, uint32_t c) {
  operands_.push_back(ScriptOperand{type, a, b, c});
  return static_cast<uint32_t>(operands_.size() - 1);
}

uint32_t ScriptImageBuilder::Raw(uint32_t type, uint32_t a, uint32_t b, uint32_t c) { return Add(type, a, b, c); }

// Reuses the first type-0 operand with this name, so every call of one command shares one operand.
uint32_t ScriptImageBuilder::Command(const std::string& name) {
  for (uint32_t i = 0; i < operands_.size(); ++i)
    if (operands_[i].type == 0 && name == reinterpret_cast<const char*>(data_.data() + operands_[i].a)) return i;
  return Add(0, AddText(name), 0, 0);
}

// Every call makes a new operand, even for text seen before, so each block brace gets a cell of
// its own.
uint32_t ScriptImageBuilder::Word(const std::string& text) {
  uint32_t a = AddText(text);
  return Add(1, a, AddCell(-1), 0xFFFFFFFFu);
}

// Searches every type-1 operand, not only labels; when none matches, a new word with cell -1 is
// made, so a jump written before its Label shares the operand Label later patches.
uint32_t ScriptImageBuilder::LabelRef(const std::string& name) {
  for (uint32_t i = 0; i < operands_.size(); ++i)
    if (operands_[i].type == 1 && name == reinterpret_cast<const char*>(data_.data() + operands_[i].a)) return i;
  return Word(name);
}

uint32_t ScriptImageBuilder::IntVariable(const std::string& name, int32_t value) {
  uint32_t a = AddText(name);
  return Add(2, a, AddCell(value), 0);
}
uint32_t ScriptImageBuilder::StringVariable(const std::string& text) { return Add(3, 0, AddText(text), 0); }
uint32_t ScriptImageBuilder::Int(int32_t value) { return Add(4, 0, AddCell(value), 0); }
uint32_t ScriptImageBuilder::Text(const std::string& text) { return Add(5, 0, AddText(text), 0); }
uint32_t ScriptImageBuilder::FlagName(const std::string& name) { return Add(6, AddText(name), 0, 0); }
uint32_t ScriptImageBuilder::Register(const std::string& name) { return Add(7, AddText(name), 0, 0); }

// The table name goes into a, the index cell into c; b stays 0.
uint32_t ScriptImageBuilder::Element(uint32_t type, const std::string& table, int32_t index) {
  uint32_t a = AddText(table);
  return Add(type, a, 0, AddCell(index));
}

// Each slot takes the next number in b, and slots_ ends as their count, which Build and BuildFile
// pass on.
uint32_t ScriptImageBuilder::Slot() { return Add(10, 0, slots_++, 0); }

// Command word, argument count, then each argument: Call("Return", {x}) emits three words.
void ScriptImageBuilder::Call(const std::string& name, const std::vector<uint32_t>& args) {
  Emit(Command(name));
  Emit(static_cast<uint32_t>(args.size()));
  for (uint32_t a : args) Emit(a);
}

void ScriptImageBuilder::Assign(uint32_t target, const std::vector<uint32_t>& terms) {
  Emit(target);
  Call("=", terms);
}

void ScriptImageBuilder::AssignCall(uint32_t target, const std::string& name, const std::vector<uint32_t>& args) {
  Emit(target);
  Call(name, args);
}

// A cell still at -1 means the label is not yet placed; it gets the current code size, which is
// the position of the label word emitted next. A second Label of the same name keeps the first
// position but still emits the word.
void ScriptImageBuilder::Label(const std::string& name) {
  uint32_t w = LabelRef(name);
  int32_t cell;
  std::memcpy(&cell, data_.data() + operands_[w].b, 4);
  if (cell < 0) SetCell(w, static_cast<int32_t>(code_.size()));
  Emit(w);
}

// Worked case: the If statement fills positions 0 to 2 and the open brace sits at 3; with a
// one-word then body at 4, the close brace sits at 5, so the open cell gets 5 and the close cell
// 3. With an else block, "else" sits at 6 and the second open brace at 7; the first open cell is
// moved to 7, and the second pair links like the first.
void ScriptImageBuilder::IfElse(uint32_t condition, const std::function<void()>& then_body,
                                const std::function<void()>& else_body, const std::string& cmd) {
  Call(cmd, {condition});
  uint32_t open1 = Word("{");
  int32_t open1_at = static_cast<int32_t>(code_.size());
  Emit(open1);
  then_body();
  uint32_t close1 = Word("}");
  SetCell(open1, static_cast<int32_t>(code_.size()));
  SetCell(close1, open1_at);
  Emit(close1);
  if (!else_body) return;
  Emit(Word("else"));
  uint32_t open2 = Word("{");
  int32_t open2_at = static_cast<int32_t>(code_.size());
  SetCell(open1, open2_at);
  Emit(open2);
  else_body();
  uint32_t close2 = Word("}");
  SetCell(open2, static_cast<int32_t>(code_.size()));
  SetCell(close2, open2_at);
  Emit(close2);
}

// Copies the tables, so the builder can go on and build again.
ScriptImage ScriptImageBuilder::Build() const {
  ScriptImage image;
  image.code = code_;
  image.operands = operands_;
  image.data = data_;
  image.slot_count = slots_;
  return image;
}

// Code starts at 48, operands after 4 bytes per code word, data after 16 bytes per operand: 5 code
// words and 2 operands put operands at 68 and data at 100.
std::vector<uint8_t> ScriptImageBuilder::BuildFile(bool scramble) const {
  const size_t header = 48;
  size_t code_at = header, operands_at = code_at + 4 * code_.size(), data_at = operands_at + 16 * operands_.size();
  std::vector<uint8_t> out(data_at + data_.size(), 0);
  out[0] = 'Z';
  out[1] = 'V';
  out[2] = 'S';
  out[6] = scramble ? 1 : 0;
  SetU32(out, 0x08, header);
  SetU32(out, 0x10, static_cast<uint32_t>(code_at));
  SetU32(out, 0x14, static_cast<uint32_t>(code_.size()));
  SetU32(out, 0x18, static_cast<uint32_t>(operands_at));
  SetU32(out, 0x1C, static_cast<uint32_t>(operands_.size()));
  SetU32(out, 0x20, static_cast<uint32_t>(data_at));
  SetU32(out, 0x24, static_cast<uint32_t>(data_.size()));
  SetU32(out, 0x28, slots_);
  for (size_t i = 0; i < code_.size(); ++i) SetU32(out, code_at + 4 * i, code_[i]);
  for (size_t i = 0; i < operands_.size(); ++i) {
    SetU32(out, operands_at + 16 * i, operands_[i].type);
    SetU32(out, operands_at + 16 * i + 4, operands_[i].a);
    SetU32(out, operands_at + 16 * i + 8, operands_[i].b);
    SetU32(out, operands_at + 16 * i + 12, operands_[i].c);
  }
  // Scrambling touches only the data bytes, XORed with 0xE6; header, code and operands stay plain.
  for (size_t i = 0; i < data_.size(); ++i) out[data_at + i] = scramble ? uint8_t(data_[i] ^ 0xE6) : data_[i];
  return out;
}
