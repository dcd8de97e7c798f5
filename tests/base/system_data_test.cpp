/*
 * Tests SystemDataSave, SystemDataLoad and SystemDataParse, which keep global flags and strings,
 * the hero name, settings, play time and 16 font slots in System.dat. The fixture resets the two
 * global flags SystemDataLoaded and SystemDataReadFailed around each test, starts play time from a
 * virtual clock and captures boxes. The file opens with a 116-byte header of offset and size
 * fields. These point to a 40,000-byte flag block, the string texts, an 80,000-byte index of
 * offset and length pairs, a 1,220-byte font block and the hero name, and the tests read and
 * damage these fields by offset.
 */
#include "base/system_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "byte_fields.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "scratch_dir.h"
#include "zvc_builder.h"

namespace fs = std::filesystem;

namespace {

// The empty layout is 116 header bytes, 10,000 four-byte flags, 10,000 eight-byte index entries, a
// 4-byte record size plus 16 font records of 76 bytes, and 1 byte for the zero of an empty hero
// name. Strings with no text add nothing.
constexpr size_t kEmptyFileSize = 116 + 40000 + 80000 + 1220 + 1;

class SystemDataTest : public ::testing::Test {
 protected:
  // The load flags are globals that persist from test to test, so they are reset both here and in
  // the destructor.
  SystemDataTest() {
    SystemDataLoaded = false;
    SystemDataReadFailed = false;
    state->SetDefaults(nullptr);
    state->play_time_start = TickMs();
  }
  ~SystemDataTest() override {
    SystemDataLoaded = false;
    SystemDataReadFailed = false;
  }
  std::unique_ptr<AppState> Fresh() {
    auto s = std::make_unique<AppState>();
    s->SetDefaults(nullptr);
    s->play_time_start = TickMs();
    return s;
  }

  // Starting at 5000 ms gives TickMs a known start, so Advance adds exact run time to play time.
  VirtualClock clock{5000};
  ScratchDir dir;
  BoxCapture boxes;
  std::unique_ptr<AppState> state = std::make_unique<AppState>();
  SystemFontSlots fonts;
};

TEST_F(SystemDataTest, FirstStartThenExactLayout) {
  state->GlobalFlag[5] = 9;
  // With no file yet, the load returns false but still clears the flags, 9 back to 0, and marks
  // the data loaded, so a later save may write.
  EXPECT_FALSE(SystemDataLoad(*state, fonts));
  EXPECT_EQ(state->GlobalFlag[5], 0);
  EXPECT_TRUE(SystemDataLoaded);
  EXPECT_EQ(boxes.Count(), 0u);

  state->GlobalString[2] = "abc";
  state->GlobalFlag[1] = -2;
  ASSERT_TRUE(SystemDataSave(*state, fonts));
  const std::string f = dir.Read("System.dat");
  // "abc" takes 5 bytes: its three letters and two zero bytes.
  ASSERT_EQ(f.size(), kEmptyFileSize + 5);
  EXPECT_FALSE(dir.Exists("System.dat.bak"));
  EXPECT_EQ(U32(f, 16), 116u);
  EXPECT_EQ(U32(f, 24), 116u);  // GlobalFlag block
  EXPECT_EQ(U32(f, 28), 40000u);
  // GlobalFlag[1] lies at 116 + 4; -2 is stored as 0xFFFFFFFE.
  EXPECT_EQ(U32(f, 116 + 4), 0xFFFFFFFEu);
  const uint32_t text_at = 116 + 40000;
  EXPECT_EQ(f.substr(text_at, 5), std::string("abc\0\0", 5));
  EXPECT_EQ(U32(f, 80), text_at + 5);  // GlobalString index
  EXPECT_EQ(U32(f, 84), 80000u);
  // Index entry 2 lies 2 × 8 bytes into the index at 40121 and holds the text's offset 40116 and
  // length 5.
  EXPECT_EQ(U32(f, text_at + 5 + 2 * 8), text_at);
  EXPECT_EQ(U32(f, text_at + 5 + 2 * 8 + 4), 5u);
  EXPECT_EQ(U32(f, text_at + 5), 0u);          // variable 0: no text
  EXPECT_EQ(U32(f, 32), text_at + 5 + 80000);  // font block
  EXPECT_EQ(U32(f, 36), 1220u);
  // The font block opens with its record size, 76; with 16 records this makes 4 + 1216 = 1220
  // bytes.
  EXPECT_EQ(U32(f, text_at + 5 + 80000), 76u);
  // The hero name is the last block, a single zero byte.
  EXPECT_EQ(U32(f, 68), f.size() - 1);  // hero name: empty
  EXPECT_EQ(U32(f, 72), 1u);
  EXPECT_EQ(U32(f, 44), 30u);  // text speed
  EXPECT_EQ(U32(f, 48), 2u);   // screen-effect mode
  EXPECT_EQ(U32(f, 92), 1u);   // chosen drawing mode
}

TEST_F(SystemDataTest, RoundTripOfEveryKeptValue) {
  SystemDataLoaded = true;
  state->GlobalFlag[0] = 1;
  state->GlobalFlag[9999] = -7;
  state->GlobalString[0] = "";
  // Slot 0 holds an empty text, slot 1 a double-byte text and slot 2 none at all, so the reload
  // shows that all three kinds stay apart.
  state->GlobalString[1] = "\x8E\xE5\x90\x6C";  // 主人
  state->GlobalString[9999] = "last";
  state->hero_name = "\x83\x41\x83\x8B";  // アル
  state->full_screen = true;
  state->text_speed = 12;
  state->TransitionModeSetting = -1;
  state->stored_words = {3, -4};
  state->selection_flags = {true, false};
  state->keyin_sound_stop = true;
  state->play_time = 100;
  state->chosen_draw_mode = 0;
  state->display_flag = true;
  state->vblank_flag = true;
  state->chosen_screen_width = 1024;
  state->chosen_screen_height = 768;
  state->size_mode = 2;
  fonts[0].logfont.height = -16;
  fonts[0].logfont.weight = 700;
  fonts[0].logfont.char_set = 128;
  fonts[0].logfont.face_name = "\x82\x6C\x82\x72 Gothic";  // ＭＳ Gothic
  fonts[0].cell_width = 16;
  fonts[0].cell_height = 18;
  fonts[15].logfont.height = 24;
  // A face name of 32 bytes fills its field with no zero byte, yet it is read back whole.
  fonts[15].logfont.face_name = std::string(32, 'F');  // no room for a zero byte
  fonts[15].cell_width = 3;
  ASSERT_TRUE(SystemDataSave(*state, fonts));

  auto loaded = Fresh();
  SystemFontSlots loaded_fonts;
  ASSERT_TRUE(SystemDataLoad(*loaded, loaded_fonts));
  EXPECT_EQ(loaded->GlobalFlag, state->GlobalFlag);
  EXPECT_EQ(loaded->GlobalString, state->GlobalString);  // null and empty stay apart
  EXPECT_FALSE(loaded->GlobalString[2].has_value());
  EXPECT_EQ(loaded->hero_name, state->hero_name);
  EXPECT_TRUE(loaded->full_screen);
  EXPECT_EQ(loaded->text_speed.load(), 12);
  EXPECT_EQ(loaded->TransitionModeSetting.load(), -1);
  EXPECT_EQ(loaded->stored_words, state->stored_words);
  EXPECT_EQ(loaded->selection_flags, state->selection_flags);
  EXPECT_TRUE(loaded->keyin_sound_stop);
  EXPECT_EQ(loaded->play_time, 100);
  EXPECT_EQ(loaded->chosen_draw_mode, 0);
  EXPECT_TRUE(loaded->display_flag && loaded->vblank_flag);
  EXPECT_EQ(loaded->chosen_screen_width, 1024);
  EXPECT_EQ(loaded->chosen_screen_height, 768);
  EXPECT_EQ(loaded->size_mode, 2);
  EXPECT_EQ(loaded_fonts[0].logfont.height, -16);
  EXPECT_EQ(loaded_fonts[0].logfont.weight, 700);
  EXPECT_EQ(loaded_fonts[0].logfont.char_set, 128);
  EXPECT_EQ(loaded_fonts[0].logfont.face_name, fonts[0].logfont.face_name);
  EXPECT_EQ(loaded_fonts[0].cell_height, 18);
  EXPECT_EQ(loaded_fonts[15].logfont.face_name, std::string(32, 'F'));
  EXPECT_EQ(loaded_fonts[15].cell_width, 3);
  // Slot 7 was never set, so it comes back as 0.
  EXPECT_EQ(loaded_fonts[7].logfont.height, 0);
}

TEST_F(SystemDataTest, PlayTimeGrowsByTheSecondsOfEachRun) {
  SystemDataLoaded = true;
  state->play_time = 10;
  // 7900 ms count as 7 whole seconds, so 10 becomes 17.
  clock.Advance(7900);
  ASSERT_TRUE(SystemDataSave(*state, fonts));
  // The new state takes its play-time start from the clock at 12900, so only the 3000 ms of the
  // next run count: 17 + 3 = 20.
  auto next = Fresh();
  ASSERT_TRUE(SystemDataLoad(*next, fonts));
  EXPECT_EQ(next->play_time, 17);
  clock.Advance(3000);
  ASSERT_TRUE(SystemDataSave(*next, fonts));
  auto third = Fresh();
  ASSERT_TRUE(SystemDataLoad(*third, fonts));
  EXPECT_EQ(third->play_time, 20);
}

TEST_F(SystemDataTest, EarlierFontBlockOf600Bytes) {
  SystemDataLoaded = true;
  ASSERT_TRUE(SystemDataSave(*state, fonts));
  std::string f = dir.Read("System.dat");
  // Point the font block at 600 appended bytes: slot 0 and slot 9 in use.
  std::vector<uint8_t> b(f.begin(), f.end());
  const uint32_t at = uint32_t(b.size());
  b.resize(at + 600, 0);
  ZvcPutU32(b, at, 20);  // slot 0: height 20
  b[at + 28] = 'A';
  ZvcPutU32(b, at + 9 * 60, 30);  // slot 9: height 30
  b[at + 9 * 60 + 28] = 'B';
  // The header's font offset and size are repointed to the appended block.
  ZvcPutU32(b, 32, at);
  ZvcPutU32(b, 36, 600);
  dir.Write("System.dat", b);
  SystemFontSlots loaded;
  loaded[0].cell_width = 11;
  loaded[1].logfont.height = 5;
  ASSERT_TRUE(SystemDataLoad(*state, loaded));
  EXPECT_EQ(loaded[0].logfont.height, 20);
  EXPECT_EQ(loaded[0].logfont.face_name, "A");
  EXPECT_EQ(loaded[0].cell_width, 11);  // cell sizes stay as they were
  EXPECT_EQ(loaded[1].logfont.height, 5);  // a record of height 0 is skipped
  EXPECT_EQ(loaded[9].logfont.face_name, "B");
}

// Each case damages a file holding GlobalFlag[0] = 1, GlobalString[0] = "abc",
// the hero name "hero" and text speed 12.
TEST_F(SystemDataTest, DamagedFieldsAreAbsent) {
  // A damaged field on its own is dropped, and the rest still loads. A flag block past the end
  // leaves the flags cleared, at 0 rather than 55. A string index past the end leaves "old". A
  // text past the end gives no value, and a shorter length cuts the text, to "ab" or "her". A font
  // record size of 0 or 20 skips every font. A 44-byte header ends before text speed at 44, which
  // reads 0, and before the strings and hero name.
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>& b);
    bool parsed;
    int32_t flag0;
    const char* string0;  // nullptr: no text
    const char* hero;
    int32_t text_speed;
  } cases[] = {
      {"intact", [](std::vector<uint8_t>&) {}, true, 1, "abc", "hero", 12},
      {"flag block beyond the end", [](std::vector<uint8_t>& b) { ZvcPutU32(b, 24, uint32_t(b.size()) - 100); },
       true, 0, "abc", "hero", 12},
      {"string index beyond the end", [](std::vector<uint8_t>& b) { ZvcPutU32(b, 84, 0xFFFFFFF0u); }, true, 1,
       "old", "hero", 12},
      {"string text beyond the end",
       [](std::vector<uint8_t>& b) { ZvcPutU32(b, 116 + 40000 + 5 + 4, 0x7FFFFFFFu); }, true, 1, nullptr, "hero", 12},
      {"string without its zero bytes",
       [](std::vector<uint8_t>& b) { ZvcPutU32(b, 116 + 40000 + 5 + 4, 2); }, true, 1, "ab", "hero", 12},
      {"hero name without its zero byte", [](std::vector<uint8_t>& b) { ZvcPutU32(b, 72, 3); }, true, 1, "abc",
       "her", 12},
      {"hero name beyond the end", [](std::vector<uint8_t>& b) { ZvcPutU32(b, 68, uint32_t(b.size())); }, true, 1,
       "abc", "old", 12},
      {"font record size 0", [](std::vector<uint8_t>& b) { ZvcPutU32(b, 116 + 40000 + 5 + 80000, 0); }, true, 1,
       "abc", "hero", 12},
      {"font record size too small", [](std::vector<uint8_t>& b) { ZvcPutU32(b, 116 + 40000 + 5 + 80000, 20); },
       true, 1, "abc", "hero", 12},
      {"shorter header", [](std::vector<uint8_t>& b) { ZvcPutU32(b, 16, 44); }, true, 1, "old", "old", 0},
      {"header size beyond the file", [](std::vector<uint8_t>& b) { ZvcPutU32(b, 16, 0x10000000u); }, false, 0,
       "old", "old", 30},
      {"header size below 20", [](std::vector<uint8_t>& b) { ZvcPutU32(b, 16, 8); }, false, 0, "old", "old", 30},
      {"file of 10 bytes", [](std::vector<uint8_t>& b) { b.resize(10); }, false, 0, "old", "old", 30},
      // Every text names the flag block: 10,000 copies of 40,000 bytes.
      {"string texts overlapping, more than the file",
       [](std::vector<uint8_t>& b) {
         // Each of the 10,000 entries names offset 116 with length 40000, so the texts add up to
         // 400,000,000 bytes, far more than the file holds, even though each one alone fits.
         const uint32_t index = U32(b, 80);
         for (uint32_t i = 0; i < 10000; ++i) {
           ZvcPutU32(b, index + i * 8, 116);
           ZvcPutU32(b, index + i * 8 + 4, 40000);
         }
       },
       false, 0, "old", "old", 30},
  };
  // Saving writes nothing until the data counts as loaded, so the flag is set before the good file
  // is made.
  SystemDataLoaded = true;
  state->GlobalFlag[0] = 1;
  state->GlobalString[0] = "abc";
  state->hero_name = "hero";
  state->text_speed = 12;
  fonts[3].logfont.height = 9;
  ASSERT_TRUE(SystemDataSave(*state, fonts));
  const std::string good = dir.Read("System.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b(good.begin(), good.end());
    c.spoil(b);
    auto s = Fresh();
    // These sentinels show which fields a parse touched: a rejected parse leaves all of them, and
    // a partial one replaces only what it read.
    s->GlobalFlag[0] = 55;
    s->GlobalString[0] = "old";
    s->hero_name = "old";
    SystemFontSlots f;
    EXPECT_EQ(SystemDataParse(b, *s, f), c.parsed);
    if (!c.parsed) {
      EXPECT_EQ(s->GlobalFlag[0], 55);  // nothing changed
      EXPECT_EQ(s->GlobalString[0], std::optional<std::string>("old"));
      continue;
    }
    EXPECT_EQ(s->GlobalFlag[0], c.flag0);
    if (c.string0) {
      EXPECT_EQ(s->GlobalString[0], std::optional<std::string>(c.string0));
    } else {
      EXPECT_FALSE(s->GlobalString[0].has_value());
    }
    EXPECT_EQ(s->hero_name, c.hero);
    EXPECT_EQ(s->text_speed.load(), c.text_speed);
    // Any case whose name mentions font expects slot 3 to stay 0; every other case reads it back
    // as 9.
    const bool fonts_read = std::string(c.what).find("font") == std::string::npos;
    EXPECT_EQ(f[3].logfont.height, fonts_read ? 9 : 0);
  }
}

TEST_F(SystemDataTest, DamagedFileFallsBackToTheBakCopy) {
  SystemDataLoaded = true;
  state->GlobalFlag[3] = 33;
  ASSERT_TRUE(SystemDataSave(*state, fonts));
  // The good save becomes the .bak copy and System.dat is replaced with junk.
  fs::rename(dir.path() / "System.dat", dir.path() / "System.dat.bak");
  dir.Write("System.dat", "broken");
  auto s = Fresh();
  ASSERT_TRUE(SystemDataLoad(*s, fonts));
  EXPECT_EQ(s->GlobalFlag[3], 33);
  fs::remove(dir.path() / "System.dat");  // missing: the copy serves as well
  s = Fresh();
  ASSERT_TRUE(SystemDataLoad(*s, fonts));
  EXPECT_EQ(s->GlobalFlag[3], 33);
  // After a good write, the .bak copy that served the load is gone.
  ASSERT_TRUE(SystemDataSave(*s, fonts));
  EXPECT_TRUE(dir.Exists("System.dat"));
  EXPECT_FALSE(dir.Exists("System.dat.bak"));  // removed after a good write
}

// A System.dat kept in another folder through a link: the copy kept while
// it is written lies beside the file the link names, where the write's
// temporary file goes too; after a failed write it is there, serves the
// next start when the file is damaged, and goes with the next good write.
// The link stays a link throughout.
TEST_F(SystemDataTest, ALinkedFileKeepsItsCopyBesideTheFileItNames) {
  SystemDataLoaded = true;
  fs::create_directory(dir.path() / "kept");
  // The link in the scratch folder names kept/mine.dat relative to its own place.
  fs::create_symlink("kept/mine.dat", dir.path() / "System.dat");
  state->GlobalFlag[3] = 33;
  ASSERT_TRUE(SystemDataSave(*state, fonts));
  const uintmax_t size = fs::file_size(dir.path() / "kept/mine.dat");
  {
    // Room for the copy of the old file, not for the larger new one.
    ScopedFileSizeLimit limit(size + 1000);
    // A 5000-byte string grows the file past the size limit, so the write fails.
    state->GlobalString[0] = std::string(5000, 'a');
    // With FileWriteFalseContinue set, the failed save returns false without a box.
    state->FileWriteFalseContinue = true;
    EXPECT_FALSE(SystemDataSave(*state, fonts));
  }
  EXPECT_TRUE(dir.Exists("kept/mine.dat.bak"));
  EXPECT_FALSE(dir.Exists("System.dat.bak"));
  // Broken by whatever wrote it next, as a new file: the copy is a second
  // name of the old bytes (it takes no room), not a copy of them, so it
  // stays whole when the file it names is replaced.
  fs::remove(dir.path() / "kept/mine.dat");
  dir.Write("kept/mine.dat", "broken");
  auto s = Fresh();
  ASSERT_TRUE(SystemDataLoad(*s, fonts));
  EXPECT_EQ(s->GlobalFlag[3], 33);
  ASSERT_TRUE(SystemDataSave(*s, fonts));
  EXPECT_FALSE(dir.Exists("kept/mine.dat.bak"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "System.dat"));
  // The state loaded from the copy holds no 5000-byte string, so the good write gives the same
  // size as the first save.
  EXPECT_EQ(fs::file_size(dir.path() / "kept/mine.dat"), size);
}

TEST_F(SystemDataTest, UnreadableFileIsNeverOverwritten) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "FileWriteFalseContinue" : "box answered Ignore");
    SystemDataLoaded = false;
    SystemDataReadFailed = false;
    boxes.Clear();
    dir.Write("System.dat", "x");
    // 2 GiB is beyond what a whole-file read accepts, so the load fails even though the file
    // exists.
    fs::resize_file(dir.path() / "System.dat", 0x80000000ull);  // too large to read
    state->FileWriteFalseContinue = silent;
    state->GlobalFlag[0] = 4;
    boxes.QueueAnswer(win::IDIGNORE);
    EXPECT_FALSE(SystemDataLoad(*state, fonts));
    // The failed load still clears the flags and marks the data loaded, and it also records that
    // the read failed.
    EXPECT_EQ(state->GlobalFlag[0], 0);
    EXPECT_TRUE(SystemDataLoaded);
    EXPECT_TRUE(SystemDataReadFailed);
    if (silent) {
      EXPECT_EQ(boxes.Count(), 0u);
    } else {
      ASSERT_EQ(boxes.Count(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].caption, "File Access Error");
      EXPECT_EQ(boxes.Boxes()[0].text,
                "filename:System.dat\nerrorcode:e\n\nerrorcomment:Not enough memory resources are available to "
                "complete this operation.\r\n\n");
      EXPECT_EQ(boxes.Boxes()[0].type, win::MB_ABORTRETRYIGNORE | win::MB_ICONEXCLAMATION);
    }
    EXPECT_TRUE(SystemDataSave(*state, fonts));  // the start-up test write keeps the file
    EXPECT_EQ(fs::file_size(dir.path() / "System.dat"), 0x80000000ull);
    EXPECT_FALSE(dir.Exists("System.dat.bak"));
    fs::remove(dir.path() / "System.dat");
  }
}

TEST_F(SystemDataTest, WriteFailures) {
  // With SystemDataLoaded still false, the save returns true and creates no file.
  ASSERT_TRUE(SystemDataSave(*state, fonts));  // before the load: nothing written
  EXPECT_FALSE(dir.Exists("System.dat"));
  SystemDataLoaded = true;
  state->SaveDataDirectory = "gone\\";
  state->FileWriteFalseContinue = true;
  // The missing gone folder makes the write fail; the silent setting gives false with no box.
  EXPECT_FALSE(SystemDataSave(*state, fonts));
  EXPECT_EQ(boxes.Count(), 0u);
  state->FileWriteFalseContinue = false;
  boxes.QueueAnswer(win::IDCANCEL);
  // Without the silent setting, a Retry and Cancel box appears, and Cancel returns false.
  EXPECT_FALSE(SystemDataSave(*state, fonts));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text,
            "filename:gone\\System.dat\nerrorcode:2\n\nerrorcomment:The system cannot find the file specified.\r\n\n");
  EXPECT_EQ(boxes.Boxes()[0].type, win::MB_RETRYCANCEL | win::MB_ICONEXCLAMATION);
  fs::create_directory(dir.path() / "gone");
  EXPECT_TRUE(SystemDataSave(*state, fonts));
  // The state holds only defaults, so the file has the empty layout: exactly kEmptyFileSize bytes.
  EXPECT_EQ(fs::file_size(dir.path() / "gone/System.dat"), kEmptyFileSize);
}

}  // namespace
