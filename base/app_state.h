// The application state record: the process's handles, the global script
// variables, the key lists, the modes and requests through which the UI
// thread steers the game thread, the screen and window sizes, the cursors
// and every value of default.ini. One static object, theAppState.
//
// The request and mode members written by one thread and read by another
// are atomic; every other member belongs to the thread that uses it.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class classWindow;

constexpr int kGlobalFlagCount = 10000;
constexpr int kGlobalStringCount = 10000;
constexpr int kKeyListSize = 16;
// Longest file or folder name the record keeps, in bytes, with room for a
// terminating zero in a buffer of this size.
constexpr size_t kMaxPathLength = 260;

// Up to 16 virtual-key codes; unused slots are 0, and a code of 0 is skipped
// when the list is tested.
struct KeyList {
  std::array<uint32_t, kKeyListSize> codes{};
  int32_t count = 0;
};

void KeyListSet1(KeyList& list, uint32_t code);
void KeyListSet2(KeyList& list, uint32_t code1, uint32_t code2);
bool KeyListContains(const KeyList& list, uint32_t code);
// True when a code of the list is held now; key_is_down answers for one code
// (the window layer gives its keyboard state here).
bool KeyListIsDown(const KeyList& list, const std::function<bool(uint32_t code)>& key_is_down);

// Opaque cursor handle of the window layer; a null normal cursor is the
// system arrow, a null select cursor is none.
using CursorHandle = void*;

class AppState {
 public:
  AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Stores the instance handle and every default.
  void SetDefaults(void* instance_handle);

  void* instance = nullptr;
  classWindow* main_window = nullptr;
  void* mutex = nullptr;  // the single-instance lock
  std::atomic<bool> full_screen{false};
  std::atomic<bool> save_allowed{false};  // SaveEnableMode
  std::atomic<bool> load_allowed{false};  // LoadEnableMode
  std::atomic<bool> quit_request{false};

  std::array<int32_t, kGlobalFlagCount> GlobalFlag{};
  // No value (null) and an empty text are different.
  std::array<std::optional<std::string>, kGlobalStringCount> GlobalString;
  std::string hero_name;  // the string register 主人公

  KeyList skip_held_keys;      // SystemKeySetKeyInSkip
  KeyList skip_keys;           // SystemKeySetSkip
  KeyList decide_keys;         // SystemKeySetDecide
  KeyList window_erase_keys;   // SystemKeySetWindowErase
  KeyList auto_mode_keys;      // SystemKeySetAutoMode
  KeyList history_keys;        // SystemKeySetHistoryMode
  std::array<uint32_t, 4> history_view_keys{};
  KeyList select_prev_keys;    // SystemKeySetSelectPrev
  KeyList select_next_keys;    // SystemKeySetSelectNext

  std::atomic<int32_t> text_speed{0};  // ms per character; 0 = whole text at once
  int32_t auto_speed = 0;
  std::atomic<bool> skip_mode{false};
  std::atomic<bool> already_skip_mode{false};
  int32_t display_depth = 0;
  int32_t display_height = 0;
  int32_t display_width = 0;
  // Screen-effect mode: 2 full, 1 durations halved, 0 quartered, -1 none.
  std::atomic<int32_t> TransitionModeSetting{0};
  std::atomic<bool> transition_skip{false};
  std::atomic<bool> load_request{false};
  std::atomic<int32_t> load_slot{0};
  std::atomic<bool> reset_request{false};  // return to the title
  // A load, a return to the title or a quit is pending: every wait and loop
  // of the game thread ends early and leaves it to the interpreter.
  bool LeaveRequested() const { return load_request.load() || reset_request.load() || quit_request.load(); }
  // Switches one of the three modes (skip_mode, already_skip_mode,
  // auto_mode) on or off. With ModeExclusive, switching one on switches the
  // other two off. The one place where the modes are switched.
  void SetMode(std::atomic<bool>& mode, bool on) {
    mode.store(on);
    if (!on || !ModeExclusive) return;
    for (std::atomic<bool>* other : {&skip_mode, &already_skip_mode, &auto_mode})
      if (other != &mode) other->store(false);
  }
  std::array<int32_t, 2> stored_words{};   // kept in System.dat only
  std::array<bool, 2> selection_flags{};   // kept in System.dat, read by selections
  std::atomic<bool> auto_mode{false};
  int32_t cd_mode = 0;
  std::string cd_drive_root;
  int32_t default_text_style = 0;       // DefaultFontEffect
  uint32_t default_shadow_color = 0;    // DefaultTextShadowColor
  uint32_t default_border_color = 0;    // DefaultTextBorderColor
  int32_t text_window_group_count = 0;  // DefaultTextWindowGroup
  std::array<int32_t, 16> text_window_group{};
  std::array<int32_t, 2> history_voice_numbers{};  // HistorySoundNumberSet
  std::array<uint32_t, 16> timers{};               // TimerStart
  std::array<uint32_t, 7> select_look{};           // SelectMode
  std::array<int32_t, 5> select_position{};        // SelectPosition
  int32_t game_width = 0;
  int32_t game_height = 0;
  bool keyin_sound_stop = false;  // DefaultKeyinSoundStopSet
  int32_t ruby_font = 0;          // RubyFontSet
  CursorHandle normal_cursor = nullptr;
  CursorHandle select_cursor = nullptr;
  std::string normal_cursor_file;             // name of the loaded normal cursor
  std::string select_cursor_file;
  std::string configured_normal_cursor_file;  // NomalCursor of default.ini
  std::string configured_select_cursor_file;  // SelectCursor of default.ini
  int32_t TransitionWaitType = 0;
  int32_t SaveDataIndexCommentStartLength = 0;
  bool SelectPointSaveDataEnable = false;
  bool SaveDataIntoHistoryData = false;
  bool HistoryStringVisibleCompleteOnly = false;
  // Save folder, always ending in a backslash; empty: the working folder.
  std::string SaveDataDirectory;
  bool FileWriteFalseContinue = false;
  int32_t HistoryRowsMargin = 0;
  int32_t HistoryLineMargin = 0;
  int32_t HistorySoundIconPositionType = 0;
  std::array<int32_t, 2> HistorySoundIconPositionSet{};
  bool PopmenuDisableViewMode = false;
  bool PopmenuDisableHistoryMode = false;
  bool SkipDrawSmooth = false;
  bool SelectIDAutoSet = false;
  int32_t FontShadowThickSize = 0;
  int32_t FontBorderThickSize = 0;
  bool SaveDataIntoKeyWaitIconNumber = false;
  bool SaveDataIntoMouseCursor = false;
  bool SaveDataWithoutScriptData = false;
  bool HistoryExitToNext = false;
  std::vector<int32_t> SaveDataWithoutGraphicTransmittance;
  std::vector<int32_t> SaveDataWithoutGraphicLayer;
  std::vector<int32_t> SaveDataWithoutGraphicFile;
  std::vector<int32_t> SpriteWithoutGraphicAttribute;
  int32_t play_time = 0;         // accumulated seconds
  uint32_t play_time_start = 0;  // TickMs() when the running play time began
  int32_t cursor_hide_delay = 0; // CursorAutoHide; 0 = never
  bool AutoModeCancelLKey = false;
  bool AlreadySkipModeCancelLKey = false;
  bool SkipModeCancelLKey = false;
  int32_t already_text_color = 0;  // TextAlreadyColor; -1 = none
  int32_t draw_mode = 0;           // this run: 1 Direct3D, 0 GDI
  int32_t chosen_draw_mode = 0;    // kept in System.dat
  bool display_flag = false;       // kept in System.dat only
  bool vblank_flag = false;        // kept in System.dat
  std::array<uint8_t, 2> saved_state_bytes{};
  std::string line_head_characters;  // LineHeadManageCharacter
  int32_t auto_char_wait = 0;        // AutoModeCharactorWaitSet
  int32_t chars_since_wait = 0;
  int32_t SkipScrollSpeed = 0;
  int32_t HistoryFontEffectSet = 0;
  bool ModeExclusive = false;
  bool SelectIsCenterIndicateOn = false;
  std::atomic<bool> skip_no_draw{false};  // SkipNoDrawSet; read by the frame tick
  int32_t full_screen_width = 0;
  int32_t full_screen_height = 0;
  int32_t chosen_screen_width = 0;
  int32_t chosen_screen_height = 0;
  int32_t window_width = 0;
  int32_t window_height = 0;
  int32_t letterbox_x = 0;
  int32_t letterbox_y = 0;
  bool WindowSizeVariable = false;
  int32_t size_mode = 0;  // full screen: 0 smallest mode holding the game, 1 desktop, 2 chosen
  int32_t SoundGroupNumberToSkipSilent = 0;
};

extern AppState theAppState;

// Set by the default.ini key SoundVolumeType: volumes follow a logarithmic
// curve. Read by the sound manager and the movie player.
extern bool SoundVolumeLogFlag;
extern bool MovieVolumeLogFlag;

// Loads a cursor file (read from the archives or the working folder) and
// answers its handle, or null when it cannot.
using CursorFileLoader = std::function<CursorHandle(const std::string& file_name)>;

// Reads default.ini (archives first, then the working folder) into state.
// False when there is no such file (every default stays). The cursor files
// it names are loaded with load_cursor when one is given.
bool ConfigLoad(AppState& state, const CursorFileLoader& load_cursor = {});
// The same for a text already read (ends at its first zero byte).
void ConfigApplyText(AppState& state, std::string_view text, const CursorFileLoader& load_cursor = {});
