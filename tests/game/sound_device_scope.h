// The headless sound device for one test, and the device calls a test reads
// back from its call log.
#pragma once
#include <string>
#include <vector>

#include "audio/sound_buffer.h"
#include "audio/sound_manager.h"
#include "game/sound_commands.h"
#include "platform/audio_device.h"

// Starts the device with an empty call log (the scene has registered the
// commands); stops it with the manager's slots cleared however the test ends.
class SoundDeviceOn {
 public:
  explicit SoundDeviceOn(classSoundManager& sounds) : sounds_(sounds) {
    DirectSoundStart();
    AudioHeadlessClearCallLog();
  }
  ~SoundDeviceOn() {
    sounds_.Clear();
    DirectSoundStop();
  }
  SoundDeviceOn(const SoundDeviceOn&) = delete;
  SoundDeviceOn& operator=(const SoundDeviceOn&) = delete;

 private:
  classSoundManager& sounds_;
};

// The calls that start and stop buffers ("play", "play loop", "stop"), in
// order, without their handles.
inline std::vector<std::string> PlayAndStopCalls() {
  std::vector<std::string> calls;
  for (const std::string& line : AudioHeadlessCallLog()) {
    const std::string call = line.substr(line.find(' ') + 1);
    if (call == "play loop" || call == "play" || call == "stop") calls.push_back(call);
  }
  return calls;
}
