// Script text compiled and run by the interpreter: the compiler's image
// behaves as the language says.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "script_runner.h"

namespace {

// A probe for nested commands: Random(n) answers 10 * n and counts its calls.
int g_probe_calls = 0;
std::optional<ScriptValue> Probe(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  ++g_probe_calls;
  return ScriptValue::Integer(argc > 0 ? argv[0].Int() * 10 : -1);
}

// Describes its arguments: 100 * argc, plus 1 for each null argument.
std::optional<ScriptValue> CountArguments(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  int32_t v = 100 * argc;
  for (int32_t i = 0; i < argc; ++i) v += argv[i].IsNull() ? 1 : 0;
  return ScriptValue::Integer(v);
}

struct RunCase {
  const char* source;
  int32_t flag;      // Flag[flag] is checked
  int32_t expected;
};

}  // namespace

TEST(ScriptCompilerRun, ExpressionsAssignmentsAndIndices) {
  const RunCase cases[] = {
      {"Flag[1] = 2 + 3 * 4", 1, 14},
      {"Flag[1] = (2 + 3) * 4", 1, 20},
      {"Flag[1] = 10 - 4 - 3", 1, 3},
      {"Flag[1] = 5-1", 1, 4},
      {"Flag[1] = 5*-1", 1, -5},
      {"Flag[1] = 0xFFFFFFFF", 1, INT_MAX},
      {"Flag[1] = -0x80000000 - 1", 1, INT_MAX},
      {"Flag[1] = 1 + 2 = 3", 1, 1},
      {"Flag[1] = Random(4) + 1", 1, 41},
      {"Flag[1] = Random(Random(2) + 1)", 1, 210},
      {"Flag[1] Random(3)", 1, 30},
      {"Flag[1] Random(Random(1))", 1, 100},
      {"Flag[0] = 7 Flag[Flag[0]] = 3", 7, 3},
      {"Flag[0] = 7 Flag[7] = 3 Flag[9] = Flag[Flag[0]] + 1", 9, 4},
      {"Flag[Random(1) + 2] = 5", 12, 5},
      {"GlobalFlag[3] = 8 Flag[1] = GlobalFlag[1 + 2]", 1, 8},
      // The computed index is worked out again each time its line runs.
      {"Flag[0] = 0 loop Flag[Flag[0] + 10] = Flag[0] + 100 Flag[0] = Flag[0] + 1 "
       "If(Flag[0] < 3){ ScriptJump(loop) }",
       12, 102},
      {"String[1] = \"ab\" \"cd\" Flag[1] = String[1] = \"abcd\"", 1, 1},
      {"if(1){ Flag[1] = 1 } else { Flag[1] = 2 }", 1, 1},
      {"if(0){ Flag[1] = 1 } else { Flag[1] = 2 }", 1, 2},
      {"Flag[1] = 5 if(0){ Flag[1] = 1 } Flag[1] = Flag[1] + 1", 1, 6},
      {"ScriptJump(skip) Flag[1] = 1 skip Flag[2] = 2", 1, 0},
      {"ScriptJump(skip) Flag[1] = 1 skip Flag[2] = 2", 2, 2},
  };
  for (const RunCase& c : cases) {
    ScriptRunner run;
    ScopedCommand probe("Random", Probe);
    run.AddText("start.txt", c.source);
    ASSERT_TRUE(run.Run("start.txt")) << c.source;
    EXPECT_EQ(run.Flag(c.flag), c.expected) << c.source;
    EXPECT_EQ(run.Boxes().size(), 0u) << c.source;
  }
}

// "} else if (…) {" chains: only the block of the first condition that
// holds runs (or the last else block), and the script goes on after the
// whole chain; conditions after the one that held are not worked out.
TEST(ScriptCompilerRun, ElseIfRunsOnlyTheFirstBlockWhoseConditionHolds) {
  const std::string chain =
      "if (Flag[1] > 3) { Flag[2] = 1 } else if (Flag[1] > 1) { Flag[2] = 2 } "
      "else If (Random(Flag[1]) = 10) { Flag[2] = 3 } else { Flag[2] = 4 } Flag[3] = 9";
  const struct {
    int32_t value;
    int32_t block;   // the block that ran
    int probes;      // the conditions worked out by Random
  } cases[] = {{5, 1, 0}, {2, 2, 0}, {1, 3, 1}, {0, 4, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ScriptRunner run;
    ScopedCommand probe("Random", Probe);
    g_probe_calls = 0;
    run.AddText("start.txt", "Flag[1] = " + std::to_string(c.value) + " " + chain);
    ASSERT_TRUE(run.Run("start.txt"));
    EXPECT_EQ(run.Flag(2), c.block);
    EXPECT_EQ(run.Flag(3), 9);
    EXPECT_EQ(g_probe_calls, c.probes);
    EXPECT_EQ(run.Boxes().size(), 0u);
  }
  const RunCase more[] = {
      // Without a last else block nothing of the chain runs when no condition holds.
      {"Flag[2] = 7 if (0) { Flag[2] = 1 } else if (0) { Flag[2] = 2 } Flag[3] = 1", 2, 7},
      {"if (1) { Flag[2] = 1 } else if (1) { Flag[2] = 2 }", 2, 1},
      {"if(1){Flag[2] = 1}else if(1){Flag[2] = 2}", 2, 1},
      // A chain inside the block of another if, and a block that jumps.
      {"if (1) { if (0) { Flag[2] = 1 } else if (1) { Flag[2] = 2 } else { Flag[2] = 3 } Flag[2] = Flag[2] + 10 }", 2,
       12},
      {"if (1) { ScriptJump(out) } else if (1) { Flag[2] = 2 } out Flag[2] = Flag[2] + 5", 2, 5},
  };
  for (const RunCase& c : more) {
    ScriptRunner run;
    run.AddText("start.txt", c.source);
    ASSERT_TRUE(run.Run("start.txt")) << c.source;
    EXPECT_EQ(run.Flag(c.flag), c.expected) << c.source;
    EXPECT_EQ(run.Boxes().size(), 0u) << c.source;
  }
}

TEST(ScriptCompilerRun, NestedCommandRunsOncePerStatement) {
  ScriptRunner run;
  ScopedCommand probe("Random", Probe);
  g_probe_calls = 0;
  run.AddText("start.txt", "Flag[1] = Random(1) + Random(2) Flag[2] = Flag[Random(0)]");
  ASSERT_TRUE(run.Run("start.txt"));
  EXPECT_EQ(run.Flag(1), 30);
  EXPECT_EQ(g_probe_calls, 3);
}

TEST(ScriptCompilerRun, TextsKeepShiftJisBytes) {
  ScriptRunner run;
  // ボマーゾソ: trail bytes {, }, [, ], \ inside a text.
  run.AddText("start.txt", "String[2] = \"\x83{\x83}\x81[\x83]\x83\\\" \x8E\xE5\x90l\x8C\xF6 = \"x\\\"");
  ASSERT_TRUE(run.Run("start.txt"));
  ASSERT_TRUE(run.String(2).has_value());
  EXPECT_EQ(*run.String(2), "\x83{\x83}\x81[\x83]\x83\\");
  EXPECT_EQ(run.Boxes().size(), 0u);
}

// A "{" without its "}" is reported at compile time; If(0) before it then
// ends the script instead of jumping to -1.
TEST(ScriptCompilerRun, UnmatchedBraceEndsTheScript) {
  ScriptRunner run;
  run.AddText("start.txt", "Flag[1] = 1 if(0){ Flag[2] = 2 StrOut(\"}\") Flag[3] = 3");
  ASSERT_TRUE(run.Run("start.txt"));
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_EQ(run.Flag(2), 0);
  EXPECT_EQ(run.Flag(3), 0);
  ASSERT_EQ(run.Boxes().size(), 1u);
  EXPECT_EQ(run.Boxes()[0].caption, "Zuvo Compiler Error");
  EXPECT_EQ(run.Boxes()[0].text, "\x8A\x87\x8C\xCA\x91\xCE\x89\x9E\x83G\x83\x89\x81[");  // 括弧対応エラー
}

// Past 20 compiler boxes the faults are only counted and told in one last
// box; the script still runs as compiled, as it would with fewer faults.
TEST(ScriptCompilerRun, AScriptWithMoreFaultsThanBoxesRunsAsCompiled) {
  ScriptRunner run;
  std::string text;
  for (int i = 0; i < 25; ++i) text += "(1)\n";  // an argument area without a command: passed over
  ASSERT_TRUE(run.RunText(text + "Flag[1] = 7\n"));
  EXPECT_EQ(run.Flag(1), 7);
  const std::vector<BoxRecord> boxes = run.Boxes();
  ASSERT_EQ(boxes.size(), 21u);
  for (const BoxRecord& b : boxes) EXPECT_EQ(b.caption, "Zuvo Compiler Error");
  EXPECT_EQ(boxes.back().text, "5 more faults were found in this script and are not shown.");
}

// An empty argument between commas reaches the command as a null argument,
// which takes the command's default; an area of blanks has no arguments.
TEST(ScriptCompilerRun, EmptyArgumentsAreNull) {
  ScriptRunner run;
  ScopedCommand probe("Random", CountArguments);
  run.AddText("start.txt", "Flag[1] = Random(1,,3) Flag[2] = Random( ) Flag[3] = Random(,)");
  ASSERT_TRUE(run.Run("start.txt"));
  EXPECT_EQ(run.Flag(1), 301);
  EXPECT_EQ(run.Flag(2), 0);
  EXPECT_EQ(run.Flag(3), 202);
}
