// The interpreter's state section on its own: tables, timers, frames and
// the layers the configuration keeps out of a load.
#include "script/state_save.h"

#include <gtest/gtest.h>

#include <vector>

#include "byte_fields.h"
#include "graphics/layer.h"
#include "platform/clock.h"
#include "script_runner.h"

namespace {

class StateSaveTest : public ::testing::Test {
 protected:
  ScriptRunner run;
  classScriptEngine& e = MainScriptEngine;
  classGraphicLayerManager layers;
  void SetUp() override {
    e.layer_manager = &layers;
    theAppState.SaveDataWithoutScriptData = false;
    theAppState.SaveDataWithoutGraphicLayer.clear();
    theAppState.timers.fill(0);
  }
  void TearDown() override {
    e.layer_manager = nullptr;
    theAppState.SaveDataWithoutGraphicLayer.clear();
    theAppState.SaveDataWithoutScriptData = false;
  }
  std::vector<uint8_t> Write() {
    ByteWriter w;
    w.Zeros(8);  // the section starts inside a file
    ScriptEngineWriteState(e, w);
    return w.Data();
  }
};

TEST_F(StateSaveTest, StringTableEntries) {
  e.String[0] = "";
  e.String[1] = "xyz";
  const std::vector<uint8_t> f = Write();
  const uint32_t table = U32(f, 8 + 272);
  EXPECT_EQ(U32(f, 8 + 276), 0x80000u);
  EXPECT_EQ(U32(f, table + 4), 2u);  // an empty text: its zero and one more byte
  EXPECT_EQ(U32(f, table + 12), 5u);
  const uint32_t text = U32(f, table + 8);
  EXPECT_EQ(std::string(f.begin() + text, f.begin() + text + 5), std::string("xyz\0\0", 5));
  EXPECT_EQ(U32(f, table + 16), 0u);  // a null entry
  EXPECT_EQ(U32(f, table + 20), 0u);

  e.String[0].reset();
  e.String[1] = "other";
  e.String[2] = "gone";
  ASSERT_TRUE(ScriptEngineReadState(e, f, 8));
  EXPECT_EQ(e.String[0], ScriptText(""));
  EXPECT_EQ(e.String[1], ScriptText("xyz"));
  EXPECT_EQ(e.String[2], std::nullopt);
}

TEST_F(StateSaveTest, TimersKeepTheirRemainingTimeAndUnstartedOnesStayUnstarted) {
  VirtualClock clock(5000);
  theAppState.timers[0] = 0;
  theAppState.timers[1] = 5000 + 3000;
  theAppState.timers[2] = 5000;  // started this very millisecond
  const std::vector<uint8_t> f = Write();
  EXPECT_EQ(U32(f, 8 + 200), 0u);
  EXPECT_EQ(U32(f, 8 + 204), 3000u);
  clock.Advance(60000);
  theAppState.timers.fill(0);
  ASSERT_TRUE(ScriptEngineReadState(e, f, 8));
  EXPECT_EQ(theAppState.timers[0], 0u);
  EXPECT_EQ(theAppState.timers[1], TickMs() + 3000);
  EXPECT_NE(theAppState.timers[2], 0u);
  for (size_t i = 3; i < 16; ++i) EXPECT_EQ(theAppState.timers[i], 0u) << i;
}

TEST_F(StateSaveTest, ShortHeaderReadsZerosBeyondItsSize) {
  e.select_function_mask = 99;
  e.key_wait_function_mask = 2047;
  e.name_window_layer_number = 12;
  std::vector<uint8_t> f = Write();
  SetU32(f, 8, 200);  // the header holds only its first 200 bytes
  e.select_function_mask = 1;
  ASSERT_TRUE(ScriptEngineReadState(e, f, 8));
  EXPECT_EQ(e.select_function_mask, 99u);
  EXPECT_EQ(e.key_wait_function_mask, 0u);
  EXPECT_EQ(e.name_window_layer_number, 0);
}

TEST_F(StateSaveTest, LayersKeptOutOfALoadStay) {
  LayerCreate(layers, 1)->x = 10;
  const std::vector<uint8_t> f = Write();
  theAppState.SaveDataWithoutGraphicLayer = {1, 50};
  LayerFind(layers, 1)->x = 20;
  LayerCreate(layers, 50);
  LayerCreate(layers, 60);
  ASSERT_TRUE(ScriptEngineReadState(e, f, 8));
  EXPECT_EQ(LayerFind(layers, 1)->x, 20);     // in the list: not restored
  EXPECT_NE(LayerFind(layers, 50), nullptr);  // in the list: not deleted
  EXPECT_EQ(LayerFind(layers, 60), nullptr);  // neither saved nor listed
}

// A frame reloaded by name from a script that changed since the save goes
// on at the next statement start.
TEST_F(StateSaveTest, ReloadedScriptRealignsTheCurrentLine) {
  theAppState.SaveDataWithoutScriptData = true;
  ScriptImageBuilder before;
  before.Assign(before.Flag(1), {before.Int(1)});
  before.Call("StrOut", {before.Text("a")});
  run.AddImage("s.zvs", before);
  classScriptFrame* f = e.PushFrame();
  ASSERT_TRUE(f->Load("s.zvs"));
  f->current_line = 4;  // the StrOut statement; an argument word once the script changes
  const std::vector<uint8_t> file = Write();
  ScriptImageBuilder after;
  after.Call("StrOut", {after.Text("x"), after.Text("y"), after.Text("z")});
  after.Call("StrOut", {after.Text("b")});
  run.AddImage("s.zvs", after);
  e.PopAllFrames();
  ASSERT_TRUE(ScriptEngineReadState(e, file, 8));
  ASSERT_NE(e.top, nullptr);
  EXPECT_EQ(e.top->current_line, 5);  // 0: StrOut x y z (5 words), 5: StrOut b
}

TEST_F(StateSaveTest, DamagedSectionIsRefusedBeforeAnythingChanges) {
  e.Flag[3] = 3;
  std::vector<uint8_t> f = Write();
  SetU32(f, 8 + 48, 1000);  // frames that are not there
  e.Flag[3] = 4;
  classScriptFrame* kept = e.PushFrame();
  EXPECT_FALSE(ScriptStateCheck(f, 8));
  EXPECT_FALSE(ScriptEngineReadState(e, f, 8));
  EXPECT_EQ(e.Flag[3], 4);
  EXPECT_EQ(e.top, kept);
  EXPECT_FALSE(ScriptStateCheck(f, uint64_t(f.size()) - 2));  // a header beyond the end
}

}  // namespace
