// The rhythm mini-game (GamePart_PlayMusic): notes of five coloured lanes
// slide down five converging tracks while the music plays; the player
// presses the lane's key while a note is within 150 ms of its time, and the
// characters beside the tracks react. The command answers the number of hits.
//
// Everything runs on the game thread inside the command, on a private layer
// manager that the main window and the interpreter use for its duration
// (swapped under LayerLock). Each step of the play loop holds LayerLock
// while it moves the notes and reads the keys, so the UI thread's frame tick
// sees consistent positions. The sprites named in the records below belong
// to the private manager's layers and die with it.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/layer.h"

class classScriptEngine;

constexpr int kMiniGameLaneCount = 5;
constexpr uint32_t kMiniGameLaneNotes = 1000;  // notes past this are ignored
constexpr int32_t kMiniGameHitWindowMs = 150;

// Lanes 1 to 5: red, yellow, white, green, blue.
struct MiniGameLane {
  uint32_t count = 0;
  std::array<uint32_t, kMiniGameLaneNotes> times{};  // ms from the start, delay added
  std::array<uint8_t, kMiniGameLaneNotes> long_flags{};  // read and kept; play ignores them
  std::array<bool, kMiniGameLaneNotes> hit{};
  std::array<classSprite*, kMiniGameLaneNotes> notes{};  // on the track layer; null: not made
  classSprite* effect = nullptr;     // the hit effect; null: not made
  classSprite* character = nullptr;  // the lane's character; null: not made
};

struct MiniGameSettings {
  std::string file;
  int32_t back_type = 0;
  int32_t ms_per_pixel = 5;
  int32_t start_delay = 0;
  int32_t SuccessBorder = 0;
  std::string sound_file;
  std::string sound_name_graphic;  // read and kept, not shown
  std::array<uint8_t, kMiniGameLaneCount> looks{};  // 1: the character's alternative patterns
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
// that cannot be read gives a game without notes or music (5000 ms) and
// answers false.
bool MiniGameSettingsRead(const std::string& name, MiniGameSettings& s);

// The key read of the play loop: whether a key (VK_*) is down now or went
// down since the previous read. Defaults to HostAsyncKeyState; tests drive
// the keys through it. Called under LayerLock.
using MiniGameKeyReader = bool (*)(uint32_t vk);
extern MiniGameKeyReader MiniGameKeyIsDown;

// The per-lane state of the judgement: the next note and the key state of
// the previous read (a press counts only on the read where it turns down).
struct MiniGameJudge {
  std::array<uint32_t, kMiniGameLaneCount> next{};
  std::array<bool, kMiniGameLaneCount> was_down{};
};

// One judgement at `elapsed` ms since the music started (the caller holds
// LayerLock): reads the lane keys (Z, S, X, D, C), counts hits and misses
// and lets the lanes' characters and effects react.
void MiniGameStep(MiniGameSettings& s, MiniGameJudge& j, int64_t elapsed);

// What the command asks for besides the settings file.
struct MiniGameRequest {
  std::string file;
  int32_t pass_mark = -1;  // 0 or more replaces the file's SuccessBorder
  int32_t ms_per_pixel = 6;
  std::array<uint8_t, kMiniGameLaneCount> looks{};
  int32_t back_type = 0;  // above 0 replaces the file's BackGraphicType
};

// The whole game: the black screen and the fade of sound slot 1, the
// settings, the stage, the play, the good or bad finish, the pause and the
// closing fade. The game's layers, the skip modes and TransitionWaitType
// are put back at the end. A load, title or quit request ends every wait
// early. Answers the hits.
int32_t MiniGameRun(classScriptEngine& e, const MiniGameRequest& request);

// The play on the stage MiniGameRun has built: the characters, the notes,
// the effects, the ready board that waits for a click, then the music and a
// step every 10 ms until the music total time has passed or a load, title
// or quit request comes. Answers the hits.
int32_t MiniGamePlay(classScriptEngine& e, MiniGameSettings& s);

// Gives the main window and the interpreter a new empty layer manager (under
// LayerLock) and sets TransitionWaitType to 1; End puts everything back,
// has the game's layers drawn again and frees the private manager.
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
