// Blocks, labels, jumps and calls across files, Return, Restart, FlagReset.
#include <gtest/gtest.h>

#include "platform/win_codes.h"
#include "script/app_link.h"
#include "script/flow.h"
#include "script_runner.h"

namespace {

// Each row drives one run: cmd is passed to IfElse as the command's spelling, so "If" and "if" are
// both tried. The condition is an integer literal, and then_runs/else_runs are the values Flag[1]
// and Flag[2] must end with.
struct BlockCase {
  const char* cmd;
  int32_t condition;
  bool with_else;
  int32_t then_runs, else_runs;  // expected Flag[1], Flag[2]
};

// GoogleTest uses this overload to name the parameter in failure messages, for example "if(-5)
// else".
void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << c.cmd << "(" << c.condition << ")" << (c.with_else ? " else" : "");
}

class Blocks : public ::testing::TestWithParam<BlockCase> {};

// The then-branch sets Flag[1] and the else-branch sets Flag[2]. Flag[3], set after both, proves
// that execution continues past the block whichever branch ran. Without an else, a false condition
// leaves both flags at 0.
TEST_P(Blocks, RunOneBranch) {
  const BlockCase& c = GetParam();
  ScriptRunner run;
  ScriptImageBuilder b;
  auto then_body = [&] { b.Assign(b.Flag(1), {b.Int(1)}); };
  auto else_body = [&] { b.Assign(b.Flag(2), {b.Int(1)}); };
  if (c.with_else)
    b.IfElse(b.Int(c.condition), then_body, else_body, c.cmd);
  else
    b.IfElse(b.Int(c.condition), then_body, nullptr, c.cmd);
  b.Assign(b.Flag(3), {b.Int(1)});  // after the blocks, always
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), c.then_runs);
  EXPECT_EQ(run.Flag(2), c.else_runs);
  EXPECT_EQ(run.Flag(3), 1);
}

// The row with -5 expects the then-branch (1, 0), so any non-zero condition counts as true, not
// just 1.
INSTANTIATE_TEST_SUITE_P(Table, Blocks,
                         ::testing::Values(BlockCase{"If", 1, true, 1, 0}, BlockCase{"If", 0, true, 0, 1},
                                           BlockCase{"if", -5, true, 1, 0}, BlockCase{"if", 0, true, 0, 1},
                                           BlockCase{"If", 1, false, 1, 0}, BlockCase{"If", 0, false, 0, 0}));

// The tens digit of the expected value comes from the outer choice and the ones digit from the
// inner one. For example, a=1, b=0 takes the outer then-branch and the inner else-branch, giving
// 12. Flag[2] ending at exactly 1 shows that the skipped outer branch, nested block included,
// never ran.
TEST(ScriptFlow, NestedBlocksWithElse) {
  // Flag[10] selects a path through two levels of if/else.
  struct Path {
    int32_t a, b, expected;
  };
  for (Path p : {Path{1, 1, 11}, Path{1, 0, 12}, Path{0, 1, 21}, Path{0, 0, 22}}) {
    ScriptRunner run;
    ScriptImageBuilder b;
    // Both condition operands are built once and shared by the two inner IfElse calls.
    uint32_t a = b.Int(p.a), c = b.Int(p.b);
    b.IfElse(
        a,
        [&] {
          b.IfElse(c, [&] { b.Assign(b.Flag(1), {b.Int(11)}); }, [&] { b.Assign(b.Flag(1), {b.Int(12)}); });
          b.Assign(b.Flag(2), {b.Flag(2), b.Op("+"), b.Int(1)});
        },
        [&] {
          b.IfElse(c, [&] { b.Assign(b.Flag(1), {b.Int(21)}); }, [&] { b.Assign(b.Flag(1), {b.Int(22)}); });
          b.Assign(b.Flag(2), {b.Flag(2), b.Op("+"), b.Int(1)});
        });
    run.AddImage("start.zvs", b);
    ASSERT_TRUE(run.Run("start.zvs"));
    EXPECT_EQ(run.Flag(1), p.expected) << p.a << p.b;
    EXPECT_EQ(run.Flag(2), 1) << p.a << p.b;
  }
}

// An If with no block after it, whether its condition is false or it has no argument at all, does
// not skip the next statement: both assignments run.
TEST(ScriptFlow, IfWithoutBlockChangesNothing) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Call("If", {b.Int(0)});
  b.Assign(b.Flag(1), {b.Int(1)});
  b.Call("If", {});
  b.Assign(b.Flag(2), {b.Int(1)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_EQ(run.Flag(2), 1);
}

TEST(ScriptFlow, UnmatchedBlockEndsTheScriptInsteadOfJumpingBack) {
  // A "{" whose cell was never set (-1): a false condition ends the frame.
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Call("If", {b.Int(0)});
  b.Emit(b.Word("{"));
  // Flag[1] staying 0 shows this assignment after the unmatched "{" was skipped rather than run.
  b.Assign(b.Flag(1), {b.Int(1)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 0);
}

// Each pass adds 1 to Flag[1] and jumps back to the label while Flag[1] < 100. After the hundredth
// pass, Flag[1] is 100, the comparison gives 0, and control falls out of the loop, so the result
// is exactly 100.
TEST(ScriptFlow, LoopWithLabelAndJump) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Label("loop");
  b.Assign(b.Flag(1), {b.Flag(1), b.Op("+"), b.Int(1)});
  // Slot supplies a scratch operand that holds the comparison result between the two statements.
  uint32_t more = b.Slot();
  b.Assign(more, {b.Flag(1), b.Op("<"), b.Int(100)});
  b.IfElse(more, [&] { b.Call("ScriptJump", {b.LabelRef("loop")}); });
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 100);
}

// A jump to a missing label shows one error box and continues with the next statement (Flag[1]
// becomes 1). The box text lists no JumpFile line, because no file argument was given.
TEST(ScriptFlow, JumpToUndefinedLabelShowsBoxAndGoesOn) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Call("ScriptJump", {b.LabelRef("nowhere")});
  b.Assign(b.Flag(1), {b.Int(1)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 1);
  auto boxes = run.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Label Error");
  EXPECT_EQ(boxes[0].text, "ScriptJump Label Not Found\n\nCommand[ScriptJump]\nScripte[start.zvs]\n\nJumpLabel[nowhere]");
  EXPECT_EQ(boxes[0].type, win::MB_OK | win::MB_ICONERROR);
}

// other.zvs: sets Flag[20], then at label "here" adds 1 to Flag[21].
ScriptImageBuilder OtherScript() {
  ScriptImageBuilder b;
  b.Assign(b.Flag(20), {b.Flag(20), b.Op("+"), b.Int(1)});
  // Entering at this label skips the Flag[20] increment, so Flag[20] tells a label entry apart
  // from a start at the top of the file.
  b.Label("here");
  b.Assign(b.Flag(21), {b.Flag(21), b.Op("+"), b.Int(1)});
  return b;
}

// flag20 and flag21 are the values other.zvs must leave. caller_goes_on is the expected Flag[1]: 1
// when control comes back to start.zvs after a call or after a failed jump.
struct CrossCase {
  const char* cmd;
  bool with_label;
  const char* label;
  int32_t flag20, flag21, caller_goes_on;
  const char* box;  // expected box text, "" for none
};

void PrintTo(const CrossCase& c, std::ostream* os) {
  *os << c.cmd << "(other.zvs" << (c.with_label ? std::string(", ") + c.label : "") << ")";
}

class CrossFile : public ::testing::TestWithParam<CrossCase> {};

TEST_P(CrossFile, JumpsAndCalls) {
  const CrossCase& c = GetParam();
  ScriptRunner run;
  run.AddImage("other.zvs", OtherScript());
  ScriptImageBuilder b;
  if (c.with_label)
    b.Call(c.cmd, {b.Text("other.zvs"), b.LabelRef(c.label)});
  else
    b.Call(c.cmd, {b.Text("other.zvs")});
  b.Assign(b.Flag(1), {b.Int(1)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(20), c.flag20);
  EXPECT_EQ(run.Flag(21), c.flag21);
  EXPECT_EQ(run.Flag(1), c.caller_goes_on);
  auto boxes = run.Boxes();
  // An empty box string in the row means no box may appear at all.
  if (std::string(c.box).empty()) {
    EXPECT_EQ(boxes.size(), 0u);
  } else {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Label Error");
    EXPECT_EQ(boxes[0].text, c.box);
  }
}

// A ScriptJump without a label runs other.zvs from the top (1, 1) and never returns (Flag[1] = 0),
// while ScriptCall returns (Flag[1] = 1). A missing label runs nothing in other.zvs, lets the
// caller go on, and names both the file and the label in the box.
INSTANTIATE_TEST_SUITE_P(
    Table, CrossFile,
    ::testing::Values(
        CrossCase{"ScriptJump", false, "", 1, 1, 0, ""}, CrossCase{"ScriptJump", true, "here", 0, 1, 0, ""},
        CrossCase{"ScriptJump", true, "missing", 0, 0, 1,
                  "ScriptJump Label Not Found\n\nCommand[ScriptJump]\nScripte[start.zvs]\n\nJumpFile[other.zvs]\n"
                  "JumpLabel[missing]"},
        CrossCase{"ScriptCall", false, "", 1, 1, 1, ""}, CrossCase{"ScriptCall", true, "here", 0, 1, 1, ""},
        CrossCase{"ScriptCall", true, "missing", 0, 0, 1,
                  "ScriptCall Label Not Found\n\nCommand[ScriptCall]\nScripte[start.zvs]\n\nCallFile[other.zvs]\n"
                  "CallLabel[missing]"}));

// Each of the three arguments below is neither a label nor a text: an integer literal, a flag and
// an unset register. Each gives one box with the text checked below, and the script still reaches
// Flag[1] = 1.
TEST(ScriptFlow, ParameterErrors) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Call("ScriptJump", {b.Int(3)});
  b.Call("ScriptCall", {b.Flag(1)});
  b.Call("ScriptJump", {b.Register("tempglobalstring")});  // a register never set: no file name
  b.Assign(b.Flag(1), {b.Int(1)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 1);
  auto boxes = run.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  for (const BoxRecord& box : boxes) {
    EXPECT_EQ(box.caption, "Label Error");
    EXPECT_EQ(box.text,
              "ScriptJump Parameter Error\n\nCommand[ScriptJump]\nScripte[start.zvs]\n\n"
              "Parameter is NotLabelType and NotStringType");
  }
}

// Traced: the caller's n goes from 0 to 10. The call runs a new copy whose n starts at 0 and
// becomes 1, so Flag[2] = 1. Back in the caller, Flag[1] = 10. The Return keeps the caller from
// falling into the code after "sub".
TEST(ScriptFlow, CallToOwnLabelRunsAFreshCopy) {
  // The named variable n counts in each copy's own data block.
  ScriptRunner run;
  ScriptImageBuilder b;
  uint32_t n = b.IntVariable("n", 0);
  b.Assign(n, {n, b.Op("+"), b.Int(10)});
  b.Call("ScriptCall", {b.LabelRef("sub")});
  b.Assign(b.Flag(1), {n});  // the caller's n: untouched by the copy
  b.Call("Return", {});
  b.Label("sub");
  b.Assign(n, {n, b.Op("+"), b.Int(1)});
  b.Assign(b.Flag(2), {n});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 10);
  EXPECT_EQ(run.Flag(2), 1);
}

// A call to a missing label in the same file shows a box without a CallFile line, and the caller
// continues.
TEST(ScriptFlow, CallToMissingOwnLabel) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Call("ScriptCall", {b.LabelRef("nolabel")});
  b.Assign(b.Flag(1), {b.Int(1)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 1);
  auto boxes = run.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "ScriptCall Label Not Found\n\nCommand[ScriptCall]\nScripte[start.zvs]\n\nCallLabel[nolabel]");
}

TEST(ScriptFlow, LabelSearchLooksAtWordsOnly) {
  // other.zvs holds a text literal "here" before its label "here".
  ScriptRunner run;
  ScriptImageBuilder o;
  o.Assign(o.String(1), {o.Text("here")});
  o.Label("here");
  o.Assign(o.Flag(21), {o.Int(1)});
  run.AddImage("other.zvs", o);
  ScriptImageBuilder b;
  b.Call("ScriptCall", {b.Text("other.zvs"), b.LabelRef("here")});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  // Flag[21] = 1 shows the call entered at the label. The unset String[1] shows that the
  // assignment before it, which holds the text "here", never ran.
  EXPECT_EQ(run.Flag(21), 1);
  EXPECT_FALSE(run.String(1).has_value());
}

// The callee's Return(7) stores 7 in Flag[3] and ends the callee before the Flag[4] assignment.
// The caller's own Return then ends start.zvs.
TEST(ScriptFlow, ReturnEndsTheCalleeWithItsValue) {
  ScriptRunner run;
  ScriptImageBuilder callee;
  callee.AssignCall(callee.Flag(3), "Return", {callee.Int(7)});
  callee.Assign(callee.Flag(4), {callee.Int(1)});  // never runs
  run.AddImage("sub.zvs", callee);
  ScriptImageBuilder b;
  b.Call("ScriptCall", {b.Text("sub.zvs")});
  b.AssignCall(b.Flag(5), "Return", {});  // a record without a value: stores 0
  b.Assign(b.Flag(6), {b.Int(1)});        // never runs
  run.AddImage("start.zvs", b);
  // Flag[5] is preset to 9, so finding 0 afterwards proves that Return without a value really
  // wrote 0.
  run.engine().Flag[5] = 9;
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(3), 7);
  EXPECT_EQ(run.Flag(4), 0);
  EXPECT_EQ(run.Flag(5), 0);
  EXPECT_EQ(run.Flag(6), 0);
}

// Both ends of the Flag range (1 and 65535) must be cleared, while GlobalFlag, String and
// GlobalString keep their values.
TEST(ScriptFlow, FlagResetClearsOnlyFlag) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Assign(b.Flag(1), {b.Int(1)});
  b.Assign(b.Flag(65535), {b.Int(2)});
  b.Assign(b.GlobalFlag(1), {b.Int(3)});
  b.Assign(b.String(1), {b.Text("s")});
  b.Assign(b.GlobalString(1), {b.Text("g")});
  b.Call("FlagReset", {});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_EQ(run.Flag(65535), 0);
  EXPECT_EQ(run.GlobalFlag(1), 3);
  EXPECT_EQ(run.String(1).value_or(""), "s");
  EXPECT_EQ(run.GlobalString(1).value_or(""), "g");
}

// The variable is global because the hook below is a lambda with no captures. -1 means the hook
// was never called.
int32_t g_restart_switch = -1;

// Restart passes its first argument to ScriptSendReturnToTitle and records the next script's name
// in ScriptApp().restart_script_name.
TEST(ScriptFlow, RestartNamesTheNextScriptAndAsksTheWindow) {
  ScriptRunner run;
  g_restart_switch = -1;
  ScriptSendReturnToTitle = [](int32_t confirm) { g_restart_switch = confirm; };
  ScriptImageBuilder b;
  b.Call("Restart", {b.Int(1), b.Text("title2.zvs")});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  // The hook is cleared so that later tests do not call into this test's lambda.
  ScriptSendReturnToTitle = nullptr;
  EXPECT_EQ(g_restart_switch, 1);
  EXPECT_EQ(ScriptApp().restart_script_name->value_or(""), "title2.zvs");
}

}  // namespace
