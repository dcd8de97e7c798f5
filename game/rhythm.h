// The rhythm mini-game (GamePart_PlayMusic): notes of five lanes come down
// the tracks while the music plays; the player presses the lane's key while a
// note is within 150 ms of its time. The command answers the number of hits.
// Runs on the game thread, on a private layer manager swapped in under
// LayerLock for the game's duration.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <memory>
#include <string_view>

#include "graphics/layer.h"

class classScriptEngine;

constexpr int kMiniGameLaneCount = 5;
constexpr uint32_t kMiniGameLaneNotes = 1000;  // notes past this are ignored
constexpr int32_t kMiniGameHitWindowMs = 150;

struct MiniGameLane {
  uint32_t count = 0;
  std::array<uint32_t, kMiniGameLaneNotes> times{};  // ms from the start, delay added
  std::array<uint8_t, kMiniGameLaneNotes> long_flags{};
  std::array<bool, kMiniGameLaneNotes> hit{};
};

struct MiniGameSettings {
  std::string file;
  int32_t back_type = 0;
  int32_t ms_per_pixel = 5;
  int32_t start_delay = 0;
  int32_t SuccessBorder = 0;
  std::string sound_file;
  std::string sound_name_graphic;
  std::array<uint8_t, kMiniGameLaneCount> looks{};
  int32_t music_total_time = 0;
  int32_t hits = 0;
  int32_t misses = 0;
  std::array<MiniGameLane, kMiniGameLaneCount> lanes;
};

// Reads the lines of a settings text (any bytes; lines of at most 1024
// characters, longer ones go on as the next line). Fills in the music total
// time when the text gives none: start delay + largest note time + 5000.
void MiniGameSettingsParse(std::string_view text, MiniGameSettings& s);
// Reads the settings file from the archives or the current folder. A file
// that cannot be read gives a game without notes or music (5000 ms).
bool MiniGameSettingsRead(const std::string& name, MiniGameSettings& s);

// The key read of the play loop: whether a key (VK_*) is down now.
// Defaults to HostKeyIsDown; tests drive the keys through it.
using MiniGameKeyReader = bool (*)(uint32_t vk);
extern MiniGameKeyReader MiniGameKeyIsDown;

// The per-lane state of the judgement: the next note and the key state of
// the previous read (a press counts only on the read where it turns down).
struct MiniGameJudge {
  std::array<uint32_t, kMiniGameLaneCount> next{};
  std::array<bool, kMiniGameLaneCount> was_down{};
};

// One step of the play loop at `elapsed` ms since the music started: reads
// the lane keys (Z, S, X, D, C) and counts hits and misses.
void MiniGameStep(MiniGameSettings& s, MiniGameJudge& j, int64_t elapsed);

// The play loop: a step every 10 ms under LayerLock until the music total
// time has passed or a load, title or quit request comes. Answers the hits.
int32_t MiniGamePlay(MiniGameSettings& s);

// Gives the main window and the interpreter a new empty layer manager (under
// LayerLock) and sets TransitionWaitType to 1; End puts everything back and
// frees the private manager.
struct MiniGameLayerScope {
  classScriptEngine* engine = nullptr;
  classGraphicLayerManager* saved_engine_manager = nullptr;
  std::unique_ptr<classGraphicLayerManager> saved_window_manager;
  bool active = false;
  int32_t saved_transition_wait_type = 0;
  void Begin(classScriptEngine& e);
  void End();
};

// Installs the handler of GamePart_PlayMusic.
void RhythmCommandsRegister();
