// Select settings, function masks, select numbers, the TTE test and the
// marks of choices already taken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/already.h"
#include "game/game_commands.h"
#include "game/select.h"
#include "game/select_settings.h"
#include "graphics/font.h"
#include "graphics/layer.h"
#include "platform/clock.h"
#include "script_runner.h"
#include "shell/main_window.h"

namespace {

// Each test starts with zeroed select settings, a fresh timed state and an empty already-store,
// because all three are globals shared with every other test. Font slot 0's cell height of 26 is
// the value SelectPosition falls back to for step_y.
class SelectSettingsTest : public ::testing::Test {
 protected:
  VirtualClock clock{1000};
  ScriptRunner run;
  void SetUp() override {
    GameCommandsRegister();
    SelectSettings = SelectSettingsRecord{};
    SelectTimed = SelectTimedState{};
    AlreadyStoreClear(AlreadyStore);
    run.engine().text_window_layer_number = -77;  // no text window: font slot 0
    // The position cases expect step_y to be 26 whenever fewer than five arguments are given, so
    // this height has to be set before any script runs.
    FontSlots[0].cellHeight = 26;
  }
  // Clears the store again so that marks made here cannot reach a later test.
  void TearDown() override { AlreadyStoreClear(AlreadyStore); }
};

// Colour arguments land out of order: SelectMode(0, 1, 2, 3, 4) stores normal 2, pointed 1, chosen
// normal 4 and chosen pointed 3. Mode 2 stores its layer and pattern only when both are given. An
// unknown mode such as 7, or no arguments at all, leaves every field at zero.
TEST_F(SelectSettingsTest, SelectModeAndPositionFillTheSettings) {
  struct Case {
    const char* script;
    SelectSettingsRecord want;
  } cases[] = {
      {"SelectMode(0)", {-1, 0xF2D51F, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SelectMode(0, 1, 2, 3, 4)", {2, 1, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SelectMode(2, 30, 4)", {0, 0, 0, 0, 2, 30, 4, 0, 0, 0, 0, 0}},
      {"SelectMode(2, 30)", {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},
      {"SelectMode(1)", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"SelectMode(7, 1, 2)", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SelectMode()", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SelectPosition(5)", {0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 26}},
      {"SelectPosition(5, 10, 20)", {0, 0, 0, 0, 0, 0, 0, 5, 10, 20, 0, 26}},
      {"SelectPosition(5, 10, 20, 3, 40)", {0, 0, 0, 0, 0, 0, 0, 5, 10, 20, 3, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The record is zeroed before each case, so a field the command never wrote still reads 0 and
    // the comparison proves it was left alone.
    SelectSettings = SelectSettingsRecord{};
    // RunText is given whole lines, so each one-line script gets a trailing newline.
    ASSERT_TRUE(run.RunText(std::string(c.script) + "\n"));
    const SelectSettingsRecord& s = SelectSettings;
    const SelectSettingsRecord& w = c.want;
    EXPECT_EQ(s.normal_colour, w.normal_colour);
    EXPECT_EQ(s.pointed_colour, w.pointed_colour);
    EXPECT_EQ(s.chosen_normal_colour, w.chosen_normal_colour);
    EXPECT_EQ(s.chosen_pointed_colour, w.chosen_pointed_colour);
    EXPECT_EQ(s.mode, w.mode);
    EXPECT_EQ(s.sprite_layer, w.sprite_layer);
    EXPECT_EQ(s.sprite_pattern, w.sprite_pattern);
    EXPECT_EQ(s.case_layer, w.case_layer);
    EXPECT_EQ(s.offset_x, w.offset_x);
    EXPECT_EQ(s.offset_y, w.offset_y);
    EXPECT_EQ(s.step_x, w.step_x);
    EXPECT_EQ(s.step_y, w.step_y);
  }
}

// A Get with no argument returns the stored value, and with an argument it returns that argument
// (SelectFunctionGet(9) gives 9). The three-argument transition case expects 2 and -1, which are
// the values the engine holds after Reset.
TEST_F(SelectSettingsTest, TransitionMasksAndSelectNumbers) {
  struct Case {
    const char* script;
    int32_t flag1, flag2;
  } cases[] = {
      {"SelectTransitionSet(5, 300)\nFlag[1] = 0", 5, 300},
      {"SelectTransitionSet(5)\nFlag[1] = 0", 5, -1},
      {"SelectTransitionSet()\nFlag[1] = 0", 0, -1},
      {"SelectTransitionSet(5, 300, 1)\nFlag[1] = 0", 2, -1},  // three values change nothing
      {"SelectFunctionSet(3)\nFlag[1] = SelectFunctionGet()\nFlag[2] = SelectFunctionGet(9)", 3, 9},
      {"MouseSelectFunctionSet(4)\nFlag[1] = MouseSelectFunctionGet()\nFlag[2] = MouseSelectFunctionGet(16)", 4, 16},
      {"KeyWaitFunctionSet(1)\nFlag[1] = KeyWaitFunctionGet()\nFlag[2] = KeyWaitFunctionGet(2047)", 1, 2047},
      {"Flag[1] = SelectID()\nFlag[2] = SelectID(42)", -1, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Reset returns the transition fields to their defaults, so that each case is measured from
    // the same start.
    run.engine().Reset();
    run.engine().Flag[1] = run.engine().Flag[2] = 0;
    ASSERT_TRUE(run.RunText(std::string(c.script) + "\n"));
    // 19 is the length of "SelectTransitionSet". These cases check the engine fields directly,
    // because their scripts only store zero in Flag[1].
    if (std::strncmp(c.script, "SelectTransitionSet", 19) == 0) {
      EXPECT_EQ(int32_t(run.engine().select_transition_type), c.flag1);
      EXPECT_EQ(run.engine().select_transition_param, c.flag2);
    } else {
      EXPECT_EQ(run.Flag(1), c.flag1);
      EXPECT_EQ(run.Flag(2), c.flag2);
    }
  }
}

// TTE runs its block only when SelectTimed.last is nonzero and below the limit, and running it
// sets the measure to 0. The second, identical TTE would add 10, so a result of 1 rather than 11
// shows that the first TTE used up the measure.
TEST_F(SelectSettingsTest, TteRunsItsBlockOnceWhenTheMeasureIsBelowItsLimit) {
  struct Case {
    uint32_t measured;
    int32_t flag1;
    uint32_t left;
  } cases[] = {
      {400, 1, 0},      // 400 < 1000: the block runs and the measure is used up
      {1000, 0, 1000},  // not below: the block is skipped, the measure stays
      {0, 0, 0},        // nothing measured
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measured);
    // The measure is planted directly instead of being produced by a timed select.
    SelectTimed.last = c.measured;
    run.engine().Flag[1] = 0;
    ASSERT_TRUE(run.RunText("TTE(1000)\n{\n  Flag[1] = Flag[1] + 1\n}\nTTE(1000)\n{\n  Flag[1] = Flag[1] + 10\n}\n"));
    EXPECT_EQ(run.Flag(1), c.flag1);
    EXPECT_EQ(SelectTimed.last, c.left);
  }
}

// Each select number has its own table, plus a count stored under ".SELECTCOUNT:n" as four
// little-endian bytes.
TEST(SelectMarks, TablesGrowAndKeepTheirMarks) {
  AlreadyStoreClear(AlreadyStore);
  // Rebuilds the count from its little-endian bytes; for example, bytes 09 00 00 00 read as 9.
  auto count_of = [](int32_t n) {
    uint8_t* p = nullptr;
    AlreadyStoreGetBuffer(AlreadyStore, ".SELECTCOUNT:" + std::to_string(n), 4, &p);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  EXPECT_FALSE(SelectAlreadyCheck(3, 2));
  SelectAlreadyMark(3, 4, 2, 1);  // a new table has at least 5 bytes
  EXPECT_EQ(count_of(3), 5u);
  EXPECT_TRUE(SelectAlreadyCheck(3, 2));
  EXPECT_FALSE(SelectAlreadyCheck(3, 1));
  SelectAlreadyMark(3, 9, 7, 1);  // grows to 9 and keeps the earlier mark
  EXPECT_EQ(count_of(3), 9u);
  EXPECT_TRUE(SelectAlreadyCheck(3, 2));
  EXPECT_TRUE(SelectAlreadyCheck(3, 7));
  EXPECT_FALSE(SelectAlreadyCheck(3, 8));
  EXPECT_FALSE(SelectAlreadyCheck(3, 9));  // past the table
  SelectAlreadyMark(3, 6, 7, 1);  // id past the count: nothing
  SelectAlreadyMark(3, 6, 4, 1);  // a smaller count never shrinks the table
  EXPECT_EQ(count_of(3), 9u);
  EXPECT_TRUE(SelectAlreadyCheck(3, 4));
  EXPECT_FALSE(SelectAlreadyCheck(4, 2));  // other select numbers have their own tables

  // The tables survive Already.dat.
  std::vector<uint8_t> bytes = AlreadyStoreSerialize(AlreadyStore);
  AlreadyStoreClear(AlreadyStore);
  ASSERT_TRUE(AlreadyStoreParse(AlreadyStore, bytes));
  EXPECT_TRUE(SelectAlreadyCheck(3, 7));
  // Id 6 was never marked before the round trip, so it must still read false.
  EXPECT_FALSE(SelectAlreadyCheck(3, 6));

  // A damaged count far beyond any selection allocates nothing and answers false.
  uint8_t* p = nullptr;
  AlreadyStoreGetBuffer(AlreadyStore, ".SELECTCOUNT:5", 4, &p);
  // Overwrites the count with 0xFFFFFFFF, far larger than any real selection.
  p[0] = p[1] = p[2] = p[3] = 0xFF;
  // Taking the entry count first lets the test show that the mark below adds no store entry.
  const size_t entries = AlreadyStore.entries.size();
  EXPECT_FALSE(SelectAlreadyCheck(5, 3));
  SelectAlreadyMark(5, 4, 3, 1);
  EXPECT_EQ(AlreadyStore.entries.size(), entries);
  // The store is a global; leaving marks behind would affect other tests.
  AlreadyStoreClear(AlreadyStore);
}

}  // namespace
