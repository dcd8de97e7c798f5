// Scripts written as text: compiled, then run.
#include <gtest/gtest.h>

#include "script_runner.h"

namespace {

// Each case pairs a script text with the flag values expected once that text has run.
struct TextCase {
  const char* what;
  const char* text;  // Shift-JIS
  std::vector<std::pair<int32_t, int32_t>> flags;  // Flag[index] == value afterwards
};

// gtest finds this by argument lookup and prints a case by its name rather than by its raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

class TextScripts : public ::testing::TestWithParam<TextCase> {};

// Each message box fails the case with its caption and text, so a compile or run error shows up
// even when the flags happen to match.
TEST_P(TextScripts, GiveFlags) {
  ScriptRunner run;
  run.AddText("start.txt", GetParam().text);
  ASSERT_TRUE(run.Run("start.txt"));
  for (auto [index, value] : GetParam().flags) EXPECT_EQ(run.Flag(index), value) << "Flag[" << index << "]";
  for (const BoxRecord& box : run.Boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
}

// Worked values: 2 + 3 * 4 gives 14; 10 - 4 - 3 groups from the left and gives 3; in 1 + 2 = 3 the
// sum is formed first, so the comparison gives 1. Division or remainder by 0 gives 0, and -7 % 3
// truncates to -1. 2147483647 + 1 wraps to INT32_MIN, and INT32_MIN / -1 stays there. In the
// nested case, Flag[1] - 1 is 0, so the inner else sets 2. The Shift-JIS cases use second bytes in
// the ASCII range, which must stay inside their character in texts, blocks and comments.
INSTANTIATE_TEST_SUITE_P(
    Table, TextScripts,
    ::testing::Values(
        TextCase{"precedence", "Flag[1] = 2 + 3 * 4\nFlag[2] = 10 - 4 - 3\nFlag[3] = 1 + 2 = 3\n",
                 {{1, 14}, {2, 3}, {3, 1}}},
        TextCase{"brackets", "Flag[1] = (1 + 2) * (10 - 4)\nFlag[2] = Flag[1] / (2 + 1)\n", {{1, 18}, {2, 6}}},
        TextCase{"division by zero", "Flag[1] = 5 / 0\nFlag[2] = 5 % 0\nFlag[3] = -7 % 3\n", {{1, 0}, {2, 0}, {3, -1}}},
        TextCase{"wrap-around", "Flag[1] = 2147483647 + 1\nFlag[2] = Flag[1] / -1\n",
                 {{1, INT32_MIN}, {2, INT32_MIN}}},
        TextCase{"if else", "Flag[1] = 0\nif(Flag[1]){\nFlag[2] = 1\n}else{\nFlag[3] = 1\n}\nFlag[4] = 1\n",
                 {{2, 0}, {3, 1}, {4, 1}}},
        TextCase{"nested",
                 "Flag[1] = 1\nif(Flag[1]){\n if(Flag[1] - 1){\n  Flag[2] = 1\n }else{\n  Flag[2] = 2\n }\n Flag[3] = 3\n}"
                 "else{\n Flag[3] = 4\n}\n",
                 {{2, 2}, {3, 3}}},
        TextCase{"loop", "loop\nFlag[1] = Flag[1] + 1\nif(Flag[1] < 10){\nScriptJump(loop)\n}\n", {{1, 10}}},
        TextCase{"comparison of texts", "String[1] = \"ab\" + \"cd\"\nFlag[1] = String[1] = \"abcd\"\n", {{1, 1}}},
        TextCase{"sjis trail bytes", "String[1] = \"\x83\x7B\x83\x7D\x83\x5B\"\nif(String[1] = \"\x83\x7B\x83\x7D\x83\x5B\"){\n"
                 "Flag[1] = 1\n}\nFlag[2] = 2 // \x83\x7B\n",
                 {{1, 1}, {2, 2}}},
        TextCase{"sjis trail bytes inside blocks",
                 "if(Flag[9]){\nString[1] = \"\x83\x7D\"\nFlag[1] = 1\n}else{\nString[2] = \"\x83\x7B\x83\x5B\"\n"
                 "Flag[2] = String[2] = \"\x83\x7B\x83\x5B\"\n}\n",
                 {{1, 0}, {2, 1}}}));

}  // namespace

namespace {

// Traced: the first call runs all of sub.txt and leaves Flag[10] = 1, Flag[11] = 1 and Flag[12] =
// 100. The call at entry raises Flag[11] to 2 and Flag[12] to 200. Return stops each call before
// Flag[13]. The unknown label gives the only box and the run carries on.
TEST(TextScripts, CallsAndJumpsAcrossFilesWithLabels) {
  ScriptRunner run;
  run.AddText("sub.txt",
              "Flag[10] = Flag[10] + 1\n"
              "entry\n"
              "Flag[11] = Flag[11] + 1\n"
              "Flag[12] = Return(Flag[11] * 100)\n"
              "Flag[13] = 1\n");
  run.AddText("end.txt", "Flag[20] = 1\nlast\nFlag[21] = 1\n");
  run.AddText("start.txt",
              "ScriptCall(\"sub.txt\")\n"
              "ScriptCall(\"sub.txt\", entry)\n"
              "ScriptCall(\"sub.txt\", nolabel)\n"
              "Flag[1] = 1\n"
              "ScriptJump(\"end.txt\", last)\n"
              "Flag[2] = 1\n");
  ASSERT_TRUE(run.Run("start.txt"));
  EXPECT_EQ(run.Flag(10), 1);   // the label call skips the first line
  EXPECT_EQ(run.Flag(11), 2);
  EXPECT_EQ(run.Flag(12), 200);  // Return's value goes to its own target
  EXPECT_EQ(run.Flag(13), 0);    // Return ends the called script
  EXPECT_EQ(run.Flag(1), 1);     // each call came back
  // The jump enters end.txt at last, so the line above the label never runs.
  EXPECT_EQ(run.Flag(20), 0);
  EXPECT_EQ(run.Flag(21), 1);
  EXPECT_EQ(run.Flag(2), 0);     // the jump did not come back
  auto boxes = run.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Label Error");
  EXPECT_EQ(boxes[0].text,
            "ScriptCall Label Not Found\n\nCommand[ScriptCall]\nScripte[start.txt]\n\nCallFile[sub.txt]\nCallLabel[nolabel]");
}

// Valid indexes are 0 to 65535 for Flag and 0 to 9999 for GlobalFlag. String[70000] is stored
// silently, so only two boxes appear. FlagReset clears Flag only, and it runs before Flag[2] is
// set, so Flag[2] is 0 + 7 while GlobalFlag and String keep their values.
TEST(TextScripts, TableBoundsAndFlagReset) {
  ScriptRunner run;
  run.AddText("start.txt",
              "Flag[65535] = 1\n"
              "Flag[65536] = 2\n"
              "GlobalFlag[9999] = 3\n"
              "GlobalFlag[10000] = 4\n"
              "String[1] = \"s\"\n"
              "String[70000] = \"x\"\n"
              "Flag[1] = 5\n"
              "FlagReset()\n"
              "Flag[2] = Flag[65535] + 7\n");
  ASSERT_TRUE(run.Run("start.txt"));
  EXPECT_EQ(run.Flag(65535), 0);
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_EQ(run.Flag(2), 7);
  EXPECT_EQ(run.GlobalFlag(9999), 3);
  EXPECT_EQ(run.String(1).value_or(""), "s");
  auto boxes = run.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "NomalFlag Out Of Area Error");
  EXPECT_EQ(boxes[0].text, "NomalFlag Out Of Area\n\n  Flag[65536]");
  EXPECT_EQ(boxes[1].caption, "GlobalFlag Out Of Area Error");
  EXPECT_EQ(boxes[1].text, "GlobalFlag Out Of Area\n\n  GlobalFlag[10000]");
}

// On the first pass Flag[1] is 1, so ScriptCall(again) loads a second copy of start.txt that
// begins at the label and sets Flag[2]. Back in the first copy, Flag[9] is 0, so the jump to ghost
// never runs, and Return() ends the run.
TEST(TextScripts, CallingOwnLabelRecompilesAndShowsItsBoxesAgain) {
  // "ghost" is used but never defined: the compiler reports it on each load.
  ScriptRunner run;
  run.AddText("start.txt",
              "Flag[1] = Flag[1] + 1\n"
              "if(Flag[1] < 2){\nScriptCall(again)\n}\n"
              "Flag[9] = 0\nif(Flag[9]){\nScriptJump(ghost)\n}\n"
              "Return()\n"
              "again\n"
              "Flag[2] = Flag[2] + 1\n");
  ASSERT_TRUE(run.Run("start.txt"));
  EXPECT_EQ(run.Flag(1), 1);  // the copy starts at the label
  EXPECT_EQ(run.Flag(2), 1);
  int not_found = 0;
  // One box per load of start.txt: the first run and the copy loaded by the label call.
  for (const BoxRecord& box : run.Boxes()) not_found += box.text.find("LABEL not found") != std::string::npos;
  EXPECT_EQ(not_found, 2);
}

}  // namespace
