// FileExtractDialog as the player answers it: the save dialog asks where
// to write the game's file; headless, the input line `file PATH` answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/zvc_builder.h"
#include "game/system_commands.h"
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

}  // namespace
