// Variable tables, registers, slots and the index boxes.
#include <gtest/gtest.h>

#include "platform/win_codes.h"
#include "script/app_link.h"
#include "script_runner.h"

namespace {

const std::string kHero = "\x8E\xE5\x90\x6C\x8C\xF6";  // 主人公
const std::string kGeneral = "\x94\xC4\x97\x70\x95\xB6\x8E\x9A\x95\xCF\x90\x94";  // 汎用文字変数

struct BoundsCase {
  const char* table;  // "Flag" or "GlobalFlag"
  int32_t index;
  bool in_range;
  const char* caption;
  const char* text;
};

void PrintTo(const BoundsCase& c, std::ostream* os) { *os << c.table << "[" << c.index << "]"; }

class FlagBounds : public ::testing::TestWithParam<BoundsCase> {};

// Reading and storing an element at the edge of its table: in range works
// without a box; out of range shows the table's box both ways and stores
// nothing.
TEST_P(FlagBounds, ReadAndStore) {
  const BoundsCase& c = GetParam();
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Assign(b.Element(8, c.table, c.index), {b.Int(77)});
  b.Assign(b.Flag(2), {b.Element(8, c.table, c.index)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  auto boxes = run.Boxes();
  if (c.in_range) {
    EXPECT_EQ(boxes.size(), 0u);
    EXPECT_EQ(run.Flag(2), 77);
    EXPECT_EQ(std::string(c.table) == "Flag" ? run.Flag(c.index) : run.GlobalFlag(c.index), 77);
  } else {
    ASSERT_EQ(boxes.size(), 2u);
    for (const BoxRecord& box : boxes) {
      EXPECT_EQ(box.caption, c.caption);
      EXPECT_EQ(box.text, c.text);
      EXPECT_EQ(box.type, win::MB_OK | win::MB_ICONERROR);
    }
    EXPECT_EQ(run.Flag(2), 0);  // the out-of-range read counts as 0
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, FlagBounds,
    ::testing::Values(
        BoundsCase{"Flag", 65535, true, "", ""}, BoundsCase{"GlobalFlag", 9999, true, "", ""},
        BoundsCase{"Flag", 65536, false, "NomalFlag Out Of Area Error", "NomalFlag Out Of Area\n\n  Flag[65536]"},
        BoundsCase{"Flag", -1, false, "NomalFlag Out Of Area Error", "NomalFlag Out Of Area\n\n  Flag[-1]"},
        BoundsCase{"GlobalFlag", 10000, false, "GlobalFlag Out Of Area Error",
                   "GlobalFlag Out Of Area\n\n  GlobalFlag[10000]"}));

TEST(ScriptValues, StringElementsOutOfRange) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Assign(b.String(70000), {b.Text("x")});        // store: nothing, no box
  b.Assign(b.GlobalString(10000), {b.Text("x")});  // store: nothing, no box
  b.Assign(b.String(1), {b.String(70000)});        // read: box
  b.Assign(b.String(2), {b.GlobalString(-5)});     // read: box
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  auto boxes = run.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, "NomalFlag Out Of Area Error");
  EXPECT_EQ(boxes[0].text, "NomalString Out Of Area\n\n  String[70000]");
  EXPECT_EQ(boxes[1].caption, "GlobalString Out Of Area Error");
  EXPECT_EQ(boxes[1].text, "GlobalString Out Of Area\n\n  GlobalString[-5]");
  EXPECT_FALSE(run.String(1).has_value());  // a null one-term copy leaves the target
  EXPECT_FALSE(run.String(2).has_value());
}

TEST(ScriptValues, ReadingANullStringLeavesAnEmptyText) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Assign(b.String(1), {b.String(5)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  ASSERT_TRUE(run.String(5).has_value());
  EXPECT_EQ(*run.String(5), "");
  ASSERT_TRUE(run.String(1).has_value());
  EXPECT_EQ(*run.String(1), "");
  EXPECT_FALSE(run.String(6).has_value());
}

TEST(ScriptValues, Registers) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Assign(b.Register(kHero), {b.Text("\x83\x7B\x83\x4E")});  // ボク
  b.Assign(b.Register("tempglobalstring"), {b.Register(kHero), b.Op("+"), b.Text("!")});
  b.Assign(b.String(1), {b.Register("tempglobalstring")});
  b.Assign(b.String(2), {b.Register(kGeneral)});           // never set: null, target unchanged
  b.Assign(b.Register(kGeneral), {b.Int(5)});              // an integer gives an empty text
  b.Assign(b.String(3), {b.Register(kGeneral), b.Text("z")});
  b.Assign(b.String(4), {b.Register("nosuchregister")});  // unknown name: no argument
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(theAppState.hero_name, "\x83\x7B\x83\x4E");
  EXPECT_EQ(run.String(1).value_or("null"), "\x83\x7B\x83\x4E!");
  EXPECT_FALSE(run.String(2).has_value());
  EXPECT_EQ(run.engine().general_string.value_or("null"), "");
  EXPECT_EQ(run.String(3).value_or("null"), "z");
  EXPECT_FALSE(run.String(4).has_value());
  EXPECT_EQ(run.Boxes().size(), 0u);
}

// A probe command that returns an integer, a text or nothing, by its argument.
std::optional<ScriptValue> Probe(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  int32_t mode = argc > 0 ? argv[0].Int() : 0;
  if (mode == 1) return ScriptValue::Integer(41);
  if (mode == 2) return ScriptValue::String("text");
  return std::nullopt;
}

TEST(ScriptValues, SlotsTakeTheTypeOfEachResult) {
  ScriptRunner run;
  ScopedCommand probe("Random", Probe);
  ScriptImageBuilder b;
  uint32_t slot = b.Slot();
  uint32_t mode = b.IntVariable("mode", 1);
  b.Label("again");
  b.AssignCall(slot, "Random", {mode});
  b.Assign(b.Flag(10), {b.Flag(10), b.Op("+"), b.Int(1)});
  // pass 1: integer; pass 2: text; pass 3: nothing (keeps the text)
  uint32_t pass1 = b.Slot(), pass2 = b.Slot(), pass3 = b.Slot();
  b.AssignCall(pass1, "=", {b.Flag(10), b.Op("="), b.Int(1)});
  b.IfElse(pass1, [&] { b.Assign(b.Flag(1), {slot}); });
  b.AssignCall(pass2, "=", {b.Flag(10), b.Op("="), b.Int(2)});
  b.IfElse(pass2, [&] { b.Assign(b.String(1), {slot}); });
  b.AssignCall(pass3, "=", {b.Flag(10), b.Op("="), b.Int(3)});
  b.IfElse(pass3, [&] { b.Assign(b.String(2), {slot}); });
  b.Assign(mode, {mode, b.Op("+"), b.Int(1)});
  b.AssignCall(pass1, "=", {b.Flag(10), b.Op("<"), b.Int(3)});
  b.IfElse(pass1, [&] { b.Call("ScriptJump", {b.LabelRef("again")}); });
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(10), 3);
  EXPECT_EQ(run.Flag(1), 41);
  EXPECT_EQ(run.String(1).value_or("null"), "text");
  EXPECT_EQ(run.String(2).value_or("null"), "text");
}

TEST(ScriptValues, IntegerStoreIntoCellsAndStringResults) {
  ScriptRunner run;
  ScopedCommand probe("Random", Probe);
  ScriptImageBuilder b;
  uint32_t var = b.IntVariable("n", 9);
  b.AssignCall(var, "Random", {b.Int(2)});  // a text record: its value field (0) is stored
  b.Assign(b.Flag(1), {var});
  b.Assign(b.Flag(2), {b.FlagName("Flag")});  // a bare table name counts as 0
  b.Assign(b.Flag(3), {b.Int(5)});
  b.AssignCall(b.Flag(3), "Random", {b.Int(0)});  // nothing returned: target unchanged
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_EQ(run.Flag(2), 0);
  EXPECT_EQ(run.Flag(3), 5);
}

}  // namespace
