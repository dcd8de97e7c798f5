// Going back to the title: the scene's sounds fade out and are gone before
// the title's script starts, heard through the headless device's mixdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_buffer.h"
#include "audio/sound_fixtures.h"
#include "audio/sound_manager.h"
#include "base/app_state.h"
#include "game/game_commands.h"
#include "game/sound_commands.h"
#include "platform/audio_device.h"
#include "script_runner.h"

using namespace sound_test;

namespace {

// The buffers the headless device has made, in order.
std::vector<AudioBufferHandle> CreatedBuffers() {
  std::vector<AudioBufferHandle> created;
  for (const std::string& line : AudioHeadlessCallLog())
    if (line.find(" create ") != std::string::npos) created.push_back(AudioBufferHandle(std::stoul(line)));
  return created;
}

// The return to the title is asked for once the device has mixed the last
// sound made, so that both sounds are heard together before the fade
// however late a loaded machine starts the mixing (at most 10 s).
constexpr int kHeardPolls = 10000;
std::optional<ScriptValue> RequestTitle(classScriptEngine&, int32_t, const ScriptArg*) {
  for (int i = 0; i < kHeardPolls; ++i) {
    const std::vector<AudioBufferHandle> created = CreatedBuffers();
    uint32_t play = 0, write = 0;
    if (!created.empty() && AudioBufferGetCurrentPosition(created.back(), &play, &write) && play > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  theAppState.reset_request.store(true);
  return std::nullopt;
}

int32_t Peak(const std::vector<int16_t>& mix, size_t from, size_t to) {
  int32_t peak = 0;
  for (size_t i = from; i < to && i < mix.size(); ++i) peak = std::max(peak, std::abs(int32_t(mix[i])));
  return peak;
}

constexpr size_t kSamplesPerMs = 44100 * 2 / 1000;

}  // namespace

// Real time: the update thread runs the fades while the engine waits.
TEST(SoundTitleReturn, EverySoundFadesOutAndIsDeleted) {
  GameCommandsRegister();
  ASSERT_TRUE(SoundSystemStart());
  {
    ScriptRunner run;
    run.AddFile("music.wav", ConstantWave(44100 * 5, 8000));
    run.AddFile("voice.wav", ConstantWave(44100 * 5, 4000));
    ScopedCommand title("DebugModeCheck", RequestTitle);
    AudioHeadlessClearCallLog();
    AudioHeadlessSetMixdown(true);
    ASSERT_TRUE(run.RunText(
        "SoundPlayLoop(1, \"music.wav\")\n"
        "SoundPlay(2, \"voice.wav\")\n"
        "DebugModeCheck()\n"
        "Flag[1] = 1\n"));
    const std::vector<int16_t> mix = AudioHeadlessTakeMixdown();
    AudioHeadlessSetMixdown(false);
    EXPECT_EQ(run.Flag(1), 0);  // the scene's script ended at the request

    EXPECT_TRUE(MainScriptEngine.sound_manager.slots.empty());
    ASSERT_GE(mix.size(), 700 * kSamplesPerMs);
    EXPECT_EQ(Peak(mix, 0, mix.size()), 12000);  // both sounds were heard together
    EXPECT_EQ(Peak(mix, mix.size() - 50 * kSamplesPerMs, mix.size()), 0);  // silent before the title

    // Every buffer the scene made was released.
    std::set<std::string> created, released;
    for (const std::string& line : AudioHeadlessCallLog()) {
      const std::string handle = line.substr(0, line.find(' '));
      if (line.find(" create ") != std::string::npos) created.insert(handle);
      if (line.ends_with(" release")) released.insert(handle);
    }
    EXPECT_EQ(created.size(), 2u);
    EXPECT_EQ(created, released);
    theAppState.reset_request.store(false);
  }
  SoundSystemStop();
}
