// The system commands run through scripts against the headless main window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_access.h"
#include "base/icons.h"
#include "base/texts.h"
#include "base/zvc_builder.h"
#include "game/system_commands.h"
#include "platform/clock.h"
#include "platform/open_url.h"
#include "platform/win_codes.h"
#include "shell/game_thread.h"
#include "shell/startup_texts.h"
#include "system_commands_scene.h"

namespace {

using Box = BoxRecord;

// Sizes must match before the fields are compared; on a mismatch the ASSERT ends only this helper,
// with a fatal failure recorded for the calling test. The index streamed after each field names
// the box that differs.
void ExpectBoxes(const std::vector<BoxRecord>& got, const std::vector<Box>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].caption, want[i].caption) << i;
    EXPECT_EQ(got[i].text, want[i].text) << i;
    EXPECT_EQ(got[i].type, want[i].type) << i;
    EXPECT_EQ(got[i].answer, want[i].answer) << i;
  }
}

using SystemCommands = SystemScene;

TEST_F(SystemCommands, ConfirmationSendsTheBoxOfItsKind) {
  constexpr uint32_t kIcon = win::MB_ICONEXCLAMATION;
  struct Case {
    const char* call;
    // Zero means the call is expected to show no box, so no answer is queued for it and no box is
    // expected.
    int answer;  // 0: no box
    Box box;
    int32_t result;
  } cases[] = {
      {"Confirmation(\"Go on?\")", win::IDOK, {kConfirmCaption, "Go on?", win::MB_OKCANCEL | kIcon, win::IDOK}, 1},
      {"Confirmation(\"Go on?\")", win::IDCANCEL, {kConfirmCaption, "Go on?", win::MB_OKCANCEL | kIcon, win::IDCANCEL}, 0},
      {"Confirmation(\"Cap\", \"Text\")", win::IDOK, {"Cap", "Text", win::MB_OKCANCEL | kIcon, win::IDOK}, 1},
      {"Confirmation(\"Cap\", \"Text\", 0)", win::IDCANCEL, {"Cap", "Text", win::MB_OKCANCEL | kIcon, win::IDCANCEL}, 0},
      {"Confirmation(\"Note\", \"Done.\", 1)", win::IDOK, {"Note", "Done.", win::MB_OK | kIcon, win::IDOK}, 1},
      {"Confirmation(\"Ask\", \"Sure?\", 2)", win::IDYES, {"Ask", "Sure?", win::MB_YESNO | kIcon, win::IDYES}, 1},
      {"Confirmation(\"Ask\", \"Sure?\", 2)", win::IDNO, {"Ask", "Sure?", win::MB_YESNO | kIcon, win::IDNO}, 0},
      {"Confirmation(\"Ask\", \"Sure?\", 3)", 0, {}, 0},
      {"Confirmation(\"Ask\", \"Sure?\", -1)", 0, {}, 0},
      {"Confirmation()", 0, {}, 0},
  };
  // All cases run in one script, so answers are used up in call order. A case that showed a box it
  // should not would take the next case's answer and shift every later result.
  std::string text;
  std::vector<Box> want;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each flag is set to 9 first. A result of 0 then proves that the command's value was stored,
    // not that the flag was left alone. For example, type 3 queues nothing and must still turn
    // flag 7 from 9 into 0.
    text += "Flag[" + std::to_string(i) + "] = 9\nFlag[" + std::to_string(i) + "] = " + cases[i].call + "\n";
    if (cases[i].answer) {
      run.QueueAnswer(cases[i].answer);
      want.push_back(cases[i].box);
    }
  }
  ASSERT_TRUE(run.RunText(text));
  // Streaming the script call labels a failing flag with the line that set it.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(run.Flag(int32_t(i)), cases[i].result) << cases[i].call;
  ExpectBoxes(run.Boxes(), want);
}

// Global so that the captureless hook lambda can count calls; it is zeroed at the start of the
// test.
int g_cursor_reloads = 0;

TEST_F(SystemCommands, CursorCommands) {
  g_cursor_reloads = 0;
  // The hook stands in for reloading cursor files and is set back to nullptr at the end of the
  // test.
  SystemCursorFilesLoad = [] { ++g_cursor_reloads; };
  theAppState.normal_cursor_file = "old.cur";
  theAppState.select_cursor_file = "old_select.cur";
  // CursorAutoHide() with no argument reads the delay back. CursorLoad(1) with no file empties the
  // select cursor file. Kind 2 has no effect, and kind 0 with a file replaces the normal cursor
  // file.
  ASSERT_TRUE(run.RunText("CursorHide()\nFlag[1] = CursorAutoHide(1500)\nFlag[2] = CursorAutoHide()\n"
                          "CursorLoad(1)\nCursorLoad(2, \"other.cur\")\nCursorLoad(0, \"hand.cur\")\n"));
  EXPECT_TRUE(theMainWindow.cursor_hidden);
  EXPECT_FALSE(HostWindowCursorShown());
  EXPECT_EQ(run.Flag(1), 1500);
  EXPECT_EQ(run.Flag(2), 1500);
  EXPECT_EQ(theAppState.cursor_hide_delay, 1500);
  EXPECT_EQ(theAppState.normal_cursor_file, "hand.cur");
  EXPECT_EQ(theAppState.select_cursor_file, "");
  EXPECT_EQ(g_cursor_reloads, 2);  // kinds 1 and 0; kind 2 changes nothing
  ASSERT_TRUE(run.RunText("CursorShow()\n"));
  EXPECT_FALSE(theMainWindow.cursor_hidden);
  EXPECT_TRUE(HostWindowCursorShown());
  SystemCursorFilesLoad = nullptr;
}

TEST_F(SystemCommands, ValuesAndTexts) {
  // A global that NowScriptStateGet reads; it is set back to 0 at the end of the test.
  NowScriptState = 1;
  theAppState.window_width = 800;
  theAppState.window_height = 600;
  // String[5] is set to "keep" before NumberToString() with no argument, so "keep" read back shows
  // that the call stored nothing. Flags 5 and 6 are preset to 9 so that a returned 0 is seen to be
  // stored.
  ASSERT_TRUE(run.RunText(
      "String[1] = NumberToString(0)\nString[2] = NumberToString(-45)\nString[3] = NumberToString(2147483647)\n"
      "String[4] = NumberToString(-2147483648)\nString[5] = \"keep\"\nString[5] = NumberToString()\n"
      "Flag[1] = DebugModeCheck()\nFlag[2] = NowScriptStateGet()\nFlag[3] = WindowSizeXGet()\n"
      "Flag[4] = WindowSizeYGet()\nFlag[5] = 9\nFlag[5] = SystemDataWrite()\nFlag[6] = 9\n"
      "Flag[6] = AlreadyDataWrite()\nIndex(\"Chapter \x82\xA0\")\n"));
  EXPECT_EQ(run.String(1), "0");
  EXPECT_EQ(run.String(2), "-45");
  EXPECT_EQ(run.String(3), "2147483647");
  EXPECT_EQ(run.String(4), "-2147483648");
  EXPECT_EQ(run.String(5), "keep");
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_EQ(run.Flag(2), 1);
  EXPECT_EQ(run.Flag(3), 800);
  EXPECT_EQ(run.Flag(4), 600);
  EXPECT_EQ(run.Flag(5), 0);
  EXPECT_EQ(run.Flag(6), 0);
  EXPECT_FALSE(run.dir().Exists("System.dat"));
  EXPECT_FALSE(run.dir().Exists("Already.dat"));
  // IndexText keeps the argument's bytes exactly as given. Index() with no argument empties the
  // optional.
  EXPECT_EQ(run.engine().IndexText, "Chapter \x82\xA0");
  ASSERT_TRUE(run.RunText("Index()\n"));
  EXPECT_FALSE(run.engine().IndexText.has_value());
  NowScriptState = 0;
}

TEST_F(SystemCommands, DateParts) {
  // The two snapshots bracket the script. Year, month, day and weekday must equal one of them.
  LocalTime before, after;
  ASSERT_TRUE(GetLocalDateTime(before));
  ASSERT_TRUE(run.RunText("Flag[1] = Year()\nFlag[2] = Month()\nFlag[3] = Day()\nFlag[4] = Hour()\n"
                          "Flag[5] = Minute()\nFlag[6] = Second()\nFlag[7] = Millisecond()\nFlag[8] = Week()\n"));
  ASSERT_TRUE(GetLocalDateTime(after));
  // If midnight passes while the script runs, the day matches only one snapshot, and that snapshot
  // is used for every field. Hour, minute, second and millisecond may move between the snapshots,
  // so they are only range-checked; second allows 60.
  const LocalTime* match = run.Flag(3) == before.day ? &before : &after;
  EXPECT_EQ(run.Flag(1), match->year);
  EXPECT_EQ(run.Flag(2), match->month);
  EXPECT_EQ(run.Flag(3), match->day);
  EXPECT_EQ(run.Flag(8), match->weekday);
  EXPECT_GE(run.Flag(2), 1);
  EXPECT_LE(run.Flag(2), 12);
  EXPECT_LE(run.Flag(4), 23);
  EXPECT_LE(run.Flag(5), 59);
  EXPECT_LE(run.Flag(6), 60);
  EXPECT_LE(run.Flag(7), 999);
  EXPECT_LE(run.Flag(8), 6);
}

TEST_F(SystemCommands, PlayTimeCountsWholeSeconds) {
  // The clock reads 10000 ms. The expectations below show Wait advancing it.
  VirtualClock clock(10000);
  theAppState.play_time = 70;
  // The session started 2500 ms ago on top of 70 saved seconds. PlayTime adds whole seconds: 70 +
  // 2500/1000 = 72.
  theAppState.play_time_start = 10000 - 2500;
  ASSERT_TRUE(run.RunText("Flag[1] = PlayTime()\nPlayTimeReset()\nFlag[2] = PlayTime()\nWait(1999)\n"
                          "Flag[3] = PlayTime()\nWait(1)\nFlag[4] = PlayTime()\n"));
  EXPECT_EQ(run.Flag(1), 72);
  EXPECT_EQ(run.Flag(2), 0);
  EXPECT_EQ(run.Flag(3), 1);
  EXPECT_EQ(run.Flag(4), 2);
  EXPECT_EQ(theAppState.play_time, 0);
  // The reset clears the saved seconds and restarts the session at the current clock value.
  EXPECT_EQ(theAppState.play_time_start, 10000u);
}

TEST_F(SystemCommands, WindowCaptionSizeAndPointer) {
  // "タイトル"
  const std::string title = "\x83\x5E\x83\x43\x83\x67\x83\x8B";
  // The main window is shown first, so that the caption and client size apply to a visible window.
  HostSendMessage(MSG_SHOW_MAIN_WINDOW, 1, 0);
  // WindowSizeSet(0, 384) and the single-argument WindowSizeSet(300) must leave 512 x 384. A
  // nonzero region mode turns auto_region on.
  ASSERT_TRUE(run.RunText("WindowNameSet(\"" + title + "\")\nWindowSizeSet(512, 384)\nWindowSizeSet(0, 384)\n"
                          "WindowSizeSet(300)\nWindowAutoRegionMode(5)\nWindowIconChange(219)\n"));
  EXPECT_EQ(HostWindowCaption(), title);
  EXPECT_EQ(theMainWindow.title, title);
  int w = 0, h = 0;
  HostWindowGetClientSize(&w, &h);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 384);
  EXPECT_TRUE(theMainWindow.auto_region);
  // The single-argument MousePointSet(99) must leave the pointer at 30, 40.
  ASSERT_TRUE(run.RunText("WindowAutoRegionMode(0)\nWindowSizeSet(640, 480)\nMousePointSet(30, 40)\n"
                          "MousePointSet(99)\nFlag[1] = MouseXPointGet()\nFlag[2] = MouseYPointGet()\n"));
  EXPECT_FALSE(theMainWindow.auto_region);
  EXPECT_EQ(run.Flag(1), 30);
  EXPECT_EQ(run.Flag(2), 40);
}

// The pointer is placed in game points, as it is read: in a window the
// player has made smaller or larger than the 640 x 480 game, a point set
// reads back as it was given. A window smaller than the game has no client
// point in some game pixels: those read back as the nearest point below,
// and the pointer stays inside the window.
TEST_F(SystemCommands, MousePointSetTakesGamePointsInAScaledWindow) {
  HostSendMessage(MSG_SHOW_MAIN_WINDOW, 1, 0);
  // Each case resizes the window and then sets and reads one point, so cases run in order through
  // one window.
  const struct {
    int width, height;  // the client area
    int x, y;           // the game point set
    int read_x, read_y;  // the game point read back
  } cases[] = {
      {400, 300, 100, 100, 100, 100}, {400, 300, 0, 0, 0, 0},       {400, 300, 639, 479, 638, 478},
      {400, 300, 1, 333, 1, 332},     {1280, 960, 100, 100, 100, 100}, {1280, 960, 639, 479, 639, 479},
      {1000, 480, 321, 7, 321, 7},    {640, 480, 30, 40, 30, 40},
  };
  // In the 400 x 300 window the table's values agree with rounding down both ways. Game x 639
  // gives client x 399 (639 × 400 / 640 = 399.4), and 399 reads back as 638 (399 × 640 / 400 =
  // 638.4).
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.x) + "," +
                 std::to_string(c.y));
    ASSERT_TRUE(run.RunText("WindowSizeSet(" + std::to_string(c.width) + ", " + std::to_string(c.height) +
                            ")\nMousePointSet(" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                            ")\nFlag[1] = MouseXPointGet()\nFlag[2] = MouseYPointGet()\n"));
    EXPECT_EQ(run.Flag(1), c.read_x);
    EXPECT_EQ(run.Flag(2), c.read_y);
    // The host cursor position is in client pixels and must lie inside the current client area.
    int cx = -1, cy = -1;
    HostGetCursorPos(&cx, &cy);
    EXPECT_LT(cx, c.width);
    EXPECT_LT(cy, c.height);
  }
}

TEST_F(SystemCommands, FileExtractWritesTheMember) {
  // The length argument keeps the NUL and 0xFF bytes, so the read-back proves the member is copied
  // byte for byte.
  const std::string payload("\x00\x01\x02zzz\xFF", 7);
  run.AddFile("data01.zvc", BuildZvc({{"se\\click.wav", payload}, {"bonus.txt", "extra"}}).bytes);
  run.dir().Write("old.bin", std::string("previous"));
  // One byte over kExtractPathMax must make the extract fail (flag 4).
  const std::string long_target(kExtractPathMax + 1, 'a');
  // Flag 6 overwrites an existing file. Flag 7 finds out.wav by an upper-case name. Flag 9 names a
  // folder and counts as absent. Flags 10 and 11 look inside the archive, where out.wav is not a
  // member.
  ASSERT_TRUE(run.RunText("Flag[1] = FileExtract(\"se\\click.wav\", \"out.wav\")\n"
                          "Flag[2] = FileExtract(\"se\\missing.wav\", \"none.wav\")\n"
                          "Flag[3] = FileExtractDialog(\"se\\click.wav\", \"dialog.wav\")\n"
                          "Flag[4] = FileExtract(\"se\\click.wav\", \"" + long_target + "\")\n"
                          "Flag[5] = FileExtract(\"se\\click.wav\", \"no_folder\\x.wav\")\n"
                          "Flag[6] = FileExtract(\"se\\click.wav\", \"old.bin\")\n"
                          "Flag[7] = FileExistCheck(\"OUT.WAV\")\nFlag[8] = FileExistCheck(\"none.wav\")\n"
                          "Flag[9] = FileExistCheck(\".\")\nFlag[10] = FileExistCheckFromZVC(\"se\\click.wav\")\n"
                          "Flag[11] = FileExistCheckFromZVC(\"out.wav\")\nFlag[12] = FileExtract(\"bonus.txt\")\n"));
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_EQ(run.dir().Read("out.wav"), payload);
  EXPECT_EQ(run.Flag(2), 0);
  EXPECT_FALSE(run.dir().Exists("none.wav"));
  // Headless there is no save dialog: it answers Cancel and nothing is written.
  EXPECT_EQ(run.Flag(3), 0);
  EXPECT_FALSE(run.dir().Exists("dialog.wav"));
  EXPECT_EQ(run.Flag(4), 0);
  EXPECT_EQ(run.Flag(5), 0);
  EXPECT_EQ(run.Flag(6), 1);
  EXPECT_EQ(run.dir().Read("old.bin"), payload);
  EXPECT_EQ(run.Flag(7), 1);
  EXPECT_EQ(run.Flag(8), 0);
  EXPECT_EQ(run.Flag(9), 0);
  EXPECT_EQ(run.Flag(10), 1);
  EXPECT_EQ(run.Flag(11), 0);
  EXPECT_EQ(run.Flag(12), 1);  // one argument: written under the member's name
  EXPECT_EQ(run.dir().Read("bonus.txt"), "extra");
  // Only the member missing from the archive shows a box. A long target, a missing folder and the
  // cancelled dialog fail without one.
  ExpectBoxes(run.Boxes(), {{"ComponentFile Access Error", "filename:se\\missing.wav\n",
                             win::MB_OK | win::MB_ICONWARNING, win::IDOK}});
}

// FileExistCheck takes the wildcards '*' and '?' in the file name (not in
// its folders), matching letters of either case and Japanese names whole.
TEST_F(SystemCommands, FileExistCheckTakesWildcards) {
  // These files sit in the game folder that the patterns below are matched against.
  run.dir().Write("savedata.001", std::string("x"));
  run.dir().Write("Save/Card_07.BMP", std::string("x"));
  run.dir().Write("readme", std::string("x"));
  run.dir().Write("folder.dir/inner.txt", std::string("x"));
  // "日記.txt" on disk in UTF-8; the script names it in Shift-JIS.
  run.dir().Write("\xE6\x97\xA5\xE8\xA8\x98.txt", std::string("x"));
  const struct {
    const char* pattern;
    int exists;
  } cases[] = {
      {"savedata.*", 1},
      {"SAVEDATA.00?", 1},
      {"savedata.0?", 0},         // '?' is exactly one character
      {"savedata.??\?\?", 0},
      {"*", 1},
      {"save\\card_*.bmp", 1},   // folder name resolved as any other name
      {"sav?\\card_07.bmp", 0},  // wildcards in a folder name match nothing
      {"readme.*", 1},            // ".*" also matches a name without an extension
      {"folder.*", 0},            // folders do not count
      {"*.dir", 0},
      {"?\x8B\x4C.txt", 1},       // one '?' for a double-byte character
      {"\x93\xFA*", 1},
      {"*.wav", 0},
  };
  // Each pattern is a separate script, so the one flag is rewritten each time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    ASSERT_TRUE(run.RunText(std::string("Flag[1] = FileExistCheck(\"") + c.pattern + "\")\n"));
    EXPECT_EQ(run.Flag(1), c.exists);
  }
  // A pattern that matches nothing returns 0 without a box.
  EXPECT_TRUE(run.Boxes().empty());
}

struct Launch {
  std::string target, folder;
};
// Points at the test's own vector only while RecordLaunch is installed as ExecuteLauncher.
std::vector<Launch>* g_launches = nullptr;
// What the recording launcher reports back, standing for whether the opener started.
bool g_launch_answer = true;

// Records the target and folder exactly as handed over and answers with g_launch_answer.
bool RecordLaunch(std::string_view target, std::string_view folder) {
  g_launches->push_back({std::string(target), std::string(folder)});
  return g_launch_answer;
}

TEST_F(SystemCommands, ExecuteHandsOneTargetToTheOpener) {
  std::vector<Launch> launches;
  g_launches = &launches;
  // Nothing is launched during the test. Every Execute reaches this recorder instead.
  ExecuteLauncher = RecordLaunch;
  run.dir().Write("manual.html", std::string("<p>"));
  run.dir().Write("Docs/Read Me;rm -rf.txt", std::string("x"));
  const std::string root = run.dir().path().string();
  // Of these six calls, only the three with a file found or a URL reach the launcher. A missing
  // file, an empty name and no argument return 0 without launching. MANUAL.HTML and "docs" resolve
  // to the names on disk, and the folder argument becomes the launch folder.
  ASSERT_TRUE(run.RunText("Flag[1] = Execute(\"missing.txt\")\n"
                          "Flag[2] = Execute(\"MANUAL.HTML\")\n"
                          "Flag[3] = Execute(\"Read Me;rm -rf.txt\", \"docs\")\n"
                          "Flag[4] = Execute(\"https://example.org/a b?x=$(id)\")\n"
                          "Flag[5] = Execute(\"\")\nFlag[6] = Execute()\n"));
  // A launcher that fails makes Execute return 0 even though the file exists. That call is the
  // fourth launch.
  g_launch_answer = false;
  ASSERT_TRUE(run.RunText("Flag[7] = Execute(\"manual.html\")\n"));
  g_launch_answer = true;
  // The real opener and the pointer are restored before any expectation is checked.
  ExecuteLauncher = OpenUrl;
  g_launches = nullptr;
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_EQ(run.Flag(2), 1);
  EXPECT_EQ(run.Flag(3), 1);
  EXPECT_EQ(run.Flag(4), 1);
  EXPECT_EQ(run.Flag(5), 0);
  EXPECT_EQ(run.Flag(6), 0);
  EXPECT_EQ(run.Flag(7), 0);
  ASSERT_EQ(launches.size(), 4u);
  EXPECT_EQ(launches[0].target, root + "/manual.html");
  EXPECT_EQ(launches[0].folder, "");
  EXPECT_EQ(launches[1].target, root + "/Docs/Read Me;rm -rf.txt");
  EXPECT_EQ(launches[1].folder, root + "/Docs");
  EXPECT_EQ(launches[2].target, "https://example.org/a b?x=$(id)");
  EXPECT_EQ(launches[3].target, root + "/manual.html");
}

TEST(OpenUrlArgumentsTest, TheTargetIsOneArgument) {
  struct Case {
    std::string target;
    std::vector<std::string> want;
  } cases[] = {
      {"https://example.org/?q=a b&c", {"xdg-open", "https://example.org/?q=a b&c"}},
      {"/games/a b/readme.txt", {"xdg-open", "/games/a b/readme.txt"}},
      {"x; rm -rf ~ `id` $(id) | cat", {"xdg-open", "x; rm -rf ~ `id` $(id) | cat"}},
      {"--help", {"xdg-open", "./--help"}},
      {"-", {"xdg-open", "./-"}},
      {"", {}},
      {std::string("a\0b", 3), {}},
  };
  // The opener is always the first argument and the target the second, unsplit, with shell
  // characters left as they are. A target that starts with '-' gets "./" so it cannot be read as
  // an option. An empty target, or one holding a NUL, gives an empty list.
  for (const Case& c : cases) EXPECT_EQ(OpenUrlArguments(c.target), c.want) << c.target;
}

// Nothing is started without a target or when the folder cannot be entered
// (the child gives up before it runs the opener).
TEST(OpenUrlTest, FailsWithoutStartingTheOpener) {
  // These cases return false before any opener could run.
  EXPECT_FALSE(OpenUrl("", ""));
  EXPECT_FALSE(OpenUrl("readme.txt", "/nonexistent-folder-for-the-opener-test"));
}

TEST_F(SystemCommands, ScriptExitWithAValueEndsEveryFrameAtOnce) {
  // ScriptExit(1) in the called file ends both it and its caller. RunText returns false, and
  // neither Flag line runs.
  run.AddText("sub.txt", "ScriptExit(1)\nFlag[2] = 1\n");
  EXPECT_FALSE(run.RunText("ScriptCall(\"sub.txt\")\nFlag[1] = 1\n"));
  EXPECT_TRUE(theAppState.quit_request.load());
  EXPECT_EQ(run.Flag(1), 0);
  EXPECT_EQ(run.Flag(2), 0);
  EXPECT_TRUE(run.Boxes().empty());
}

TEST_F(SystemCommands, ScriptExitWithoutAValueAsksFirst) {
  // The first box is answered Cancel, so ScriptExit(0) goes on to the next line. The second box is
  // answered OK, so ScriptExit() ends the run.
  run.QueueAnswer(win::IDCANCEL);
  ASSERT_TRUE(run.RunText("ScriptExit(0)\nFlag[1] = 1\n"));
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_FALSE(theAppState.quit_request.load());
  run.QueueAnswer(win::IDOK);
  EXPECT_FALSE(run.RunText("ScriptExit()\nFlag[2] = 1\n"));
  EXPECT_TRUE(theAppState.quit_request.load());
  EXPECT_EQ(run.Flag(2), 0);
  // Both forms show the same question, so two boxes are recorded in the order they were answered.
  ExpectBoxes(run.Boxes(), {{kConfirmCaption, kExitQuestionText, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION, win::IDCANCEL},
                            {kConfirmCaption, kExitQuestionText, win::MB_OKCANCEL | win::MB_ICONEXCLAMATION, win::IDOK}});
}

}  // namespace

namespace {

TEST_F(SystemCommands, TheWindowShowsTheProgramsIconAndWindowIconChangeSwitchesAmongItsIcons) {
  // Resources 219 and 220 must exist and differ, so that each step can tell which icon is shown.
  const HostCursorImage* program = IconResource(219);
  const HostCursorImage* night = IconResource(220);
  ASSERT_NE(program, nullptr);
  ASSERT_NE(night, nullptr);
  EXPECT_EQ(program->width, 32);
  EXPECT_NE(program->argb, night->argb);
  EXPECT_EQ(HostWindowIcon().argb, program->argb);  // from the window's creation
  struct Step {
    const char* call;
    const HostCursorImage* shown;
  } steps[] = {
      {"WindowIconChange(220)", night},
      {"WindowIconChange(5)", night},           // not carried: nothing changes
      {"WindowIconChange()", night},
      {"WindowIconChange(65755)", program},     // 0x10000 + 219: the low 16 bits
      {"WindowIconChange(-1)", program},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.call);
    ASSERT_TRUE(run.RunText(std::string(s.call) + "\n"));
    EXPECT_EQ(HostWindowIcon().argb, s.shown->argb);
  }
}

}  // namespace
