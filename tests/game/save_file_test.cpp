// Save files: what a save holds byte for byte, a save and load restoring
// the game, damaged files refused, and the slot operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/click_wait.h"
#include "game/game_commands.h"
#include "game/save.h"
#include "graphics/layer.h"
#include "graphics/layer_tick.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/command_table.h"
#include "script/state_save.h"
#include "platform/win_codes.h"
#include "byte_fields.h"
#include "scratch_dir.h"
#include "script_runner.h"
#include "shell/main_window_commands.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class SaveFileTest : public ::testing::Test {
 protected:
  ScriptRunner run;
  classGraphicLayerManager layers;
  classScriptEngine& e = MainScriptEngine;
  void SetUp() override {
    GameCommandsRegister();
    e.layer_manager = &layers;
    theAppState.SaveDataDirectory.clear();
    theAppState.SaveDataIntoHistoryData = true;
    theAppState.SelectPointSaveDataEnable = false;
    theAppState.SaveDataWithoutScriptData = false;
    theAppState.timers.fill(0);
    theAppState.game_width = 640;
    theAppState.game_height = 480;
    HostWindowSetCaption("Game");
    SlotCardLayout = SlotCardLayoutRecord{};
  }
  void TearDown() override {
    ScriptLoadSlotReader = nullptr;
    e.layer_manager = nullptr;
  }
  // A frame running a small script, stopped at its second statement.
  classScriptFrame* PushScript() {
    ScriptImageBuilder b;
    b.Assign(b.Flag(1), {b.Int(1)});
    b.Call("StrOut", {b.Text("hello"), b.Slot()});
    b.Assign(b.Flag(2), {b.Int(2)});
    run.AddImage("start.zvs", b);
    classScriptFrame* f = e.PushFrame();
    EXPECT_TRUE(f->Load("start.zvs"));
    f->current_line = 4;
    f->next_line = 8;
    f->select_number = 3;
    f->select_number_set = 1;
    return f;
  }
  std::vector<uint8_t> ReadSlot(int32_t n) { return Bytes(run.dir().Read(SaveDataFileName(n))); }
};

TEST_F(SaveFileTest, HeaderAndSectionsByteForByte) {
  e.IndexText = "Chapter";
  PushScript();
  ASSERT_TRUE(SaveDataWriteSlotComment(1, "note"));
  const std::vector<uint8_t> f = ReadSlot(1);
  ASSERT_GT(f.size(), 72u);
  const uint8_t magic[16] = {'Z', 'u', 'v', 'o', ' ', ' ', 0, 0, 72, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(magic, magic + 16, f.begin()));
  EXPECT_EQ(U32(f, 16), 72u);  // comment right after the header
  EXPECT_EQ(U32(f, 20), 5u);
  EXPECT_EQ(std::string(f.begin() + 72, f.begin() + 77), std::string("note\0", 5));
  EXPECT_EQ(U32(f, 24), 77u);  // Index text
  EXPECT_EQ(U32(f, 28), 8u);
  EXPECT_EQ(U32(f, 64), 85u);  // caption
  EXPECT_EQ(U32(f, 68), 5u);
  EXPECT_EQ(std::string(f.begin() + 85, f.begin() + 90), std::string("Game\0", 5));
  EXPECT_EQ(U32(f, 48), 90u);  // thumbnail: a whole 80 x 60 BMP
  EXPECT_EQ(U32(f, 52), 14454u);
  EXPECT_EQ(f[90], 'B');
  EXPECT_EQ(f[91], 'M');
  EXPECT_EQ(U32(f, 90 + 18), 80u);
  EXPECT_EQ(U32(f, 90 + 22), 60u);
  const uint32_t state = U32(f, 32);
  EXPECT_EQ(state, 90u + 14454u);
  EXPECT_EQ(U32(f, state), 348u);  // the state header
  EXPECT_EQ(U32(f, 40), state + U32(f, 36));  // history right after the state
  EXPECT_EQ(U32(f, 44), 0u);                  // nothing recorded by the default
  EXPECT_EQ(U32(f, 56), 0u);                  // no slot-0 copy kept
  EXPECT_EQ(U32(f, 60), 0u);
  // The state header's tables.
  EXPECT_EQ(U32(f, state + 20), state + 348);
  EXPECT_EQ(U32(f, state + 24), 0x40000u);
  EXPECT_EQ(U32(f, state + 276), 0x80000u);
  EXPECT_EQ(U32(f, state + 48), 1u);  // one frame
  const uint32_t frame = U32(f, state + 44);
  EXPECT_EQ(U32(f, frame), 80u);
  EXPECT_EQ(U32(f, frame + 40), 4u);
  EXPECT_EQ(U32(f, frame + 44), 8u);
  EXPECT_EQ(U32(f, frame + 76), 3u);
  EXPECT_EQ(std::string(f.begin() + U32(f, frame + 8), f.begin() + U32(f, frame + 8) + 10),
            std::string("start.zvs\0", 10));
}

TEST_F(SaveFileTest, EmptyCommentAndNoIndexText) {
  ASSERT_TRUE(SaveDataWriteSlot(2));
  const std::vector<uint8_t> f = ReadSlot(2);
  EXPECT_EQ(U32(f, 20), 1u);
  EXPECT_EQ(f[72], 0);
  EXPECT_EQ(U32(f, 24), 0u);
  EXPECT_EQ(U32(f, 28), 0u);
  ASSERT_TRUE(SaveDataWriteSlotComment(3, std::string(300, 'x')));
  EXPECT_EQ(U32(ReadSlot(3), 20), 256u);  // cut to 255 characters
}

TEST_F(SaveFileTest, SaveThenLoadRestoresTheGame) {
  VirtualClock clock(100000);
  e.Flag[1] = 5;
  e.Flag[65535] = -7;
  e.String[2] = "abc";
  e.String[3] = "";
  e.IndexText = "Chapter";
  theAppState.timers[1] = 0;               // never started
  theAppState.timers[2] = TickMs() + 3000;  // due in 3 s
  classScriptFrame* f = PushScript();
  f->slots.at(0) = ScriptValue::String("slot text");
  classGraphicLayer* l = LayerCreate(layers, 5);
  l->x = 33;
  auto sp = std::make_unique<classSprite>();
  ASSERT_TRUE(sp->SetString("AB", 0, 0, 0, 0, 0, 0, 0));
  sp->kind = kSpriteText;
  LayerAddSprite(*l, std::move(sp));
  ASSERT_TRUE(SaveDataWriteSlot(4));

  // The game goes on and changes everything.
  clock.Advance(50000);
  e.Flag[1] = 9;
  e.Flag[65535] = 0;
  e.String[2] = "changed";
  e.String[3].reset();
  e.String[4] = "new";
  e.IndexText.reset();
  theAppState.timers[1] = 0;
  e.PopAllFrames();
  LayerCreate(layers, 9);
  l->x = 0;

  ASSERT_TRUE(SaveDataReadSlot(4));
  EXPECT_EQ(e.Flag[1], 5);
  EXPECT_EQ(e.Flag[65535], -7);
  EXPECT_EQ(e.String[2], ScriptText("abc"));
  EXPECT_EQ(e.String[3], ScriptText(""));
  EXPECT_EQ(e.String[4], std::nullopt);
  EXPECT_EQ(e.IndexText, ScriptText("Chapter"));
  EXPECT_EQ(theAppState.timers[1], 0u);  // still never started
  EXPECT_EQ(theAppState.timers[2], TickMs() + 3000);
  ASSERT_NE(e.top, nullptr);
  EXPECT_EQ(e.top, e.bottom);
  EXPECT_EQ(e.top->name, "start.zvs");
  EXPECT_EQ(e.top->current_line, 4);
  EXPECT_EQ(e.top->select_number, 3);
  EXPECT_EQ(e.top->slots.at(0).text, ScriptText("slot text"));
  EXPECT_EQ(LayerFind(layers, 9), nullptr);  // not in the save
  classGraphicLayer* back = LayerFind(layers, 5);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->x, 33);
  ASSERT_EQ(back->spriteCount, 1);
  EXPECT_EQ(*back->sprites[0]->string, "AB");
}

TEST_F(SaveFileTest, WithoutScriptDataTheFrameIsReloadedByName) {
  theAppState.SaveDataWithoutScriptData = true;
  PushScript();
  ASSERT_TRUE(SaveDataWriteSlot(5));
  const std::vector<uint8_t> f = ReadSlot(5);
  const uint32_t frame = U32(f, U32(f, 32) + 44);
  for (size_t at = 16; at < 40; at += 4) EXPECT_EQ(U32(f, frame + at), 0u) << at;
  e.PopAllFrames();
  ASSERT_TRUE(SaveDataReadSlot(5));
  ASSERT_NE(e.top, nullptr);
  EXPECT_EQ(e.top->CodeCount(), 12);
  EXPECT_EQ(e.top->current_line, 4);
}

// Every damaged file is refused with the box; nothing changes and no file
// is touched.
TEST_F(SaveFileTest, DamagedFilesAreRefused) {
  classGraphicLayer* l = LayerCreate(layers, 5);
  auto sp = std::make_unique<classSprite>();
  sp->kind = kSpriteOwnSurface;
  LayerAddSprite(*l, std::move(sp));
  PushScript();
  e.String[7] = "text";
  ASSERT_TRUE(SaveDataWriteSlot(6));
  const std::vector<uint8_t> good = ReadSlot(6);
  const uint32_t state = U32(good, 32);
  const uint32_t layer = U32(good, state + 36);
  const uint32_t sprite = U32(good, layer + 108);
  const uint32_t frame = U32(good, state + 44);
  const uint32_t table = U32(good, state + 272);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const std::vector<Case> cases = {
      {"wrong magic", [](auto& b) { b[0] = 'X'; }},
      {"header only", [](auto& b) { b.resize(73); }},
      {"truncated state", [&](auto& b) { b.resize(state + 200); }},
      {"truncated in the frames", [&](auto& b) { b.resize(frame + 40); }},
      {"state beyond the end", [](auto& b) { SetU32(b, 32, uint32_t(b.size())); }},
      {"comment beyond the end", [](auto& b) { SetU32(b, 20, 0xFFFFFFFFu); }},
      {"thumbnail beyond the end", [](auto& b) { SetU32(b, 48, 0xFFFFFF00u); }},
      {"Flag table beyond the end", [&](auto& b) { SetU32(b, state + 20, uint32_t(b.size() - 16)); }},
      {"String entry beyond the end", [&](auto& b) { SetU32(b, table + 7 * 8 + 4, 0x7FFFFFFF); }},
      {"huge layer count", [&](auto& b) { SetU32(b, state + 40, 0xFFFFFFFFu); }},
      {"huge frame count", [&](auto& b) { SetU32(b, state + 48, 0x7FFFFFFF); }},
      {"more frames than a script may call", [&](auto& b) { SetU32(b, state + 48, kScriptFrameLimit + 1); }},
      {"String texts overlapping, more than the file", [&](auto& b) {
         // Every entry names the whole state section: one copy each is
         // thousands of times the file.
         for (uint32_t i = 0; i < 65536; ++i) {
           SetU32(b, table + i * 8, state);
           SetU32(b, table + i * 8 + 4, U32(b, 36));
         }
       }},
      {"layer beyond the end", [&](auto& b) { SetU32(b, state + 36, 0xFFFFFFF0u); }},
      {"sprite stride 0", [&](auto& b) { SetU32(b, sprite, 0); }},
      {"sprite count over 999 past the end", [&](auto& b) { SetU32(b, layer + 112, 5000); }},
      {"frame code count huge", [&](auto& b) { SetU32(b, frame + 20, 0x40000000); }},
      {"frame operand of no known type", [&](auto& b) { SetU32(b, U32(b, frame + 24), 99); }},
      {"frame operand beyond the data", [&](auto& b) {
         const uint32_t ops = U32(b, frame + 24);
         for (uint32_t i = 0; i < U32(b, frame + 28); ++i) {
           const uint32_t type = U32(b, ops + 16 * i);
           if (type == 5) SetU32(b, ops + 16 * i + 8, 0x00FFFFFF);  // a text literal's offset
         }
       }},
      {"slot text beyond the end", [&](auto& b) {
         const uint32_t slots = U32(b, frame + 64);
         SetU32(b, slots, 2);
         SetU32(b, slots + 4, 0xFFFFFFF0u);
         SetU32(b, slots + 8, 100);
       }},
      {"select mode out of range", [&](auto& b) { SetU32(b, state + 160, 3); }},
      {"layer image kind past the surface kinds", [&](auto& b) { SetU32(b, layer + 12, 6); }},
      {"layer image kind past the filter kinds", [&](auto& b) { SetU32(b, layer + 12, 10005); }},
      {"layer image kind negative", [&](auto& b) { SetU32(b, layer + 12, 0xFFFFFFFFu); }},
      {"sprite kind past the line marker", [&](auto& b) { SetU32(b, sprite + 8, 8); }},
      {"cursor name beyond the end", [&](auto& b) {
         SetU32(b, state + 316, 0xFFFFFF00u);
         SetU32(b, state + 320, 0x1000);
       }},
      {"no frames", [&](auto& b) { SetU32(b, state + 48, 0); }},
      {"state section over the history section", [](auto& b) { SetU32(b, 32, U32(b, 40) - 8); }},
      {"state section too short for its header", [](auto& b) { SetU32(b, 36, 8); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    run.dir().Write("savedata.007", bad);
    run.dir().Write("savedata.000", std::string("slot zero"));
    e.Flag[1] = 77;
    BoxCapture boxes;
    EXPECT_FALSE(SaveDataFileCheck(bad)) << c.what;
    EXPECT_FALSE(SaveDataReadSlot(7)) << c.what;
    ASSERT_EQ(boxes.Count(), 1u) << c.what;
    EXPECT_EQ(boxes.Boxes()[0].caption, "Save Data Error");
    // セーブデータが破損しているため、ロードできません。
    EXPECT_EQ(boxes.Boxes()[0].text,
              "\x83\x5A\x81\x5B\x83\x75\x83\x66\x81\x5B\x83\x5E\x82\xAA\x94\x6A\x91\xB9\x82\xB5\x82\xC4\x82\xA2\x82"
              "\xE9\x82\xBD\x82\xDF\x81\x41\x83\x8D\x81\x5B\x83\x68\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42"
              "\n\n[savedata.007]");
    EXPECT_EQ(e.Flag[1], 77) << c.what;
    EXPECT_EQ(Bytes(run.dir().Read("savedata.007")), bad) << c.what;
    EXPECT_EQ(run.dir().Read("savedata.000"), "slot zero") << c.what;
  }
  // A file of 72 bytes or less is no save (and no box).
  run.dir().Write("savedata.008", std::vector<uint8_t>(good.begin(), good.begin() + 72));
  BoxCapture boxes;
  EXPECT_FALSE(SaveDataReadSlot(8));
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(SaveFileTest, FailedWriteLeavesTheOldFile) {
  // A name so long that the temporary file beside it cannot be made.
  const std::string name(250, 's');
  run.dir().Write(name, std::string("old save"));
  EXPECT_FALSE(SaveDataWrite(name, "new"));
  EXPECT_EQ(run.dir().Read(name), "old save");
}

TEST_F(SaveFileTest, CopyDeleteAndComments) {
  ASSERT_TRUE(SaveDataWriteSlotComment(1, "first"));
  const std::vector<uint8_t> one = ReadSlot(1);
  EXPECT_TRUE(SaveDataFileCopy(1, 1));  // onto itself: the file stays whole
  EXPECT_EQ(ReadSlot(1), one);
  EXPECT_TRUE(SaveDataFileCopy(1, 2));
  EXPECT_EQ(ReadSlot(2), one);
  EXPECT_FALSE(SaveDataFileCopy(9, 3));
  EXPECT_FALSE(run.dir().Exists("savedata.003"));

  ASSERT_TRUE(SaveDataCommentWriteSlot(2, "second"));
  const std::vector<uint8_t> two = ReadSlot(2);
  EXPECT_EQ(U32(two, 16), one.size());  // appended, the old bytes kept
  EXPECT_TRUE(std::equal(one.begin() + 72, one.end(), two.begin() + 72));
  std::string comment, text;
  ASSERT_TRUE(SaveDataHeaderRead(SaveDataFileName(2), &comment, 256, &text, 256, nullptr, nullptr));
  EXPECT_EQ(comment, "second");
  EXPECT_EQ(text, "Game");
  ASSERT_TRUE(SaveDataHeaderRead(SaveDataFileName(2), &comment, 4, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(comment, "sec");
  run.dir().Write("savedata.004", std::string(100, 'x'));
  EXPECT_FALSE(SaveDataCommentWriteSlot(4, "bad magic"));
  EXPECT_EQ(run.dir().Read("savedata.004"), std::string(100, 'x'));

  EXPECT_TRUE(SaveDataFileDelete(2));
  EXPECT_FALSE(SaveDataFileTime(2, nullptr));
  EXPECT_FALSE(SaveDataFileDelete(2));
}

TEST_F(SaveFileTest, ThumbnailChangeAppendsAScaledPicture) {
  PushScript();
  ASSERT_TRUE(SaveDataWriteSlot(1));
  const std::vector<uint8_t> before = ReadSlot(1);
  classSurface pic;
  ASSERT_TRUE(pic.Create(160, 120, 32));
  for (int32_t i = 0; i < 160 * 120; ++i) pic.colourBits[i] = 0x00FF0000;  // red
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(pic.ToBmp(bmp));
  run.dir().Write("pic.bmp", bmp);
  ASSERT_TRUE(SaveDataThumbnailWrite(SaveDataFileName(1), "pic.bmp"));
  const std::vector<uint8_t> after = ReadSlot(1);
  EXPECT_EQ(U32(after, 48), before.size());
  EXPECT_EQ(U32(after, 52), 14454u);
  const size_t px = before.size() + 54;
  EXPECT_EQ(after[px], 0x00);  // blue, green, red
  EXPECT_EQ(after[px + 1], 0x00);
  EXPECT_EQ(after[px + 2], 0xFF);
  EXPECT_TRUE(SaveDataFileCheck(after));
  EXPECT_FALSE(SaveDataThumbnailWrite(SaveDataFileName(1), "missing.bmp"));
  EXPECT_EQ(ReadSlot(1), after);
}

TEST_F(SaveFileTest, SlotNamesFollowTheSaveFolder) {
  EXPECT_EQ(SaveDataFileName(1), "savedata.001");
  EXPECT_EQ(SaveDataFileName(1000), "savedata.1000");
  EXPECT_EQ(SaveDataFileName(-1), "savedata.-001");
  theAppState.SaveDataDirectory = "save\\";
  EXPECT_EQ(SaveDataFileName(0), "save\\savedata.000");
  EXPECT_EQ(SaveDataNamedFileName(kSaveDataMenuFile), "save\\savedata.---");
}

TEST_F(SaveFileTest, LoadReplacesSlotZeroWithTheEmbeddedCopy) {
  theAppState.SelectPointSaveDataEnable = true;
  run.dir().Write("savedata.000", std::string("selection point A"));
  PushScript();
  ASSERT_TRUE(SaveDataWriteSlot(1));
  const std::vector<uint8_t> f = ReadSlot(1);
  EXPECT_EQ(U32(f, 60), 17u);
  ASSERT_TRUE(SaveDataWriteSlot(0));  // slot 0 itself embeds nothing
  EXPECT_EQ(U32(ReadSlot(0), 60), 0u);
  ASSERT_TRUE(SaveDataReadSlot(1));
  EXPECT_EQ(run.dir().Read("savedata.000"), "selection point A");
  theAppState.SelectPointSaveDataEnable = false;
  ASSERT_TRUE(SaveDataReadSlot(1));
  EXPECT_FALSE(run.dir().Exists("savedata.000"));  // deleted on every load
}

TEST_F(SaveFileTest, MenuSaveBeforeAClickWaitMenu) {
  ASSERT_NE(ClickWait.save_before_menu, nullptr);
  PushScript();
  e.Flag[1] = 1;
  ASSERT_TRUE(ClickWait.save_before_menu(e));
  ASSERT_TRUE(run.dir().Exists("savedata.---"));
  e.Flag[1] = 2;  // the menu script changes things

  // SaveDataSave from the menu frame copies the save made before the menu.
  classScriptFrame* menu = e.PushFrame();
  menu->system_script = 1;
  int32_t slot = 3;
  ScriptArg args[2];
  args[0].kind = ScriptArg::kInt;
  args[0].cell = &slot;
  args[1].kind = ScriptArg::kText;
  args[1].text = "menu comment";
  CommandHandlerOf("SaveDataSave")(e, 2, args);
  std::string comment;
  ASSERT_TRUE(SaveDataHeaderRead(SaveDataFileName(3), &comment, 256, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(comment, "menu comment");
  e.PopAllFrames();
  ASSERT_TRUE(SaveDataReadSlot(3));
  EXPECT_EQ(e.Flag[1], 1);
}

// The whole road through the interpreter: SaveDataSave, SaveDataLoad, the
// load request served by the run loop, the script going on at the saved
// statement.
TEST_F(SaveFileTest, ScriptSavesAndLoads) {
  e.layer_manager = nullptr;
  ScriptImageBuilder b;
  b.Assign(b.Flag(1), {b.Flag(1), b.Op("+"), b.Int(1)});
  b.Call("SaveDataSave", {b.Int(2), b.Text("c")});
  b.Assign(b.GlobalFlag(1), {b.GlobalFlag(1), b.Op("+"), b.Int(1)});
  b.Assign(b.Flag(1), {b.Flag(1), b.Op("+"), b.Int(100)});
  b.Assign(b.GlobalFlag(3), {b.GlobalFlag(2)});
  b.Assign(b.GlobalFlag(2), {b.Int(0)});
  b.Call("SaveDataLoad", {b.GlobalFlag(3)});
  run.AddImage("start.zvs", b);
  theAppState.GlobalFlag[2] = 2;
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.GlobalFlag(1), 2);  // the statements after the save ran twice
  EXPECT_EQ(run.Flag(1), 101);      // from the restored 1, not 201
  EXPECT_TRUE(run.dir().Exists("savedata.002"));
  EXPECT_EQ(run.Boxes().size(), 0u);
}

// Two scripts that jump to each other thousands of times, as a title and a
// chapter do: the game runs on, and a save holds only the frame that runs,
// so that it is as small after 5,000 round trips as after a single jump.
// The save loads and the game goes on from it.
TEST_F(SaveFileTest, ScriptsThatJumpToEachOtherDoNotPileUpFrames) {
  e.layer_manager = nullptr;
  run.AddText("start.txt", "Flag[1] = Flag[1] + 1\nScriptJump(\"b.txt\")\nFlag[9] = 9\n");
  run.AddText("b.txt",
              "if(Flag[1] = 1){ SaveDataSave(1, \"\") }\n"
              "if(Flag[1] < 5000){ ScriptJump(\"start.txt\") }\n"
              "SaveDataSave(2, \"\")\n"
              "Flag[2] = Flag[2] + 1\n");
  ASSERT_TRUE(run.Run("start.txt"));
  EXPECT_EQ(run.Flag(1), 5000);
  EXPECT_EQ(run.Flag(2), 1);
  EXPECT_EQ(run.Flag(9), 0);  // no script ran on after its jump
  EXPECT_EQ(run.Boxes().size(), 0u);
  const std::vector<uint8_t> one_jump = ReadSlot(1), many = ReadSlot(2);
  ASSERT_GT(one_jump.size(), 72u);
  EXPECT_EQ(many.size(), one_jump.size());
  EXPECT_EQ(U32(many, U32(many, 32) + 48), 1u);  // frames in the save

  e.Flag[2] = 50;
  ASSERT_TRUE(run.RunText("SaveDataLoad(2)\nFlag[3] = 3\n"));
  EXPECT_EQ(run.Flag(1), 5000);
  EXPECT_EQ(run.Flag(2), 1);  // restored as saved, then the loaded game went on after its save
  EXPECT_EQ(run.Flag(3), 0);
  EXPECT_EQ(run.Boxes().size(), 0u);
}

// A save of an earlier version holds the frames that jumped away below the
// one that runs: it loads, the ended frames run nothing and are gone from
// the next save, and the game ends when the running script ends.
TEST_F(SaveFileTest, ASaveHoldingEndedFramesLoadsAndRunsOn) {
  e.layer_manager = nullptr;
  ScriptImageBuilder b;
  b.Assign(b.Flag(1), {b.Flag(1), b.Op("+"), b.Int(1)});
  b.Assign(b.Flag(2), {b.Flag(2), b.Op("+"), b.Int(1)});
  b.Call("SaveDataSave", {b.Int(2), b.Text("")});
  run.AddImage("old.zvs", b);
  for (int i = 0; i < 3; ++i) {
    classScriptFrame* f = e.PushFrame();
    ASSERT_TRUE(f->Load("old.zvs"));
    f->current_line = f->next_line = i < 2 ? f->CodeCount() : 6;  // the last one stands at its second line
  }
  ASSERT_TRUE(SaveDataWriteSlot(1));
  e.PopAllFrames();
  const std::vector<uint8_t> old = ReadSlot(1);
  ASSERT_EQ(U32(old, U32(old, 32) + 48), 3u);
  ASSERT_TRUE(run.RunText("SaveDataLoad(1)\nFlag[3] = 3\n"));
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_EQ(run.Flag(2), 1);
  EXPECT_EQ(run.Flag(3), 0);
  EXPECT_EQ(run.Boxes().size(), 0u);
  const std::vector<uint8_t> next = ReadSlot(2);
  ASSERT_GT(next.size(), 72u);
  EXPECT_EQ(U32(next, U32(next, 32) + 48), 1u);
}

TEST_F(SaveFileTest, LoadCommandRefusesADamagedSlotAndTheGameGoesOn) {
  e.layer_manager = nullptr;
  run.dir().Write("savedata.002", std::string(200, 'z'));
  ScriptImageBuilder b;
  b.Call("SaveDataLoad", {b.Int(2)});
  b.Assign(b.Flag(1), {b.Int(1)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 1);
  ASSERT_EQ(run.Boxes().size(), 1u);
  EXPECT_EQ(run.Boxes()[0].caption, "Save Data Error");
  EXPECT_EQ(run.dir().Read("savedata.002"), std::string(200, 'z'));
}

// A save that cannot be written (here every file is limited to 4 KB, as a
// full disk limits it) shows the box naming the slot's file and the
// system's reason; the old slot stays whole and the script goes on.
TEST_F(SaveFileTest, AFailedSaveShowsItsBoxAndKeepsTheOldSlot) {
  e.layer_manager = nullptr;
  const std::string kBoxText =
      "filename:savedata.002\nerrorcode:df\n\nerrorcomment:The file size exceeds the limit allowed and cannot be "
      "saved.\r\n\n";
  struct Case {
    const char* what;
    std::function<void(ScriptImageBuilder&)> command;
    std::vector<int> answers;  // for the boxes, in order; then the default (Cancel)
    size_t boxes;
  } cases[] = {
      {"SaveDataSave", [](auto& b) { b.Call("SaveDataSave", {b.Int(2), b.Text("new")}); }, {}, 1},
      {"SaveDataSave, Retry once", [](auto& b) { b.Call("SaveDataSave", {b.Int(2), b.Text("new")}); },
       {win::IDRETRY}, 2},
      {"SaveDataCommentChange", [](auto& b) { b.Call("SaveDataCommentChange", {b.Int(2), b.Text("new")}); }, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SaveDataWriteSlotComment(2, "old"));
    const std::vector<uint8_t> old = ReadSlot(2);
    ScriptImageBuilder b;
    c.command(b);
    b.Assign(b.Flag(1), {b.Int(1)});
    run.AddImage("start.zvs", b);
    for (int answer : c.answers) run.QueueAnswer(answer);
    const size_t before = run.Boxes().size();
    e.Flag[1] = 0;
    {
      ScopedFileSizeLimit full(4096);
      ASSERT_TRUE(run.Run("start.zvs"));
    }
    EXPECT_EQ(run.Flag(1), 1);
    const std::vector<BoxRecord> boxes = run.Boxes();
    ASSERT_EQ(boxes.size() - before, c.boxes);
    for (size_t i = before; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].caption, "File Access Error");
      EXPECT_EQ(boxes[i].text, kBoxText);
      EXPECT_EQ(boxes[i].type, win::MB_RETRYCANCEL | win::MB_ICONEXCLAMATION);
    }
    EXPECT_EQ(ReadSlot(2), old);
  }
}

// The save menu's write and copy report the same way; with room again the
// same write succeeds.
TEST_F(SaveFileTest, MenuSaveOnAFullDiskShowsItsBox) {
  SaveServicesInstall();
  ASSERT_TRUE(SaveDataWriteSlotComment(0, "selection point"));
  for (bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy of slot 0" : "write");
    ASSERT_TRUE(SaveDataWriteSlotComment(3, "old"));
    const std::vector<uint8_t> old = ReadSlot(3);
    BoxCapture boxes;
    {
      ScopedFileSizeLimit full(4096);
      EXPECT_FALSE(copy ? SaveSlots.copy_with_comment(0, 3, "menu") : SaveSlots.write(e, 3, "menu"));
    }
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "File Access Error");
    EXPECT_EQ(boxes.Boxes()[0].text.rfind("filename:savedata.003\nerrorcode:df\n", 0), 0u);
    EXPECT_EQ(ReadSlot(3), old);
    EXPECT_TRUE(copy ? SaveSlots.copy_with_comment(0, 3, "menu") : SaveSlots.write(e, 3, "menu"));
    std::string comment;
    ASSERT_TRUE(SaveDataHeaderRead(SaveDataFileName(3), &comment, 256, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(comment, "menu");
    EXPECT_EQ(boxes.Count(), 1u);
  }
}

// A menu's temporary save that cannot be written does not leave the older
// one behind, so a later copy cannot store a stale game.
TEST_F(SaveFileTest, AFailedTemporarySaveRemovesTheOlderOne) {
  run.dir().Write("savedata.---", std::string("an older game"));
  run.dir().Write("savedata.000", std::string("an older selection point"));
  {
    ScopedFileSizeLimit full(4096);
    EXPECT_FALSE(SaveDataWriteMenuTemp());
    EXPECT_FALSE(SaveDataWriteSelectPoint());
  }
  EXPECT_FALSE(run.dir().Exists("savedata.---"));
  EXPECT_FALSE(run.dir().Exists("savedata.000"));
}

}  // namespace
