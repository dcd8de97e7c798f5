#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "scratch_dir.h"

TEST(MessageBox, GoOnDefaults) {
  struct Case {
    uint32_t type;
    int answer;
  } cases[] = {
      {win::MB_OK, win::IDOK},           {win::MB_OKCANCEL, win::IDOK},       {win::MB_YESNO, win::IDYES},
      {win::MB_YESNOCANCEL, win::IDYES}, {win::MB_ABORTRETRYIGNORE, win::IDIGNORE}, {win::MB_RETRYCANCEL, win::IDCANCEL},
  };
  for (const Case& c : cases) {
    BoxCapture capture;
    EXPECT_EQ(ShowMessageBox("c", "t", c.type | win::MB_ICONERROR), c.answer) << c.type;
  }
}

TEST(MessageBox, CaptureRecordsAndAnswersInOrder) {
  BoxCapture capture({win::IDRETRY, win::IDOK /* does not fit Yes/No: skipped */, win::IDNO});
  EXPECT_EQ(ShowMessageBox("File Access Error", "filename:a\n", win::MB_ABORTRETRYIGNORE), win::IDRETRY);
  EXPECT_EQ(ShowMessageBox("Q", "sure?", win::MB_YESNO), win::IDNO);
  EXPECT_EQ(ShowMessageBox("Q", "again", win::MB_YESNO), win::IDYES);
  auto boxes = capture.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "File Access Error");
  EXPECT_EQ(boxes[0].text, "filename:a\n");
  EXPECT_EQ(boxes[0].type, win::MB_ABORTRETRYIGNORE);
  EXPECT_EQ(boxes[2].answer, win::IDYES);
}

TEST(MessageBox, HeadlessLogAndAnswersFromEnvironment) {
  ScratchDir dir;
  std::string log = (dir.path() / "boxes.log").string();
  setenv("ZUVORUN_BOX_LOG", log.c_str(), 1);
  setenv("ZUVORUN_BOX_ANSWERS", "retry, Cancel", 1);
  // "２重起動 Error" / "同一アプリケーションが既に起動されています" in Shift-JIS.
  EXPECT_EQ(ShowMessageBox("\x82\x51\x8F\x64\x8B\x4E\x93\xAE Error", "line1\nline2", win::MB_RETRYCANCEL), win::IDRETRY);
  EXPECT_EQ(ShowMessageBox("c", "t", win::MB_RETRYCANCEL), win::IDCANCEL);
  EXPECT_EQ(ShowMessageBox("c", "t", win::MB_OKCANCEL), win::IDOK);  // answers used up: the default
  unsetenv("ZUVORUN_BOX_LOG");
  unsetenv("ZUVORUN_BOX_ANSWERS");
  // Without them a box gets its default and is logged nowhere; the answers
  // read are forgotten, so the same list set again is answered from its start.
  EXPECT_EQ(ShowMessageBox("c", "t", win::MB_YESNO), win::IDYES);
  EXPECT_EQ(dir.Read("boxes.log"),
            "２重起動 Error\tline1\\nline2\tRetry/Cancel\tRetry\n"
            "c\tt\tRetry/Cancel\tCancel\n"
            "c\tt\tOK/Cancel\tOK\n");
}
