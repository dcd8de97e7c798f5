// The screen-size dialog: the list it offers, what OK and Cancel give back,
// and its headless run driven by the input file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "base/app_state.h"
#include "scratch_dir.h"
#include "shell/screen_dialog.h"

namespace {

// Seven modes for three listed sizes: the first test expects 640×480, 800×600 and 1024×768 only,
// so the 15-bit 1280×720 mode never becomes an entry, and repeated depths or rates of a size share
// one entry.
std::vector<DisplayMode> Modes() {
  return {{640, 480, 8, 60},   {640, 480, 16, 60},  {640, 480, 32, 60}, {800, 600, 32, 60},
          {800, 600, 32, 75},  {1024, 768, 24, 60}, {1280, 720, 15, 60}};
}

}  // namespace

TEST(ScreenDialog, ListsEachSizeOnceInItsDepthsAndSelectsTheChosenOne) {
  DisplayModeDialog d;
  // 800×600 is entry 1 of the three, so it is selected; size mode 2 gives the choose radio and
  // draw mode 0 the DIB radio.
  DisplayModeDialogInit(d, Modes(), {2, 0, 800, 600});
  std::vector<std::string> texts = DisplayModeDialogEntries(d);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "640\x81~480");  // 640×480
  EXPECT_EQ(texts[2], "1024\x81~768");
  EXPECT_EQ(d.selected, 1);
  EXPECT_EQ(d.size_radio, IDC_SIZE_CHOOSE);
  EXPECT_EQ(d.draw_radio, IDC_DRAW_DIB);
  // Initialising the same dialog again resets it: 1920×1080 matches no entry, so nothing is
  // selected.
  DisplayModeDialogInit(d, Modes(), {1, 1, 1920, 1080});
  EXPECT_EQ(d.selected, -1);
  EXPECT_EQ(d.size_radio, IDC_SIZE_KEEP);
  EXPECT_EQ(d.draw_radio, IDC_DRAW_DIRECT3D);
}

TEST(ScreenDialog, PressesAndTheirResults) {
  struct Case {
    const char* what;
    DisplayModeDialogValues initial;
    std::vector<uint32_t> presses;
    int result;
    DisplayModeDialogValues want;  // the values given back on OK
  };
  const Case cases[] = {
      {"OK as opened", {0, 1, 800, 600}, {IDOK_BUTTON}, 1, {0, 1, 800, 600}},
      {"a size from the list", {0, 1, 800, 600}, {IDC_SIZE_CHOOSE, IDC_SIZE_LIST_FIRST + 2, IDC_DRAW_DIB, IDOK_BUTTON}, 1,
       {2, 0, 1024, 768}},
      {"nothing selected keeps the size", {0, 1, 1920, 1080}, {IDC_SIZE_CHOOSE, IDOK_BUTTON}, 1, {2, 1, 1920, 1080}},
      {"a press past the list is ignored", {0, 1, 800, 600}, {IDC_SIZE_LIST_FIRST + 3, IDOK_BUTTON}, 1, {0, 1, 800, 600}},
      {"cancel", {0, 1, 800, 600}, {IDC_SIZE_KEEP, IDCANCEL_BUTTON}, 2, {}},
  };
  for (const Case& c : cases) {
    DisplayModeDialog d;
    DisplayModeDialogInit(d, Modes(), c.initial);
    // The -9 sentinels show whether a press wrote the values; only OK should touch them.
    DisplayModeDialogValues out{-9, -9, -9, -9};
    int result = 0;
    // Presses stop at the first nonzero result (1 for OK, 2 for cancel); zero means the dialog
    // still waits.
    for (uint32_t p : c.presses)
      if ((result = DisplayModeDialogPress(d, p, &out)) != 0) break;
    EXPECT_EQ(result, c.result) << c.what;
    if (c.result != 1) {
      EXPECT_EQ(out.size_mode, -9) << c.what;
      continue;
    }
    EXPECT_EQ(out.size_mode, c.want.size_mode) << c.what;
    EXPECT_EQ(out.draw_mode, c.want.draw_mode) << c.what;
    EXPECT_EQ(out.screen_width, c.want.screen_width) << c.what;
    EXPECT_EQ(out.screen_height, c.want.screen_height) << c.what;
  }
}

TEST(ScreenDialog, HeadlessRunsTakeTheInputFileAndCopyBackOnlyOnOk) {
  ScratchDir dir;
  auto app = std::make_unique<AppState>();
  app->SetDefaults(nullptr);
  app->size_mode = 0;
  app->chosen_draw_mode = 1;
  app->chosen_screen_width = 640;
  app->chosen_screen_height = 480;
  // DisplayModeDialogRun reads its presses from the file named by ZUVORUN_INPUT, which is why each
  // run points the variable at a new file.
  ASSERT_TRUE(VideoInit(VideoBackendKind::kHeadless));
  dir.Write("cancel.txt", "menu 1012\nmenu 2\n");
  setenv("ZUVORUN_INPUT", (dir.path() / "cancel.txt").c_str(), 1);
  // Cancel returns 2 and copies nothing back, so size_mode stays 0 although the size radio was
  // pressed first.
  EXPECT_EQ(DisplayModeDialogRun(*app), 2);
  EXPECT_EQ(app->size_mode, 0);
  dir.Write("ok.txt", "menu 1012\nmenu 1022\n");  // used up: OK
  setenv("ZUVORUN_INPUT", (dir.path() / "ok.txt").c_str(), 1);
  EXPECT_EQ(DisplayModeDialogRun(*app), 1);
  EXPECT_EQ(app->size_mode, 1);
  EXPECT_EQ(app->chosen_draw_mode, 0);
  EXPECT_EQ(app->chosen_screen_width, 640);
  // Unset so that no later test in this process reads this scratch file.
  unsetenv("ZUVORUN_INPUT");
  VideoQuit();
}
