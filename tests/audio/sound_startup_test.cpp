// The program without a sound device: a box at start-up when the device
// fails, none when sound is off by choice; the game runs silent to its end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/sound_buffer.h"
#include "base/texts.h"
#include "platform/sjis.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

bool RunProgram(const ScratchDir& dir, const std::string& env) {
  fs::path exe = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "zuvorun";
  EXPECT_TRUE(fs::exists(exe)) << exe;
  std::string command = "cd '" + dir.path().string() + "' && env ZUVORUN_VIDEO=headless ZUVORUN_BOX_LOG='" +
                        (dir.path() / "boxes.log").string() + "' " + env + " timeout 60 '" + exe.string() +
                        "' >out.log 2>&1";
  return std::system(command.c_str()) == 0;
}

// A device that fails to open is told in a box; sound switched off on
// purpose (ZUVORUN_AUDIO=none) is no failure and shows none. Either way the
// game runs silent to its end.
TEST(SoundStartup, AFailingDeviceShowsTheBoxAndSoundOffIsNoFailure) {
  EXPECT_EQ(SjisToUtf8(kSoundOffText),
            "DirectSound\xE3\x81\x8C\xE4\xBD\xBF\xE7\x94\xA8\xE5\x87\xBA\xE6\x9D\xA5\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"
            "\xE3\x81\xA7\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82\xE3\x82\xB5\xE3\x82\xA6\xE3\x83\xB3\xE3\x83\x89\xE3\x82"
            "\xAA\xE3\x83\x95\xE3\x81\xAB\xE3\x81\xA6\xE8\xB5\xB7\xE5\x8B\x95\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99");
  const std::string box = SjisToUtf8(kConfirmCaption) + "\t" + SjisToUtf8(kSoundOffText) + "\tOK\tOK\n";
  struct Case {
    const char* env;
    std::string boxes;
  } cases[] = {
      {"ZUVORUN_AUDIO=sdl SDL_AUDIODRIVER=zuvorun-no-such-driver", box},
      {"ZUVORUN_AUDIO=none", ""},
      {"", ""},  // the headless device
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    ScratchDir dir;
    dir.Write("start.zvs", "GlobalFlag[1] = 3\n");
    ASSERT_TRUE(RunProgram(dir, c.env)) << dir.Read("out.log");
    EXPECT_EQ(dir.Read("boxes.log"), c.boxes);
    EXPECT_TRUE(dir.Exists("System.dat"));
  }
}

}  // namespace
