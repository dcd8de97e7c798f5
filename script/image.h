// The in-memory image of one script: code words, operand table, data block
// and the number of value slots. A compiled script file is copied into it by
// the loader; script text is compiled into it.
#pragma once
#include <cstdint>
#include <vector>

// One entry of a script's operand table: {type, a, b, c}. What a, b and c
// mean depends on the type (offsets into the data block or a slot index).
struct ScriptOperand {
  uint32_t type = 0;
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
};

struct ScriptImage {
  std::vector<uint32_t> code;           // code words; the index of a word is its line index
  std::vector<ScriptOperand> operands;  // operand table
  std::vector<uint8_t> data;            // texts and 32-bit cells the operands point into
  uint32_t slot_count = 0;              // number of value slots
  // The line of the script text (from 0) that each code word came from;
  // empty for a script read in compiled form.
  std::vector<int32_t> source_lines;
};
