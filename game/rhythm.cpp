#include "game/rhythm.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "graphics/frame_sync.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/app_link.h"
#include "script/command_table.h"
#include "script/engine.h"
#include "shell/app_state.h"
#include "shell/archive.h"
#include "shell/file_access.h"
#include "shell/main_window.h"

MiniGameKeyReader MiniGameKeyIsDown = HostKeyIsDown;

namespace {

constexpr size_t kLineChars = 1024;
constexpr uint32_t kLaneKeys[kMiniGameLaneCount] = {'Z', 'S', 'X', 'D', 'C'};

int32_t ClampInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A decimal number as "%d" reads it: blanks, a sign, digits. Out-of-range
// values saturate. Answers where it stopped, or nullopt when no digit came.
std::optional<int64_t> ReadNumber(std::string_view& p) {
  size_t i = 0;
  while (i < p.size() && (p[i] == ' ' || p[i] == '\t' || p[i] == '\v' || p[i] == '\f')) ++i;
  bool negative = false;
  if (i < p.size() && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
  const size_t digits = i;
  int64_t v = 0;
  while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
    v = std::min<int64_t>(v * 10 + (p[i] - '0'), int64_t{1} << 40);
    ++i;
  }
  if (i == digits) return std::nullopt;
  p.remove_prefix(i);
  return ClampInt32(negative ? -v : v);
}

bool StartsWith(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

// A "Key,%d" line: the value, or nullopt when no number follows (the field
// keeps its value then).
std::optional<int32_t> KeyNumber(std::string_view line, std::string_view key) {
  line.remove_prefix(key.size());
  const auto v = ReadNumber(line);
  if (!v) return std::nullopt;
  return static_cast<int32_t>(*v);
}

void ParseNote(std::string_view line, MiniGameSettings& s, int64_t& largest_time) {
  const auto lane = ReadNumber(line);
  if (!lane || line.empty() || line[0] != ',') return;
  line.remove_prefix(1);
  const auto time = ReadNumber(line);
  if (!time) return;
  int64_t long_flag = 0;
  if (!line.empty() && line[0] == ',') {
    line.remove_prefix(1);
    long_flag = ReadNumber(line).value_or(0);
  }
  if (*lane < 1 || *lane > kMiniGameLaneCount || *time <= 0) return;
  MiniGameLane& l = s.lanes[*lane - 1];
  if (l.count >= kMiniGameLaneNotes) return;
  // A negative start delay cannot put a note before the start of the music.
  l.times[l.count] = static_cast<uint32_t>(std::clamp<int64_t>(*time + s.start_delay, 0, INT32_MAX));
  l.long_flags[l.count] = long_flag == 1 ? 1 : 0;
  l.hit[l.count] = false;
  ++l.count;
  largest_time = std::max(largest_time, *time);
}

bool RequestPending() { return theAppState.LeaveRequested(); }

// Input given before the game must not count in its waits.
void MarkInputSeen() {
  ScriptAppLink& a = ScriptApp();
  *a.decide_key_seen = a.decide_key_count->load();
  *a.left_button_seen = a.left_button_count->load();
  *a.right_button_seen = a.right_button_count->load();
  *a.next_key_seen = a.next_key_count->load();
}

std::optional<ScriptValue> CommandGamePartPlayMusic(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return ScriptValue::Integer(0);
  MiniGameLayerScope scope;
  scope.Begin(e);
  const bool skip = theAppState.skip_mode.exchange(false);
  const bool already_skip = theAppState.already_skip_mode.exchange(false);
  MarkInputSeen();

  {
    CriticalSectionGuard lock(SoundLock());
    e.sound_manager.GetSlot(1)->StopToFade(1000);
  }

  auto settings = std::make_unique<MiniGameSettings>();
  MiniGameSettings& s = *settings;
  MiniGameSettingsRead(argv[0].Text(), s);
  const int32_t pass_mark = argc > 1 ? argv[1].Int() : -1;
  if (pass_mark >= 0) s.SuccessBorder = pass_mark;
  s.ms_per_pixel = argc > 2 ? argv[2].Int() : 6;
  for (int i = 0; i < kMiniGameLaneCount; ++i)
    s.looks[i] = (argc > 3 + i && argv[3 + i].Int() != 0) ? 1 : 0;
  if (argc > 8 && argv[8].Int() > 0) s.back_type = argv[8].Int();

  // The music replaces slot 1 and is left playing at the end.
  {
    CriticalSectionGuard lock(SoundLock());
    e.sound_manager.DeleteSlot(1);
    if (!s.sound_file.empty()) {
      classSoundSlot* music = e.sound_manager.GetSlot(1);
      music->Load(s.sound_file);
      music->streaming = 1;
      music->Play();
    }
  }
  const int32_t hits = MiniGamePlay(s);

  theAppState.skip_mode = skip;
  theAppState.already_skip_mode = already_skip;
  scope.End();
  return ScriptValue::Integer(hits);
}

}  // namespace

void MiniGameSettingsParse(std::string_view text, MiniGameSettings& s) {
  // ReadTextLine reads a zero-terminated text: a zero byte ends the file.
  const std::string copy(text.substr(0, text.find('\0')));
  const char* p = copy.c_str();
  int64_t largest_time = 0;
  std::string line;
  while (*p) {
    p = ReadTextLine(p, &line, kLineChars);
    const std::string_view l = line;
    if (StartsWith(l, "BackGraphicType,")) {
      if (auto v = KeyNumber(l, "BackGraphicType,")) s.back_type = *v;
    } else if (StartsWith(l, "SoundFile,")) {
      s.sound_file = l.substr(10);
    } else if (StartsWith(l, "SoundNameGraphic,")) {
      s.sound_name_graphic = l.substr(17);
    } else if (StartsWith(l, "SuccessBorder,")) {
      if (auto v = KeyNumber(l, "SuccessBorder,")) s.SuccessBorder = *v;
    } else if (StartsWith(l, "MusicTotalTime,")) {
      if (auto v = KeyNumber(l, "MusicTotalTime,")) s.music_total_time = *v;
    } else if (StartsWith(l, "StartDelay,")) {
      if (auto v = KeyNumber(l, "StartDelay,")) s.start_delay = *v;
    } else {
      ParseNote(l, s, largest_time);
    }
  }
  if (s.music_total_time == 0) s.music_total_time = ClampInt32(int64_t{s.start_delay} + largest_time + 5000);
}

bool MiniGameSettingsRead(const std::string& name, MiniGameSettings& s) {
  s.file = name;
  std::vector<uint8_t> data;
  if (!ReadGameFile(name, data)) {
    s.music_total_time = 5000;
    return false;
  }
  MiniGameSettingsParse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), s);
  return true;
}

void MiniGameStep(MiniGameSettings& s, MiniGameJudge& j, int64_t elapsed) {
  for (int i = 0; i < kMiniGameLaneCount; ++i) {
    const bool down = MiniGameKeyIsDown(kLaneKeys[i]);
    const bool pressed = down && !j.was_down[i];
    j.was_down[i] = down;
    MiniGameLane& lane = s.lanes[i];
    if (j.next[i] >= lane.count) continue;
    const int64_t t = lane.times[j.next[i]];
    if (elapsed > t + kMiniGameHitWindowMs) {
      ++s.misses;
      ++j.next[i];
    } else if (t - kMiniGameHitWindowMs < elapsed && pressed) {
      lane.hit[j.next[i]] = true;
      ++s.hits;
      ++j.next[i];
    }
  }
}

int32_t MiniGamePlay(MiniGameSettings& s) {
  s.hits = 0;
  s.misses = 0;
  MiniGameJudge j;
  const uint32_t start = TickMs();
  for (;;) {
    SleepMs(10);
    CriticalSectionGuard lock(LayerLock);
    const int64_t elapsed = static_cast<uint32_t>(TickMs() - start);
    MiniGameStep(s, j, elapsed);
    if (elapsed > s.music_total_time || RequestPending()) break;
  }
  return s.hits;
}

void MiniGameLayerScope::Begin(classScriptEngine& e) {
  CriticalSectionGuard lock(LayerLock);
  engine = &e;
  saved_transition_wait_type = theAppState.TransitionWaitType;
  theAppState.TransitionWaitType = 1;
  saved_window_manager = std::move(theMainWindow.layer_manager);
  theMainWindow.layer_manager = std::make_unique<classGraphicLayerManager>();
  saved_engine_manager = e.layer_manager;
  e.layer_manager = theMainWindow.layer_manager.get();
  active = true;
}

void MiniGameLayerScope::End() {
  if (!active) return;
  std::unique_ptr<classGraphicLayerManager> mine;
  {
    CriticalSectionGuard lock(LayerLock);
    mine = std::move(theMainWindow.layer_manager);
    theMainWindow.layer_manager = std::move(saved_window_manager);
    engine->layer_manager = saved_engine_manager;
    theAppState.TransitionWaitType = saved_transition_wait_type;
    active = false;
    mine.reset();  // frees every layer of the private manager
  }
}

void RhythmCommandsRegister() { CommandTableSetHandler("GamePart_PlayMusic", CommandGamePartPlayMusic); }
