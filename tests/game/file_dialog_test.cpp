// FileExtractDialog as the player answers it: the save dialog asks where
// to write the game's file; headless, the input line `file PATH` answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/zvc_builder.h"
#include "game/file_dialog.h"
#include "game/system_commands.h"
#include "graphics/frame_sync.h"
#include "platform/glyph.h"
#include "text_scene.h"

namespace {

namespace fs = std::filesystem;

class FileDialog : public TextScene {
 protected:
  const std::string payload = std::string("\x00\x01zz\xFF", 5);

  void SetUp() override {
    TextScene::SetUp();
    run.AddFile("data01.zvc", BuildZvc({{"bonus\\wall.png", payload}}).bytes);
  }
  // Runs FileExtractDialog with the input lines; answers its result.
  int32_t Extract(const std::string& input) {
    StartUi(input);
    EXPECT_TRUE(run.RunText("Flag[1] = FileExtractDialog(\"bonus\\wall.png\", \"wall.png\")\n"));
    StopUi();
    return run.Flag(1);
  }
  std::string Dir() const { return run.dir().path().string(); }
};

TEST_F(FileDialog, TheChosenPathIsWrittenAndCancelWritesNothing) {
  fs::create_directories(run.dir().path() / "pictures");
  fs::create_directories(run.dir().path() / "taken" / "inside");
  run.dir().Write("taken/inside/kept.txt", std::string("kept"));
  run.dir().Write("pictures/old.png", std::string("old"));
  struct Case {
    std::string input;
    int32_t result;
    std::string written;  // relative to the scratch folder; empty: none
  } cases[] = {
      {"file " + Dir() + "/pictures/chosen.png\n", 1, "pictures/chosen.png"},
      {"file " + Dir() + "/pictures/\xE5\xA3\x81\xE7\xB4\x99.png\n", 1, "pictures/\xE5\xA3\x81\xE7\xB4\x99.png"},  // 壁紙
      {"file " + Dir() + "/pictures/old.png\n", 1, "pictures/old.png"},  // replaced whole
      {"click 10 10\n", 0, ""},                                           // another line: Cancel
      {"", 0, ""},                                                        // no answer: Cancel
      {"file " + Dir() + "/missing/x.png\n", 0, ""},                      // a folder that is not there
      {"file " + Dir() + "/taken\n", 0, ""},                              // a folder, not a file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Extract(c.input), c.result);
    if (!c.written.empty()) {
      EXPECT_EQ(run.dir().Read(c.written), payload);
    }
  }
  EXPECT_FALSE(run.dir().Exists("wall.png"));  // the proposal is only a proposal
  EXPECT_FALSE(run.dir().Exists("missing"));
  EXPECT_EQ(run.dir().Read("taken/inside/kept.txt"), "kept");  // what was there is not lost
}

TEST_F(FileDialog, AnAnswerLineWaitsForItsDialog) {
  // The `file` line is not used up by the click wait before the dialog.
  StartUi("click 10 10\nfile " + Dir() + "/after.png\n");
  ASSERT_TRUE(run.RunText("KeyWait()\nFlag[1] = FileExtractDialog(\"bonus\\wall.png\")\n"));
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_EQ(run.dir().Read("after.png"), payload);
}

// The dialog the engine draws where no desktop chooser is, as the window
// shows it, in the system's own Japanese face.
class DrawnFileDialog : public FileDialog {
 protected:
  GlyphRasteriserScope real{GlyphRasteriserCreateFreeType()};
  static constexpr uint32_t kPanel = 0x303030, kEdge = 0xC0C0C0, kFill = 0x101010;

  struct Shown {
    SurfaceRect panel;
    std::vector<uint32_t> pixels;  // the game screen, top row first
    int32_t width = 0;
    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
  };
  // The window's picture with the dialog open on the path.
  Shown Draw(const std::string& path) {
    std::unique_ptr<classWindow> dialog = SaveDialogWindowCreate(640, 480, "save", path);
    WindowSetChild(theMainWindow, dialog.get());
    EXPECT_TRUE(WindowRenderLocked(theMainWindow));
    Shown out;
    {
      CriticalSectionGuard lock(LayerLock);
      const classSurface& s = theMainWindow.present_surface;
      out.panel = dialog->ChildRect();
      out.width = s.width;
      for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) out.pixels.push_back(s.colourBits[(s.height - 1 - y) * s.width + x]);
    }
    WindowSetChild(theMainWindow, nullptr);
    return out;
  }
  // The rightmost button's border column and rows: the rightmost column left
  // of the panel's edge with a long upright run of the edge colour.
  static bool RightButton(const Shown& d, int32_t* x, int32_t* top, int32_t* bottom) {
    for (int32_t cx = d.panel.right - 2; cx > d.panel.left; --cx) {
      int32_t run = 0;
      for (int32_t y = d.panel.top + 1; y < d.panel.bottom - 1; ++y) {
        run = d.At(cx, y) == kEdge ? run + 1 : 0;
        if (run >= kLongRun) {
          *x = cx;
          *bottom = y;
          while (y + 1 < d.panel.bottom - 1 && d.At(cx, y + 1) == kEdge) *bottom = ++y;
          *top = *bottom - run;
          while (*top > d.panel.top && d.At(cx, *top) == kEdge) --(*top);
          ++*top;
          return true;
        }
      }
    }
    return false;
  }
  static constexpr int32_t kLongRun = 12;
};

TEST_F(DrawnFileDialog, ShowsTheUnderscoresOfAPathAndTheWholeCancelLabel) {
  StartUi("");
  // The underscore is a stroke one pixel high below the line: it shows,
  // where a blank of the same width shows nothing.
  const Shown underscore = Draw("/games/my_save.png"), blank = Draw("/games/my save.png");
  int32_t differ = 0;
  for (size_t i = 0; i < underscore.pixels.size(); ++i) differ += underscore.pixels[i] != blank.pixels[i];
  EXPECT_GE(differ, 4);

  // The Cancel label lies inside its button with room at either side: the
  // columns just inside the border hold only the button's fill, and the
  // panel's margin right of the button holds nothing.
  int32_t x = 0, top = 0, bottom = 0;
  ASSERT_TRUE(RightButton(underscore, &x, &top, &bottom));
  auto border = [&](int32_t cx) {
    for (int32_t y = top; y <= bottom; ++y)
      if (underscore.At(cx, y) != kEdge) return false;
    return true;
  };
  int32_t left = x - 1;
  while (left > underscore.panel.left && !border(left)) --left;
  int32_t ink = 0;
  for (int32_t y = top + 1; y < bottom; ++y) {
    EXPECT_EQ(underscore.At(left + 1, y), kFill) << "row " << y;
    EXPECT_EQ(underscore.At(x - 1, y), kFill) << "row " << y;
    for (int32_t cx = x + 1; cx < underscore.panel.right - 1; ++cx) EXPECT_EQ(underscore.At(cx, y), kPanel);
    for (int32_t cx = left + 1; cx < x; ++cx) ink += underscore.At(cx, y) != kFill;
  }
  EXPECT_GT(ink, 40);  // the label is there
}

}  // namespace
