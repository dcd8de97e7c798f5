// The in-memory image of one script: code words, operand table, data block
// and the number of value slots. A compiled script file is copied into it by
// the loader; script text is compiled into it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

// One entry of a script's operand table: {type, a, b, c}. What a, b and c
// mean depends on the type (offsets into the data block or a slot index).
struct ScriptOperand {
  uint32_t type = 0;
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
};

// From code word `code` on, the words came from text line `line`.
struct ScriptSourceLine {
  uint32_t code = 0;
  int32_t line = 0;
};

struct ScriptImage {
  std::vector<uint32_t> code;           // code words; the index of a word is its line index
  std::vector<ScriptOperand> operands;  // operand table
  std::vector<uint8_t> data;            // texts and 32-bit cells the operands point into
  uint32_t slot_count = 0;              // number of value slots
  // The lines of the script text (from 0) that the code words came from,
  // one entry where the line changes; empty for a script read in compiled
  // form.
  std::vector<ScriptSourceLine> source_lines;
};

// The text line (from 0) of code word `index`; -1 when it is not known.
inline int32_t ScriptSourceLineOf(std::span<const ScriptSourceLine> lines, int32_t index) {
  if (index < 0) return -1;
  auto after = std::upper_bound(lines.begin(), lines.end(), uint32_t(index),
                                [](uint32_t i, const ScriptSourceLine& l) { return i < l.code; });
  return after == lines.begin() ? -1 : std::prev(after)->line;
}
