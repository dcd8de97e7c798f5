// The desktop's file chooser is asked for a save path with the title and
// the proposed path as single arguments (never through a shell).
#include <gtest/gtest.h>

#include "platform/desktop_dialog.h"

namespace {

TEST(DesktopDialog, ChoosersGetTheTitleAndProposalAsArguments) {
  const std::string title = "Save; rm -rf ~", path = "/home/p/my file.png";
  EXPECT_EQ(DesktopSaveDialogArguments("zenity", title, path),
            (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                      "--title=" + title, "--filename=" + path}));
  EXPECT_EQ(DesktopSaveDialogArguments("kdialog", title, path),
            (std::vector<std::string>{"kdialog", "--title", title, "--getsavefilename", path}));
  EXPECT_TRUE(DesktopSaveDialogArguments("sh", title, path).empty());
}

}  // namespace
