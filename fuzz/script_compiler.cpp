// Fuzzes the script compiler over arbitrary text and checks that the image it
// builds is consistent: every code word names an operand, every statement's
// arguments lie inside the code, every offset lies inside the data block, and
// the data block ends with a zero byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "script/compiler.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

void CheckImage(const ScriptImage& image) {
  const size_t data = image.data.size();
  Require(data > 0 && image.data.back() == 0);
  auto text = [&](uint32_t offset) {
    Require(offset < data);
    // A text ends inside the block.
    size_t k = offset;
    while (image.data[k] != 0) ++k;
  };
  auto cell = [&](uint32_t offset) { Require(static_cast<size_t>(offset) + 4 <= data); };
  for (const ScriptOperand& op : image.operands) {
    switch (op.type) {
      case 0: text(op.a); break;
      case 1: text(op.a); cell(op.b); Require(op.c == 0xFFFFFFFFu); break;
      case 4: cell(op.b); break;
      case 5: text(op.b); break;
      case 6: case 7: text(op.a); break;
      case 8: case 9: text(op.a); cell(op.c); break;
      case 10: Require(op.b < image.slot_count); break;
      default: Require(false);
    }
  }
  const size_t n = image.code.size();
  for (size_t i = 0; i < n;) {
    Require(image.code[i] < image.operands.size());
    const ScriptOperand& op = image.operands[image.code[i]];
    if (op.type != 0) {
      if (op.type == 1) {
        // Jump targets and label positions lie inside the script (or at its end).
        int32_t v = 0;
        std::memcpy(&v, image.data.data() + op.b, 4);
        Require(v == -1 || (v >= 0 && static_cast<size_t>(v) <= n));
      }
      ++i;
      continue;
    }
    Require(i + 1 < n);
    const size_t argc = image.code[i + 1];
    Require(i + 2 + argc <= n);
    for (size_t k = 0; k < argc; ++k) Require(image.code[i + 2 + k] < image.operands.size());
    i += 2 + argc;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte chooses whether Retry/Cancel boxes go on (Retry) or stop.
  std::vector<int> answers;
  if (size > 0 && (data[0] & 1)) answers.assign(64, win::IDRETRY);
  BoxCapture capture(answers);
  ScriptImage image;
  ScriptCompile(reinterpret_cast<const char*>(data), size, image);
  CheckImage(image);
  return 0;
}
