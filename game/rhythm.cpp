#include "game/rhythm.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "base/app_state.h"
#include "base/archive.h"
#include "base/file_access.h"
#include "game/layer_commands.h"
#include "graphics/frame_sync.h"
#include "graphics/main_window.h"
#include "graphics/transition.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/app_link.h"
#include "script/command_table.h"
#include "script/engine.h"
#include "script/selecter.h"

MiniGameKeyReader MiniGameKeyIsDown = HostAsyncKeyState;

namespace {

constexpr size_t kLineChars = 1024;

// Layers of the game's own manager.
constexpr int32_t kLayerBack = 0;         // black, then the background; characters and effects
constexpr int32_t kLayerTrack = 10;       // the note track; its notes are sprites
constexpr int32_t kLayerBoard = 20;       // the ready board, later the bad finish
constexpr int32_t kLayerEffects = 40;     // hidden source of the hit effects
constexpr int32_t kLayerButtons = 51;     // hidden sources of the notes of lanes 1 to 5
constexpr int32_t kLayerCharacters = 61;  // hidden sources of the characters of lanes 1 to 5
constexpr int32_t kLayerCurtain = 100;    // the good finish, then black over everything

constexpr char kBlackPicture[] = "system\\black.png";
constexpr char kNullPicture[] = "system\\null.png";
constexpr char kBackgroundPrefix[] = "system\\game\\minigame_bg0";  // + 1 to 6 + ".png"
constexpr char kReadyBoard[] = "system\\game\\minigame_wait.png";
constexpr char kFinishBad[] = "SYSTEM\\game\\minigame_finish_bad.png";
constexpr char kFinishGood[] = "SYSTEM\\game\\minigame_finish_good.png";
constexpr char kEffectPicture[] = "system\\game\\minigame_effect.zvg";

// Patterns of the source pictures. A character's alternative look uses the
// pattern kCharacterLookShift further on.
constexpr int32_t kNotePattern = 0;
constexpr int32_t kEffectPattern = 1;
constexpr int32_t kCharacterIdle = 0;
constexpr int32_t kCharacterHit = 1;
constexpr int32_t kCharacterMiss = 2;
constexpr int32_t kCharacterLookShift = 3;
constexpr uint32_t kSpriteLoop = 2;  // animation mode: loop forward (frames may change it)

// Everything a lane is drawn and played with. A note on screen row y sits
// at x = track_x + track_sign * (y * track_run / track_rise).
struct LaneLook {
  uint32_t key;  // VK_*
  const char* button;
  const char* character;
  int32_t character_x, character_y;
  int32_t lead_ms;  // taken off the note's time where it starts on the track
  int32_t effect_x, effect_y;
  int32_t track_x, track_sign, track_run, track_rise;
};
constexpr LaneLook kLanes[kMiniGameLaneCount] = {
    {'Z', "system\\game\\minigame_button_red.zvg", "system\\game\\minigame_pelia.zvg", 9, 11, 34, 447, 501,
     367, 1, 152, 676},
    {'S', "system\\game\\minigame_button_yellow.zvg", "system\\game\\minigame_korimi.zvg", 79, 151, 3, 502, 492,
     487, 1, 81, 650},
    {'X', "system\\game\\minigame_button_white.zvg", "system\\game\\minigame_sifaru.zvg", 9, 291, 0, 558, 491,
     607, 1, 0, 1},
    {'D', "system\\game\\minigame_button_green.zvg", "system\\game\\minigame_rolena.zvg", 79, 431, 3, 617, 492,
     731, -1, 81, 650},
    {'C', "system\\game\\minigame_button_blue.zvg", "system\\game\\minigame_tavi.zvg", 9, 571, 34, 670, 500,
     848, -1, 152, 676},
};

constexpr int32_t kNoteStartX = 610;
constexpr int32_t kTrackOriginY = 536;  // the track's y when the music starts
constexpr int32_t kTrackFirstRow = 1;   // notes show on screen rows 1 to 719
constexpr int32_t kTrackLastRow = 719;

constexpr int32_t kCrossFade = 2;  // transition type
constexpr int32_t kFadeMs = 1000;  // every fade, of the picture and of the old sound
constexpr int32_t kMusicSlot = 1;
constexpr uint32_t kStepMs = 10;
constexpr uint32_t kScrollWaitStepMs = 100;
constexpr uint32_t kResultPauseMs = 3000;

constexpr int32_t kBoardAboveY = -720;  // boards start above the screen
constexpr int32_t kBoardDropMs = 300;
constexpr double kReadyBoardTransmittance = 500;
constexpr double kFinishBadTransmittance = 100;
struct BounceStep {
  int32_t y, ms;
};
constexpr BounceStep kBounce[] = {{0, 300}, {-50, 100}, {0, 100}, {-10, 50}, {0, 50}};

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

// Input given before (or during) a part of the game must not count in the
// waits that follow.
void MarkInputSeen() {
  theMainWindow.decide.Take();
  theMainWindow.left_button.Take();
  theMainWindow.right_button.Take();
  theMainWindow.window_erase.Take();
}

// ---- Screen ------------------------------------------------------------------

// Holds the picture on the screen as the start of the next transition.
void FreezeScreen() {
  CriticalSectionGuard lock(LayerLock);
  WindowRenderLocked(theMainWindow);
  theMainWindow.drawing_held = true;
}

// Fades from the held picture to the layers. Once the game is being left,
// the layers are shown at the next frame instead.
void CrossFade() {
  if (!RequestPending()) {
    WindowTransition(theMainWindow, kCrossFade, kFadeMs, nullptr);
    return;
  }
  CriticalSectionGuard lock(LayerLock);
  theMainWindow.drawing_held = false;
  if (theMainWindow.layer_manager) LayerManagerInvalidateAll(*theMainWindow.layer_manager);
}

// Sleeps ms in steps of at most step_ms; a request ends it early.
void WaitMs(uint32_t ms, uint32_t step_ms) {
  const uint32_t start = TickMs();
  for (;;) {
    const uint32_t passed = TickMs() - start;
    if (passed >= ms || RequestPending()) return;
    SleepMs(std::min(step_ms, ms - passed));
  }
}

// Layer n (made when missing) takes the picture at (x, y); a picture that
// cannot be read leaves it empty (the image loader notes the file).
classGraphicLayer* LoadPicture(classGraphicLayerManager& m, int32_t n, const std::string& file, uint8_t visible,
                               int32_t x = 0, int32_t y = 0) {
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* l = LayerFind(m, n);
  if (!l) l = LayerCreate(m, n);
  LayerLoadImage(*l, file, "");
  LayerSetPosition(*l, x, y);
  LayerSetVisible(*l, visible);
  return l;
}

// A sprite of pattern n of the source layer's picture, added to the layer;
// null when the picture has no such pattern or the layer is full.
classSprite* AddPatternSprite(classGraphicLayerManager& m, classGraphicLayer& l, int32_t source, int32_t pattern,
                              int32_t x, int32_t y, uint8_t visible) {
  classGraphicLayer* src = LayerFind(m, source);
  if (!src) return nullptr;
  auto s = std::make_unique<classSprite>();
  s->kind = kSpriteLayerPattern;
  if (!s->SetPattern(&src->image, pattern, x, y, kSpriteLoop, visible)) {
    SpriteDestroy(*s);
    return nullptr;
  }
  return LayerAddSprite(l, std::move(s));
}

// Scrolls the layer to (x, y) over ms and waits for it in 100 ms steps; a
// request ends the wait.
void ScrollAndWait(classGraphicLayer& l, int32_t x, int32_t y, int32_t ms) {
  LayerScrollTo(l, x, y, ms);
  for (;;) {
    bool moving = false;
    {
      CriticalSectionGuard lock(LayerLock);
      moving = l.scrollMode == 1 && l.visible == 1;
    }
    if (!moving || RequestPending()) return;
    SleepMs(kScrollWaitStepMs);
  }
}

// A modal wait for a click anywhere on the main window.
void WaitForClick() {
  if (RequestPending()) return;
  classSelecter wait(&theMainWindow);
  if (classSelecterItem* item = wait.AddItem(0))
    item->SetMouseArea(0, 0, theAppState.game_width - 1, theAppState.game_height - 1);
  wait.WaitNoTimeout();
}

// ---- Stage -------------------------------------------------------------------

std::string BackgroundFile(int32_t type) {
  if (type < 2 || type > 6) type = 1;
  return std::string(kBackgroundPrefix) + std::to_string(type) + ".png";
}

// The background, the empty note track and the hidden source pictures.
void BuildStage(classGraphicLayerManager& m, const MiniGameSettings& s) {
  LoadPicture(m, kLayerBack, BackgroundFile(s.back_type), 1);
  LoadPicture(m, kLayerTrack, kNullPicture, 1);
  LoadPicture(m, kLayerEffects, kEffectPicture, 0);
  for (int i = 0; i < kMiniGameLaneCount; ++i) {
    LoadPicture(m, kLayerButtons + i, kLanes[i].button, 0);
    LoadPicture(m, kLayerCharacters + i, kLanes[i].character, 0);
  }
}

int32_t CharacterPattern(const MiniGameSettings& s, int lane, int32_t pattern) {
  return s.looks[lane] ? pattern + kCharacterLookShift : pattern;
}

void PlaceCharacters(classGraphicLayerManager& m, MiniGameSettings& s) {
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* back = LayerFind(m, kLayerBack);
  for (int i = 0; i < kMiniGameLaneCount && back; ++i)
    s.lanes[i].character = AddPatternSprite(m, *back, kLayerCharacters + i, CharacterPattern(s, i, kCharacterIdle),
                                            kLanes[i].character_x, kLanes[i].character_y, 1);
}

// Every note starts at x 610, as high above the track's origin as its time
// is ms per pixel away (the lane's lead taken off).
void PlaceNotes(classGraphicLayerManager& m, MiniGameSettings& s) {
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* track = LayerFind(m, kLayerTrack);
  if (!track) return;
  for (int i = 0; i < kMiniGameLaneCount; ++i) {
    MiniGameLane& lane = s.lanes[i];
    for (uint32_t j = 0; j < lane.count; ++j) {
      const int64_t y = -((int64_t{lane.times[j]} - kLanes[i].lead_ms) / s.ms_per_pixel);
      lane.notes[j] = AddPatternSprite(m, *track, kLayerButtons + i, kNotePattern, kNoteStartX, LayerSaturate(y), 1);
    }
  }
  LayerInvalidate(*track);
}

void PlaceEffects(classGraphicLayerManager& m, MiniGameSettings& s) {
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* back = LayerFind(m, kLayerBack);
  for (int i = 0; i < kMiniGameLaneCount && back; ++i)
    s.lanes[i].effect =
        AddPatternSprite(m, *back, kLayerEffects, kEffectPattern, kLanes[i].effect_x, kLanes[i].effect_y, 0);
}

// The ready board drops in, waits for a click and goes away again.
void ShowReadyBoard(classGraphicLayerManager& m) {
  classGraphicLayer* board = LoadPicture(m, kLayerBoard, kReadyBoard, 1, 0, kBoardAboveY);
  {
    CriticalSectionGuard lock(LayerLock);
    board->transmittance = kReadyBoardTransmittance;
    LayerInvalidate(*board);
  }
  ScrollAndWait(*board, 0, 0, kBoardDropMs);
  WaitForClick();
  ScrollAndWait(*board, 0, kBoardAboveY, kBoardDropMs);
}

// ---- Play --------------------------------------------------------------------

// A note's x on its lane's track at screen row y (integer arithmetic).
int32_t NoteX(int lane, int64_t y) {
  const LaneLook& l = kLanes[lane];
  return LayerSaturate(l.track_x + l.track_sign * (y * l.track_run / l.track_rise));
}

// Moves the track down to `elapsed` and shows the notes on the screen that
// have not been hit, each at its lane's x for its row (under LayerLock).
void MoveNotes(classGraphicLayer& track, const MiniGameSettings& s, int64_t elapsed) {
  track.y = static_cast<double>(elapsed / s.ms_per_pixel + kTrackOriginY);
  const int64_t top = LayerTruncate(track.y);
  for (int i = 0; i < kMiniGameLaneCount; ++i) {
    const MiniGameLane& lane = s.lanes[i];
    for (uint32_t j = 0; j < lane.count; ++j) {
      classSprite* note = lane.notes[j];
      if (!note) continue;
      const int64_t y = note->y + top;
      if (y < kTrackFirstRow || y > kTrackLastRow || lane.hit[j]) {
        note->visible = 0;
        continue;
      }
      note->visible = 1;
      note->x = NoteX(i, y);
    }
  }
  LayerInvalidate(track);
}

// Hands sound slot 1 to the music: a sound still fading out there fades to
// its end and then goes; anything else in the slot goes at once. Answers the
// time the music started.
uint32_t StartMusic(classSoundManager& sounds, const std::string& file) {
  CriticalSectionGuard lock(SoundLock());
  classSoundSlot* old = sounds.FindSlot(kMusicSlot);
  if (old && old->stop_at_fade_end && old->fade_step != 0.0) {
    old->delete_at_fade_end = 1;
  } else {
    sounds.DeleteSlot(kMusicSlot);
  }
  const uint32_t start = TickMs();
  if (!file.empty()) {
    classSoundSlot* music = sounds.GetSlot(kMusicSlot);
    music->Load(file);
    music->streaming = 1;
    music->Play();
  }
  return start;
}

// A read of every lane key before the music starts: a key held from before
// (or pressed during the ready board) does not count as a press.
void PrimeKeys(MiniGameJudge& j) {
  CriticalSectionGuard lock(LayerLock);
  for (int i = 0; i < kMiniGameLaneCount; ++i) j.was_down[i] = MiniGameKeyIsDown(kLanes[i].key);
}

// The character plays the pattern; a sprite without it keeps its frames.
void CharacterPlays(const MiniGameSettings& s, int lane, int32_t pattern) {
  classSprite* c = s.lanes[lane].character;
  if (!c || !c->surface) return;
  const int32_t n = CharacterPattern(s, lane, pattern);
  if (n >= c->surface->patterns.patternCount) return;
  c->ChangePattern(n);
  SpriteInvalidate(*c);
}

void EffectPlays(classSprite* effect) {
  if (!effect) return;
  effect->currentFrame = 0;
  effect->StartAnimation();
  effect->visible = 1;
  SpriteInvalidate(*effect);
}

void NoteMissed(MiniGameSettings& s, MiniGameJudge& j, int lane) {
  ++s.misses;
  CharacterPlays(s, lane, kCharacterMiss);
  ++j.next[lane];
}

void NoteHit(MiniGameSettings& s, MiniGameJudge& j, int lane) {
  MiniGameLane& l = s.lanes[lane];
  EffectPlays(l.effect);
  l.hit[j.next[lane]] = true;
  ++s.hits;
  CharacterPlays(s, lane, kCharacterHit);
  ++j.next[lane];
}

// ---- Results -----------------------------------------------------------------

// The bad board falls from above and bounces before it settles.
void ShowBadFinish(classGraphicLayerManager& m) {
  classGraphicLayer* board = LoadPicture(m, kLayerBoard, kFinishBad, 1, 0, kBoardAboveY);
  {
    CriticalSectionGuard lock(LayerLock);
    board->transmittance = kFinishBadTransmittance;
    LayerInvalidate(*board);
  }
  for (const BounceStep& step : kBounce) ScrollAndWait(*board, 0, step.y, step.ms);
}

void ShowGoodFinish(classGraphicLayerManager& m) {
  FreezeScreen();
  LoadPicture(m, kLayerCurtain, kFinishGood, 1);
  CrossFade();
}

void CloseGame(classGraphicLayerManager& m) {
  WaitMs(kResultPauseMs, kScrollWaitStepMs);
  FreezeScreen();
  LoadPicture(m, kLayerCurtain, kBlackPicture, 1);
  CrossFade();
}

void ApplyRequest(MiniGameSettings& s, const MiniGameRequest& r) {
  if (r.pass_mark >= 0) s.SuccessBorder = r.pass_mark;
  // A step of 0 ms per pixel would divide by zero: the notes then move a
  // pixel a millisecond.
  s.ms_per_pixel = r.ms_per_pixel != 0 ? r.ms_per_pixel : 1;
  s.looks = r.looks;
  if (r.back_type > 0) s.back_type = r.back_type;
}

std::optional<ScriptValue> CommandGamePartPlayMusic(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return ScriptValue::Integer(0);
  MiniGameRequest r;
  r.file = argv[0].Text();
  r.pass_mark = ScriptArgInt(argc, argv, 1, r.pass_mark);
  r.ms_per_pixel = ScriptArgInt(argc, argv, 2, r.ms_per_pixel);
  for (int i = 0; i < kMiniGameLaneCount; ++i) r.looks[i] = ScriptArgInt(argc, argv, 3 + i, 0) != 0 ? 1 : 0;
  r.back_type = ScriptArgInt(argc, argv, 8, r.back_type);
  return ScriptValue::Integer(MiniGameRun(e, r));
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
    const bool down = MiniGameKeyIsDown(kLanes[i].key);
    const bool pressed = down && !j.was_down[i];
    j.was_down[i] = down;
    const MiniGameLane& lane = s.lanes[i];
    if (j.next[i] >= lane.count) continue;
    const int64_t t = lane.times[j.next[i]];
    if (elapsed > t + kMiniGameHitWindowMs) {
      NoteMissed(s, j, i);
    } else if (t - kMiniGameHitWindowMs < elapsed && elapsed < t + kMiniGameHitWindowMs && pressed) {
      NoteHit(s, j, i);
    }
  }
}

int32_t MiniGamePlay(classScriptEngine& e, MiniGameSettings& s) {
  s.hits = 0;
  s.misses = 0;
  classGraphicLayerManager& m = *theMainWindow.layer_manager;
  FreezeScreen();
  PlaceCharacters(m, s);
  CrossFade();
  classGraphicLayer* track = LayerFind(m, kLayerTrack);
  LayerSetPosition(*track, 0, 0);
  PlaceNotes(m, s);
  PlaceEffects(m, s);
  ShowReadyBoard(m);

  MiniGameJudge j;
  PrimeKeys(j);
  const uint32_t start = StartMusic(e.sound_manager, s.sound_file);
  for (;;) {
    SleepMs(kStepMs);
    HostInputKeysPoll();
    CriticalSectionGuard lock(LayerLock);
    const int64_t elapsed = static_cast<uint32_t>(TickMs() - start);
    MoveNotes(*track, s, elapsed);
    MiniGameStep(s, j, elapsed);
    if (elapsed > s.music_total_time || RequestPending()) break;
  }
  return s.hits;
}

int32_t MiniGameRun(classScriptEngine& e, const MiniGameRequest& r) {
  MiniGameLayerScope scope;
  scope.Begin(e);
  const bool skip = theAppState.skip_mode.exchange(false);
  const bool already_skip = theAppState.already_skip_mode.exchange(false);
  MarkInputSeen();
  classGraphicLayerManager& m = *theMainWindow.layer_manager;

  FreezeScreen();
  LoadPicture(m, kLayerBack, kBlackPicture, 1);
  {
    CriticalSectionGuard lock(SoundLock());
    e.sound_manager.GetSlot(kMusicSlot)->StopToFade(kFadeMs);
  }
  CrossFade();

  auto settings = std::make_unique<MiniGameSettings>();
  MiniGameSettings& s = *settings;
  MiniGameSettingsRead(r.file, s);
  ApplyRequest(s, r);

  FreezeScreen();
  BuildStage(m, s);
  CrossFade();

  const int32_t hits = MiniGamePlay(e, s);
  // Clicks given during play must not cut the finish short.
  MarkInputSeen();
  if (hits < s.SuccessBorder) {
    ShowBadFinish(m);
  } else {
    ShowGoodFinish(m);
  }
  CloseGame(m);

  theAppState.skip_mode = skip;
  theAppState.already_skip_mode = already_skip;
  scope.End();
  return hits;
}

void MiniGameLayerScope::Begin(classScriptEngine& e) {
  CriticalSectionGuard lock(LayerLock);
  WindowRenderLocked(theMainWindow);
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
  CriticalSectionGuard lock(LayerLock);
  WindowRenderLocked(theMainWindow);
  std::unique_ptr<classGraphicLayerManager> mine = std::move(theMainWindow.layer_manager);
  theMainWindow.layer_manager = std::move(saved_window_manager);
  engine->layer_manager = saved_engine_manager;
  theAppState.TransitionWaitType = saved_transition_wait_type;
  // The window still shows the game's last picture: the game's own layers
  // are drawn again at the next frame.
  if (theMainWindow.layer_manager) LayerManagerInvalidateAll(*theMainWindow.layer_manager);
  active = false;
  mine.reset();  // frees every layer of the private manager
}

void RhythmCommandsRegister() { CommandTableSetHandler("GamePart_PlayMusic", CommandGamePartPlayMusic); }
