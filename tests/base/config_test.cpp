/*
 * Checks the defaults that AppState starts with and how ConfigLoad reads default.ini into it, from
 * the scratch folder or from a data02.zvc archive. Each load writes the ini text, builds a state
 * with SetDefaults, and resets the archive layer before and after, so that archive state from one
 * test does not carry into the next. Fields and the message boxes caught by BoxCapture are then
 * compared. The cases cover value parsing, list keys that grow across lines, cursors loaded
 * through a caller-given loader, and the questions asked about the save folder.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>

#include "base/app_state.h"
#include "base/archive.h"
#include "base/texts.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "scratch_dir.h"
#include "zvc_builder.h"

namespace fs = std::filesystem;

namespace {

// Every state in these tests starts here, so the values pinned in the Defaults test are the
// baseline that the unchanged-value cases compare against.
std::unique_ptr<AppState> FreshState() {
  auto s = std::make_unique<AppState>();
  s->SetDefaults(nullptr);
  return s;
}

// Loads default.ini holding text in a fresh scratch folder.
std::unique_ptr<AppState> LoadIni(const std::string& text, const CursorFileLoader& loader = {}) {
  // ScratchDir serves as the base for relative names, so default.ini written here is the file
  // ConfigLoad finds. It has to live until the load ends; the returned state no longer needs it.
  ScratchDir dir;
  ArchiveResetForTests();
  dir.Write("default.ini", text);
  auto s = FreshState();
  // ConfigLoad gives true only when an ini was found; a missing one gives false, as the last test
  // shows.
  EXPECT_TRUE(ConfigLoad(*s, loader));
  ArchiveResetForTests();
  return s;
}

// Several load cases below expect one of these values after a rejected line, for example
// game_width 640 or HistoryRowsMargin 30, so changing a default here changes what those cases
// mean.
TEST(AppState, Defaults) {
  auto s = FreshState();
  EXPECT_EQ(s->skip_held_keys.codes[0], win::VK_CONTROL);
  EXPECT_EQ(s->skip_held_keys.count, 1);
  EXPECT_EQ(s->skip_keys.count, 0);
  EXPECT_EQ(s->decide_keys.codes[0], win::VK_RETURN);
  EXPECT_EQ(s->window_erase_keys.codes[0], win::VK_SPACE);
  EXPECT_EQ(s->history_keys.count, 2);
  EXPECT_EQ(s->history_keys.codes[1], win::VK_PRIOR);
  EXPECT_EQ(s->history_view_keys, (std::array<uint32_t, 4>{37, 39, 33, 34}));
  EXPECT_EQ(s->select_prev_keys.codes[0], win::VK_UP);
  EXPECT_EQ(s->select_next_keys.codes[0], win::VK_DOWN);
  EXPECT_EQ(s->text_speed.load(), 30);
  EXPECT_EQ(s->auto_speed, 1000);
  EXPECT_EQ(s->TransitionModeSetting.load(), 2);
  EXPECT_EQ(s->default_text_style, 2);
  EXPECT_EQ(s->select_look, (std::array<uint32_t, 7>{0x030303, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0}));
  EXPECT_EQ(s->select_position, (std::array<int32_t, 5>{0, 0, 0, 0, 30}));
  EXPECT_EQ(s->game_width, 640);
  EXPECT_EQ(s->game_height, 480);
  EXPECT_EQ(s->window_width, 640);
  EXPECT_EQ(s->window_height, 480);
  EXPECT_TRUE(s->SaveDataIntoHistoryData);
  EXPECT_EQ(s->SaveDataDirectory, "");
  EXPECT_EQ(s->HistoryRowsMargin, 30);
  EXPECT_EQ(s->HistorySoundIconPositionType, 9);
  EXPECT_EQ(s->FontShadowThickSize, 2);
  EXPECT_EQ(s->FontBorderThickSize, 2);
  EXPECT_TRUE(s->AutoModeCancelLKey && s->AlreadySkipModeCancelLKey && s->SkipModeCancelLKey);
  EXPECT_EQ(s->already_text_color, -1);
  EXPECT_EQ(s->draw_mode, 1);
  EXPECT_EQ(s->chosen_draw_mode, 1);
  EXPECT_EQ(s->line_head_characters, kDefaultLineHeadCharacters);
  // A LineHeadManageCharacter line replaces all 34 bytes rather than adding to them.
  EXPECT_EQ(s->line_head_characters.size(), 34u);
  EXPECT_EQ(s->SkipScrollSpeed, 1);
  EXPECT_EQ(s->HistoryFontEffectSet, -1);
  EXPECT_TRUE(s->SelectIsCenterIndicateOn);
  EXPECT_EQ(s->SoundGroupNumberToSkipSilent, -1);
  EXPECT_EQ(s->hero_name, "");
  // GlobalString slots start with no value, which is different from an empty text. GlobalFlag
  // reaches at least index 9999.
  EXPECT_FALSE(s->GlobalString[0].has_value());
  EXPECT_EQ(s->GlobalFlag[9999], 0);
  EXPECT_EQ(s->normal_cursor, nullptr);
}

// KeyListSet2 stores both codes and a count of 2 even when one code is 0, while KeyListContains
// ignores code 0. KeyListSet1 sets the count to 1 and zeroes slot 1, so the 65 left over from
// before is gone. KeyListIsDown asks the predicate about each stored code; an empty predicate
// gives false.
TEST(KeyList, SetContainsIsDown) {
  KeyList list;
  KeyListSet2(list, 0, 65);
  EXPECT_EQ(list.count, 2);
  EXPECT_FALSE(KeyListContains(list, 0));  // a code of 0 is skipped
  EXPECT_TRUE(KeyListContains(list, 65));
  KeyListSet1(list, 13);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.codes[1], 0u);
  EXPECT_FALSE(KeyListContains(list, 65));
  EXPECT_TRUE(KeyListIsDown(list, [](uint32_t code) { return code == 13; }));
  EXPECT_FALSE(KeyListIsDown(list, [](uint32_t code) { return code == 0 || code == 65; }));
  EXPECT_FALSE(KeyListIsDown(list, {}));
}

TEST(ConfigLoad, LinesAndTheirEffects) {
  // Each text is a whole ini file. A key matches only when it is spelled exactly, with the same
  // letters and case, so "windowsize", "HistoryRowsMargin x" and
  // "DebugMode_SaveDataWithoutScriptData" change nothing, and neither does a line with no key
  // before '='. Spaces, tabs, commas and runs of them all separate values; a // starts a comment;
  // CR and LF end a line.
  struct Case {
    // Numbers are read as far as they go: 0x10 is 16, 010 is 8, -0x10 is -16, 12abc is 12, and 0x
    // or abc give 0. A value stops at a second '=', so 7=8 gives 7. Out-of-range values clamp to
    // INT_MAX or INT_MIN, so 0xFFFFFFFF gives INT_MAX. Any nonzero value turns on a flag such as
    // FileWriteFalseContinue, and SaveDataIntoSelectPointData is read into
    // SelectPointSaveDataEnable.
    std::string text;
    std::function<void(const AppState&)> check;
  } cases[] = {
      {"WindowSize=800,600 // wide",
       [](const AppState& s) {
         // The pair sets both the game size and the window size. WindowSize needs two values: a
         // single 800, a 0, a -1 or 100000 leaves 640 by 480 in place.
         EXPECT_EQ(s.game_width, 800);
         EXPECT_EQ(s.game_height, 600);
         EXPECT_EQ(s.window_width, 800);
         EXPECT_EQ(s.window_height, 600);
       }},
      {"WindowSize=800", [](const AppState& s) { EXPECT_EQ(s.game_width, 640); }},
      {"WindowSize=0 0", [](const AppState& s) { EXPECT_EQ(s.window_width, 640); }},
      {"WindowSize=800 -1", [](const AppState& s) { EXPECT_EQ(s.game_height, 480); }},
      {"WindowSize=100000 600", [](const AppState& s) { EXPECT_EQ(s.game_width, 640); }},
      {"windowsize=800 600", [](const AppState& s) { EXPECT_EQ(s.game_width, 640); }},
      {"\tWindowSize\t=\t1024 ,, 768\r\n", [](const AppState& s) { EXPECT_EQ(s.game_height, 768); }},
      {"SkipScrollSpeed=0", [](const AppState& s) { EXPECT_EQ(s.SkipScrollSpeed, 1); }},
      {"SkipScrollSpeed=4", [](const AppState& s) { EXPECT_EQ(s.SkipScrollSpeed, 4); }},
      {"SaveDataIntoHistoryData=", [](const AppState& s) { EXPECT_FALSE(s.SaveDataIntoHistoryData); }},
      {"SaveDataIntoHistoryData", [](const AppState& s) { EXPECT_FALSE(s.SaveDataIntoHistoryData); }},
      {"SaveDataIntoHistoryData extra", [](const AppState& s) { EXPECT_TRUE(s.SaveDataIntoHistoryData); }},
      {"HistoryRowsMargin x=5", [](const AppState& s) { EXPECT_EQ(s.HistoryRowsMargin, 30); }},
      {"=5", [](const AppState& s) { EXPECT_EQ(s.HistoryRowsMargin, 30); }},
      {"HistoryRowsMargin=0x10", [](const AppState& s) { EXPECT_EQ(s.HistoryRowsMargin, 16); }},
      {"HistoryRowsMargin=010", [](const AppState& s) { EXPECT_EQ(s.HistoryRowsMargin, 8); }},
      {"HistoryRowsMargin=-0x10", [](const AppState& s) { EXPECT_EQ(s.HistoryRowsMargin, -16); }},
      {"HistoryRowsMargin=12abc", [](const AppState& s) { EXPECT_EQ(s.HistoryRowsMargin, 12); }},
      {"HistoryRowsMargin=0x", [](const AppState& s) { EXPECT_EQ(s.HistoryRowsMargin, 0); }},
      {"HistoryRowsMargin=99999999999", [](const AppState& s) { EXPECT_EQ(s.HistoryRowsMargin, INT_MAX); }},
      {"HistoryRowsMargin=-2147483649", [](const AppState& s) { EXPECT_EQ(s.HistoryRowsMargin, INT_MIN); }},
      {"HistoryRowsMargin=0xFFFFFFFF", [](const AppState& s) { EXPECT_EQ(s.HistoryRowsMargin, INT_MAX); }},
      {"HistoryRowsMargin=abc", [](const AppState& s) { EXPECT_EQ(s.HistoryRowsMargin, 0); }},
      {"HistoryRowsMargin=7=8", [](const AppState& s) { EXPECT_EQ(s.HistoryRowsMargin, 7); }},
      {"// HistoryRowsMargin=7\nHistoryLineMargin=3//x",
       [](const AppState& s) {
         // The whole first line is a comment, so HistoryRowsMargin keeps 30. A // right after a
         // value also ends that value.
         EXPECT_EQ(s.HistoryRowsMargin, 30);
         EXPECT_EQ(s.HistoryLineMargin, 3);
       }},
      {"SaveDataWithoutGraphicLayer=10 11\r\nFontShadowThickSize=5\r\nSaveDataWithoutGraphicLayer=12",
       [](const AppState& s) {
         // List keys append rather than replace: 10 and 11 come first, then 12, and the key on the
         // line between them does not interrupt the list.
         EXPECT_EQ(s.SaveDataWithoutGraphicLayer, (std::vector<int32_t>{10, 11, 12}));
         EXPECT_EQ(s.FontShadowThickSize, 5);
       }},
      {"SpriteWithoutGraphicAttribute=1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20",
       [](const AppState& s) {
         // A list keeps at most 16 entries; the values 17 to 20 are dropped without a box.
         ASSERT_EQ(s.SpriteWithoutGraphicAttribute.size(), 16u);
         EXPECT_EQ(s.SpriteWithoutGraphicAttribute.back(), 16);
       }},
      {"SaveDataWithoutGraphicTransmittance=3\nSaveDataWithoutGraphicFile=4,5\nSaveDataWithoutGraphicFile=",
       [](const AppState& s) {
         // An empty SaveDataWithoutGraphicFile= line adds nothing and leaves the 4,5 from the line
         // before.
         EXPECT_EQ(s.SaveDataWithoutGraphicTransmittance, (std::vector<int32_t>{3}));
         EXPECT_EQ(s.SaveDataWithoutGraphicFile, (std::vector<int32_t>{4, 5}));
       }},
      {"SaveDataIntoSelectPointData=1", [](const AppState& s) { EXPECT_TRUE(s.SelectPointSaveDataEnable); }},
      {"SelectPointSaveDataEnable=1\nSaveDataIntoSelectPointData=",
       [](const AppState& s) { EXPECT_FALSE(s.SelectPointSaveDataEnable); }},
      {"FileWriteFalseContinue=2", [](const AppState& s) { EXPECT_TRUE(s.FileWriteFalseContinue); }},
      {"TransitionWaitType=2\nSaveDataIndexCommentStartLength=12\nHistoryLineMargin=4\n"
       "HistorySoundIconPositionType=3\nHistoryFontEffectSet=1\nFontBorderThickSize=0\n"
       "SoundGroupNumberToSkipSilent=5",
       [](const AppState& s) {
         // These integer keys are stored as given, including 0 for FontBorderThickSize and
         // positive values over defaults of -1.
         EXPECT_EQ(s.TransitionWaitType, 2);
         EXPECT_EQ(s.SaveDataIndexCommentStartLength, 12);
         EXPECT_EQ(s.HistoryLineMargin, 4);
         EXPECT_EQ(s.HistorySoundIconPositionType, 3);
         EXPECT_EQ(s.HistoryFontEffectSet, 1);
         EXPECT_EQ(s.FontBorderThickSize, 0);
         EXPECT_EQ(s.SoundGroupNumberToSkipSilent, 5);
       }},
      {"HistorySoundIconPositionSet=3\n", [](const AppState& s) {
         // Given only one value, the pair key stays {0, 0}; the next case shows that a negative
         // second value is accepted.
         EXPECT_EQ(s.HistorySoundIconPositionSet, (std::array<int32_t, 2>{0, 0}));
       }},
      {"HistorySoundIconPositionSet=3,-4\n", [](const AppState& s) {
         EXPECT_EQ(s.HistorySoundIconPositionSet, (std::array<int32_t, 2>{3, -4}));
       }},
      {"HistoryStringVisibleCompleteOnly=1\nPopmenuDisableHistoryMode=1\nPopmenuDisableViewMode=1\n"
       "SkipDrawSmooth=1\nSelectIDAutoSet=1\nSaveDataIntoKeyWaitIconNumber=1\nSaveDataIntoMouseCursor=1\n"
       "SaveDataWithoutScriptData=1\nModeExclusive=1\nSelectIsCenterIndicateOn=0\nWindowSizeVariable=1",
       [](const AppState& s) {
         // Each of these flags turns on with 1, while SelectIsCenterIndicateOn=0 clears a default
         // that was on.
         EXPECT_TRUE(s.HistoryStringVisibleCompleteOnly && s.PopmenuDisableHistoryMode && s.PopmenuDisableViewMode &&
                     s.SkipDrawSmooth && s.SelectIDAutoSet && s.SaveDataIntoKeyWaitIconNumber &&
                     s.SaveDataIntoMouseCursor && s.SaveDataWithoutScriptData && s.ModeExclusive &&
                     s.WindowSizeVariable);
         EXPECT_FALSE(s.SelectIsCenterIndicateOn);
       }},
      {"ModeExclusive=1\nModeExclusive=\nSelectIsCenterIndicateOn\nPopmenuDisableViewMode=1\nPopmenuDisableViewMode",
       [](const AppState& s) {
         EXPECT_TRUE(s.ModeExclusive);             // no value: unchanged
         EXPECT_TRUE(s.SelectIsCenterIndicateOn);  // no value: unchanged
         EXPECT_FALSE(s.PopmenuDisableViewMode);   // no value: off
       }},
      {"DebugMode_SaveDataWithoutScriptData=1", [](const AppState& s) { EXPECT_FALSE(s.SaveDataWithoutScriptData); }},
      {"LineHeadManageCharacter=\x81\x75\x81\x76 // brackets",
       [](const AppState& s) { EXPECT_EQ(s.line_head_characters, "\x81\x75\x81\x76"); }},
      {"NomalCursor=arrow.cur", [](const AppState& s) {
         // Without a loader, only the configured name is kept. normal_cursor_file is filled only
         // for a cursor that loaded, as the loader test shows.
         EXPECT_EQ(s.configured_normal_cursor_file, "arrow.cur");
         EXPECT_EQ(s.normal_cursor, nullptr);  // no loader
         EXPECT_EQ(s.normal_cursor_file, "");
       }},
      // A line cut at 1023 bytes loses its later values; the next line still counts.
      {"SpriteWithoutGraphicAttribute=1" + std::string(1000, ' ') + "2 3\nHistoryLineMargin=6",
       [](const AppState& s) {
         // "SpriteWithoutGraphicAttribute=" is 30 bytes, so with "1" and 1000 spaces the text
         // reaches 1031 bytes, and the cut at 1023 falls among the spaces, before "2 3".
         EXPECT_EQ(s.SpriteWithoutGraphicAttribute, (std::vector<int32_t>{1}));
         EXPECT_EQ(s.HistoryLineMargin, 6);
       }},
      {"HistoryLineMargin=6" + std::string(1, '\0') + "\nHistoryRowsMargin=1",
       [](const AppState& s) {
         // The zero byte is added as a one-byte std::string because a "\0" inside the literal
         // would end the literal's text there.
         EXPECT_EQ(s.HistoryLineMargin, 6);
         EXPECT_EQ(s.HistoryRowsMargin, 30);  // the text ends at its zero byte
       }},
      // A double-byte character whose trail byte is a backslash, then a comment.
      {"LineHeadManageCharacter=\x95\x5C//x", [](const AppState& s) {
         // The trail byte 0x5C stays part of the character, and the // after it still starts a
         // comment.
         EXPECT_EQ(s.line_head_characters, "\x95\x5C");
       }},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE prints the ini text when a check fails, so a failing case can be named.
    SCOPED_TRACE(c.text);
    // The capture is made before the load so that any box raised while reading counts, and the
    // zero count below shows that none of these lines is treated as an error.
    BoxCapture boxes;
    auto s = LoadIni(c.text);
    c.check(*s);
    EXPECT_EQ(boxes.Count(), 0u);
  }
}

// The two log flags live outside AppState, so the bare key in the second load has to clear both
// values left by the first.
TEST(ConfigLoad, SoundVolumeTypeSetsBothLogFlags) {
  LoadIni("SoundVolumeType=1");
  EXPECT_TRUE(SoundVolumeLogFlag);
  EXPECT_TRUE(MovieVolumeLogFlag);
  LoadIni("SoundVolumeType");
  EXPECT_FALSE(SoundVolumeLogFlag);
  EXPECT_FALSE(MovieVolumeLogFlag);
}

TEST(ConfigLoad, CursorsAreLoadedThroughTheLoader) {
  std::vector<std::string> asked;
  // Static ints give the fake loader handles with fixed addresses to compare against.
  static int normal_handle, select_handle;
  auto loader = [&](const std::string& name) -> CursorHandle {
    asked.push_back(name);
    if (name == "normal.cur") return &normal_handle;
    if (name == "select.ani") return &select_handle;
    return nullptr;
  };
  auto s = LoadIni("NomalCursor=normal.cur\nSelectCursor=select.ani\n", loader);
  // The loader is called once per cursor key, in file order, with the value exactly as written.
  EXPECT_EQ(asked, (std::vector<std::string>{"normal.cur", "select.ani"}));
  EXPECT_EQ(s->normal_cursor, &normal_handle);
  EXPECT_EQ(s->normal_cursor_file, "normal.cur");
  EXPECT_EQ(s->select_cursor, &select_handle);
  EXPECT_EQ(s->configured_select_cursor_file, "select.ani");
  s = LoadIni("NomalCursor=broken.cur\n", loader);
  EXPECT_EQ(s->normal_cursor, nullptr);  // stays the system arrow
  EXPECT_EQ(s->normal_cursor_file, "");
  EXPECT_EQ(s->configured_normal_cursor_file, "broken.cur");
  // A 300-byte name is cut to kMaxPathLength - 1 bytes in the configured field.
  s = LoadIni("NomalCursor=" + std::string(300, 'c') + "\n", loader);
  EXPECT_EQ(s->configured_normal_cursor_file.size(), kMaxPathLength - 1);
}

TEST(ConfigLoad, SaveDataDirectory) {
  // Adding 2 skips the first two characters of the format; the expected question is the folder
  // name followed by this remainder.
  const std::string question_tail = kSaveDirectoryMissingFormat + 2;
  {
    ScratchDir dir;
    // The queued OK answers the question; the folder is then created and a backslash is added to
    // the setting.
    BoxCapture boxes({win::IDOK});
    dir.Write("default.ini", "SaveDataDirectory=save\r\n");
    auto s = FreshState();
    ASSERT_TRUE(ConfigLoad(*s));
    EXPECT_EQ(s->SaveDataDirectory, "save\\");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, kConfirmCaption);
    EXPECT_EQ(boxes.Boxes()[0].text, "save\\" + question_tail);
    EXPECT_EQ(boxes.Boxes()[0].type, win::MB_OKCANCEL | win::MB_ICONINFORMATION);
    EXPECT_TRUE(fs::is_directory(dir.path() / "save"));
  }
  {
    ScratchDir dir;
    // Cancel keeps the setting, backslash included, but creates no folder.
    BoxCapture boxes({win::IDCANCEL});
    dir.Write("default.ini", "SaveDataDirectory=a\\b\\");
    auto s = FreshState();
    ASSERT_TRUE(ConfigLoad(*s));
    EXPECT_EQ(s->SaveDataDirectory, "a\\b\\");  // kept in force
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_FALSE(fs::exists(dir.path() / "a"));
  }
  {
    ScratchDir dir;
    // blocker is a file, so blocker\sub cannot be made. An error box follows the question, and the
    // setting still holds the path.
    BoxCapture boxes({win::IDOK});
    dir.Write("blocker", "a file");
    dir.Write("default.ini", "SaveDataDirectory=blocker\\sub");
    auto s = FreshState();
    ASSERT_TRUE(ConfigLoad(*s));
    EXPECT_EQ(s->SaveDataDirectory, "blocker\\sub\\");
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].caption, "Error");
    EXPECT_EQ(boxes.Boxes()[1].text, "Directory Create Error [blocker\\sub\\]");
    EXPECT_EQ(boxes.Boxes()[1].type, win::MB_OK | win::MB_ICONERROR);
  }
  {
    // An existing folder: no question. 表 ends in a trail byte 0x5C, which is
    // not a final backslash.
    ScratchDir dir;
    // No answers are queued, so any box here would find none.
    BoxCapture boxes;
    fs::create_directory(dir.path() / "表");
    dir.Write("default.ini", "SaveDataDirectory=\x95\x5C");
    auto s = FreshState();
    ASSERT_TRUE(ConfigLoad(*s));
    EXPECT_EQ(s->SaveDataDirectory, "\x95\x5C\\");
    EXPECT_EQ(boxes.Count(), 0u);
  }
  {
    // A folder name too long for the 260-byte field is cut so that it keeps
    // its backslash within the field.
    ScratchDir dir;
    // 300 'd's become 258 of them plus a backslash, 259 bytes in all, one under the 260-byte
    // field. Cancel keeps anything from being created.
    BoxCapture boxes({win::IDCANCEL});
    dir.Write("default.ini", "SaveDataDirectory=" + std::string(300, 'd'));
    auto s = FreshState();
    ASSERT_TRUE(ConfigLoad(*s));
    EXPECT_EQ(s->SaveDataDirectory, std::string(258, 'd') + "\\");
    EXPECT_LT(s->SaveDataDirectory.size(), kMaxPathLength);
  }
}

TEST(ConfigLoad, MissingFileOrFromAnArchive) {
  ScratchDir dir;
  ArchiveResetForTests();
  auto s = FreshState();
  // A missing ini leaves the defaults as they were.
  EXPECT_FALSE(ConfigLoad(*s));
  EXPECT_EQ(s->game_width, 640);

  dir.Write("default.ini", "HistoryRowsMargin=1");
  // The archive stores the entry as DEFAULT.INI, and its value 2 is taken over the loose file's 1.
  dir.Write("data02.zvc", BuildZvc({{"DEFAULT.INI", "HistoryRowsMargin=2"}}).bytes);
  // The reset before the load makes the archive written just above visible; the reset after it
  // keeps it out of later tests.
  ArchiveResetForTests();
  EXPECT_TRUE(ConfigLoad(*s));
  EXPECT_EQ(s->HistoryRowsMargin, 2);
  ArchiveResetForTests();
}

}  // namespace
