/*
 * Builds benchmark script text by appending numbered groups of six lines, whose labels, indices
 * and numbers vary with the group's index, until the text reaches the requested size.
 */
#include "large_script.h"

#include <cstdio>

std::string LargeScriptText(size_t bytes) {
  std::string s;
  char line[512];
  // Size is checked before each group is added, so the result overshoots `bytes` by less than one
  // group, and a request of 0 gives an empty string.
  for (int i = 0; s.size() < bytes; ++i) {
    std::snprintf(line, sizeof line,
                  "label%d\n"
                  "Flag[%d] = Flag[%d] + %d * Random(10) - 0x%X // comment %d\n"
                  "StrOut(\"\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81[\x83{\x83}%d\", \"text, (%d)\")\n"
                  "if(Flag[Flag[%d]] = %d){ LF() KeyWait() } else { GraphicLoad(%d, \"cg\\\\bg%03d.png\", 0, 0) }\n"
                  "String[%d] = \"a\" \"b\" GlobalFlag[%d] = StringLength(String[%d])\n"
                  "If(Flag[%d]){ ScriptJump(label%d) }\n",
                  i, i % 65536, (i + 1) % 65536, i, i, i, i, i, i % 100, i % 7, i % 16, i % 1000, i % 65536,
                  i % 10000, i % 65536, i % 65536, i);
    s += line;
  }
  return s;
}
