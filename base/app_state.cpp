/*
 * Sets up the single global AppState record with its defaults and fills it from default.ini, with
 * small helpers for key lists. ConfigLoad reads the file's bytes and hands them to
 * ConfigApplyText. That function cuts the text at its first zero byte and splits it into lines of
 * at most 1023 bytes. It strips "//" comments, splits each line into a key and up to 16 values,
 * and applies known keys through ApplyLine. Every line is also checked against kConfigKeys, and a
 * line that is unknown, malformed or out of range is reported to error.log with its line number,
 * though it is applied all the same. SetDefaults must run before the text is applied, since list
 * keys append to vectors that only SetDefaults empties.
 */
#include "base/app_state.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "base/archive.h"
#include "base/error_log.h"
#include "base/file_access.h"
#include "base/texts.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/sjis.h"
#include "platform/win_codes.h"

AppState theAppState;
bool SoundVolumeLogFlag = false;
bool MovieVolumeLogFlag = false;

// ---------------------------------------------------------------------------
// Key lists

void KeyListSet1(KeyList& list, uint32_t code) {
  // Resetting the whole list first keeps codes from an earlier, longer list from lingering in
  // slots 1 to 15.
  list = KeyList{};
  list.codes[0] = code;
  list.count = 1;
}

void KeyListSet2(KeyList& list, uint32_t code1, uint32_t code2) {
  list = KeyList{};
  list.codes[0] = code1;
  list.codes[1] = code2;
  list.count = 2;
}

bool KeyListContains(const KeyList& list, uint32_t code) {
  // Every slot is walked rather than the first `count`; the zero test keeps empty slots from
  // matching a code of 0.
  for (uint32_t c : list.codes) {
    if (c != 0 && c == code) return true;
  }
  return false;
}

bool KeyListIsDown(const KeyList& list, const std::function<bool(uint32_t code)>& key_is_down) {
  // With no keyboard callback, no key counts as held.
  if (!key_is_down) return false;
  for (uint32_t c : list.codes) {
    if (c != 0 && key_is_down(c)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// AppState

AppState::AppState() = default;

// Resets every member the game reads, so a second call returns the record to a fresh start. The
// default.ini lists are emptied here, because ConfigApplyText only appends to them.
void AppState::SetDefaults(void* instance_handle) {
  instance = instance_handle;
  main_window = nullptr;
  mutex = nullptr;
  full_screen = false;
  save_allowed = false;
  load_allowed = false;
  quit_request = false;
  GlobalFlag.fill(0);
  for (auto& s : GlobalString) s.reset();
  hero_name.clear();
  KeyListSet1(skip_held_keys, win::VK_CONTROL);
  skip_keys = KeyList{};
  KeyListSet1(decide_keys, win::VK_RETURN);
  KeyListSet1(window_erase_keys, win::VK_SPACE);
  auto_mode_keys = KeyList{};
  KeyListSet2(history_keys, win::VK_LEFT, win::VK_PRIOR);
  // history_view_keys is a plain array of four codes, not a KeyList, so it has no count and no
  // zero skipping.
  history_view_keys = {win::VK_LEFT, win::VK_RIGHT, win::VK_PRIOR, win::VK_NEXT};
  KeyListSet1(select_prev_keys, win::VK_UP);
  KeyListSet1(select_next_keys, win::VK_DOWN);
  // 30 ms per character; per the member's rule, 0 would show the whole text at once.
  text_speed = 30;
  auto_speed = 1000;
  skip_mode = false;
  already_skip_mode = false;
  display_depth = display_height = display_width = 0;
  TransitionModeSetting = 2;
  transition_skip = false;
  load_request = false;
  load_slot = 0;
  reset_request = false;
  stored_words = {};
  selection_flags = {};
  auto_mode = false;
  cd_mode = 0;
  cd_drive_root.clear();
  default_text_style = 2;
  default_shadow_color = 0;
  default_border_color = 0;
  text_window_group_count = 0;
  text_window_group = {};
  history_voice_numbers = {};
  timers = {};
  select_look = {0x030303, 0xFFFFFF, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0};
  select_position = {0, 0, 0, 0, 30};
  game_width = 640;
  game_height = 480;
  keyin_sound_stop = false;
  ruby_font = 0;
  normal_cursor = nullptr;  // the system arrow
  select_cursor = nullptr;
  normal_cursor_file.clear();
  select_cursor_file.clear();
  configured_normal_cursor_file.clear();
  configured_select_cursor_file.clear();
  TransitionWaitType = 0;
  SaveDataIndexCommentStartLength = 0;
  SelectPointSaveDataEnable = false;
  SaveDataIntoHistoryData = true;
  HistoryStringVisibleCompleteOnly = false;
  SaveDataDirectory.clear();
  FileWriteFalseContinue = false;
  HistoryRowsMargin = 30;
  HistoryLineMargin = 0;
  HistorySoundIconPositionType = 9;
  HistorySoundIconPositionSet = {0, 0};
  PopmenuDisableViewMode = PopmenuDisableHistoryMode = SkipDrawSmooth = SelectIDAutoSet = false;
  FontShadowThickSize = 2;
  FontBorderThickSize = 2;
  SaveDataIntoKeyWaitIconNumber = SaveDataIntoMouseCursor = SaveDataWithoutScriptData = false;
  HistoryExitToNext = false;
  SaveDataWithoutGraphicTransmittance.clear();
  SaveDataWithoutGraphicLayer.clear();
  SaveDataWithoutGraphicFile.clear();
  SpriteWithoutGraphicAttribute.clear();
  play_time = 0;
  // The clock is read here, so the running play time counts from this call.
  play_time_start = TickMs();
  cursor_hide_delay = 0;
  AutoModeCancelLKey = AlreadySkipModeCancelLKey = SkipModeCancelLKey = true;
  already_text_color = -1;
  draw_mode = 1;
  chosen_draw_mode = 1;
  display_flag = false;
  vblank_flag = false;
  saved_state_bytes = {};
  line_head_characters = kDefaultLineHeadCharacters;
  auto_char_wait = 0;
  chars_since_wait = 0;
  SkipScrollSpeed = 1;
  HistoryFontEffectSet = -1;
  ModeExclusive = false;
  SelectIsCenterIndicateOn = true;
  skip_no_draw = false;
  full_screen_width = full_screen_height = 0;
  chosen_screen_width = chosen_screen_height = 0;
  window_width = 640;
  window_height = 480;
  letterbox_x = letterbox_y = 0;
  WindowSizeVariable = false;
  size_mode = 0;
  SoundGroupNumberToSkipSilent = -1;
}

// ---------------------------------------------------------------------------
// default.ini

namespace {

// Bytes kept of one line; the rest of a longer line is dropped, not carried over.
constexpr size_t kMaxLineBytes = 1023;
// Values past the sixteenth on a line are dropped without a report.
constexpr size_t kMaxValues = 16;
// Largest game size accepted from WindowSize.
constexpr int32_t kMaxGameSide = 16384;

// A number read like strtol with base 0 and a 32-bit long: an optional sign,
// "0x" hexadecimal, a leading 0 octal, else decimal; digits up to the first
// that does not fit; no digits give 0; values beyond the range are clamped.
int32_t ParseNumber(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  // A leading 0 selects octal even for a lone "0"; it then reads as digit 0 in base 8, which gives
  // the same value.
  if (i < s.size() && s[i] == '0') {
    const auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    // A hexadecimal digit must follow the x. Otherwise "0x" reads as octal, the 0 is taken and the
    // x ends the number: "0xZ" gives 0.
    if (i + 2 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X') && is_hex(s[i + 2])) {
      base = 16;
      i += 2;
    } else {
      base = 8;
    }
  }
  // Capping at 2^31 after each digit keeps the 64-bit sum from ever overflowing. 2^31 is exactly
  // enough to tell INT32_MIN apart from a positive overflow.
  uint64_t value = 0;  // held at 2^31 once beyond
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    // A digit too large for the base ends the number: "09" in octal reads as 0, and "12px" as 12.
    if (digit >= base) break;
    value = value * uint64_t(base) + uint64_t(digit);
    if (value > 0x80000000ull) value = 0x80000000ull;
  }
  // "-2147483648" reaches the cap and gives INT32_MIN; "3000000000" is capped too and gives
  // INT32_MAX below.
  if (negative) return value >= 0x80000000ull ? INT32_MIN : -int32_t(value);
  return value > 0x7FFFFFFFull ? INT32_MAX : int32_t(value);
}

// Cuts a text to at most max_bytes bytes without splitting a double-byte character.
std::string CutText(std::string_view text, size_t max_bytes) {
  // Advances one whole character at a time and stops before one that would cross max_bytes. With
  // max 3, "a" followed by two double-byte characters keeps 3 bytes: "a" and the first of them.
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t len = SjisCharLength(text, pos);
    if (pos + len > max_bytes) break;
    pos += len;
  }
  return std::string(text.substr(0, pos));
}

// True when the last character of the text is a single-byte backslash.
bool EndsWithBackslash(std::string_view text) {
  size_t last = std::string_view::npos;
  // Walks from the start, because a Shift-JIS double-byte character can have a backslash as its
  // second byte. Looking only at the last byte would mistake such a character for a folder
  // separator.
  for (size_t pos = 0; pos < text.size(); pos += SjisCharLength(text, pos)) last = pos;
  return last != std::string_view::npos && SjisCharLength(text, last) == 1 && text[last] == '\\';
}

struct ConfigLine {
  std::string_view key;
  std::vector<std::string_view> values;
};

// Splits one line (comment already removed) into its key and values.
// Answers false for a line that is ignored.
bool SplitLine(std::string_view line, ConfigLine& out) {
  auto is_separator = [](char c) { return c == ' ' || c == ',' || c == '\t'; };
  // Words are the runs between spaces, commas and tabs; "Key = 1, 2" and "Key=1 2" split alike. At
  // most `max` are kept.
  auto words = [&](std::string_view part, size_t max, std::vector<std::string_view>& into) {
    size_t pos = 0;
    while (pos < part.size()) {
      while (pos < part.size() && is_separator(part[pos])) ++pos;
      if (pos >= part.size()) break;
      const size_t start = pos;
      while (pos < part.size() && !is_separator(part[pos])) pos += SjisCharLength(part, pos);
      if (into.size() < max) into.push_back(part.substr(start, pos - start));
    }
  };
  const size_t equals = SjisFind(line, '=');
  std::vector<std::string_view> head;
  // Collecting two words is enough to tell that more than one precedes '='. Without '=' the whole
  // line is the key with no values, so "SkipDrawSmooth" alone switches that flag off.
  words(line.substr(0, equals), 2, head);
  // A blank line gives no words and is ignored here; ConfigApplyText decides whether to report it.
  if (head.size() != 1) return false;
  out.key = head[0];
  out.values.clear();
  if (equals != std::string_view::npos) words(line.substr(equals + 1), kMaxValues, out.values);
  return true;
}

void SetSaveDirectory(AppState& state, std::string_view value) {
  // Keep the folder and its backslash within kMaxPathLength - 1 bytes.
  std::string dir = CutText(value, kMaxPathLength - 2);
  if (!EndsWithBackslash(dir)) dir += '\\';
  state.SaveDataDirectory = dir;
  // The folder is kept in the state even when it does not exist and the user declines to create
  // it.
  if (DirectoryExists(dir)) return;
  // The question's text is the folder followed by the rest of its format.
  const std::string question = dir + (kSaveDirectoryMissingFormat + 2);
  // Any answer but OK leaves the folder uncreated; saves will then aim at a folder that is
  // missing.
  if (ShowMessageBox(kConfirmCaption, question, win::MB_OKCANCEL | win::MB_ICONINFORMATION) != win::IDOK) return;
  if (!MakeDirectories(dir)) {
    ShowMessageBox("Error", "Directory Create Error [" + dir + "]", win::MB_OK | win::MB_ICONERROR);
  }
}

// Applies one parsed line to state; keys are matched with their letter case, and unknown keys
// change nothing. Values that are not numbers are still read by ParseNumber, so "12px" sets 12.
void ApplyLine(AppState& state, const ConfigLine& line, const CursorFileLoader& load_cursor) {
  const std::string_view key = line.key;
  const std::vector<std::string_view>& v = line.values;
  const size_t n = v.size();
  auto number = [&](size_t i) { return ParseNumber(v[i]); };
  // Flag keys read no value as off: "PopmenuDisableViewMode" with no value clears it.
  auto flag_or_off = [&](bool& field) { field = n >= 1 && number(0) != 0; };
  // Number keys leave the field as it was when the line has no value.
  auto set_int = [&](int32_t& field) {
    if (n >= 1) field = number(0);
  };
  // Appends, so repeated lines for the same key build up one list.
  auto append_all = [&](std::vector<int32_t>& list) {
    for (size_t i = 0; i < n; ++i) list.push_back(number(i));
  };
  // The configured name is kept even when no loader is given or the load fails. The handle and the
  // loaded name change only on success, so a failed load keeps the previous cursor.
  auto cursor = [&](std::string& configured, CursorHandle& handle, std::string& loaded_name) {
    if (n < 1) return;
    configured = CutText(v[0], kMaxPathLength - 1);
    if (!load_cursor) return;
    if (CursorHandle c = load_cursor(configured)) {
      handle = c;
      loaded_name = configured;
    }
  };

  if (key == "WindowSize") {
    // A size of 0 or below (or an absurd one) would later divide by zero or
    // exhaust memory: such a line keeps the size as it was.
    if (n >= 2) {
      const int32_t w = number(0), h = number(1);
      if (w > 0 && h > 0 && w <= kMaxGameSide && h <= kMaxGameSide) {
        state.game_width = state.window_width = w;
        state.game_height = state.window_height = h;
      }
    }
  } else if (key == "NomalCursor") {
    cursor(state.configured_normal_cursor_file, state.normal_cursor, state.normal_cursor_file);
  } else if (key == "SelectCursor") {
    cursor(state.configured_select_cursor_file, state.select_cursor, state.select_cursor_file);
  } else if (key == "SaveDataIndexCommentStartLength") {
    set_int(state.SaveDataIndexCommentStartLength);
  } else if (key == "TransitionWaitType") {
    set_int(state.TransitionWaitType);
  } else if (key == "SelectPointSaveDataEnable" || key == "SaveDataIntoSelectPointData") {
    flag_or_off(state.SelectPointSaveDataEnable);
  } else if (key == "SaveDataIntoHistoryData") {
    flag_or_off(state.SaveDataIntoHistoryData);
  } else if (key == "SaveDataDirectory") {
    if (n >= 1) SetSaveDirectory(state, v[0]);
  } else if (key == "FileWriteFalseContinue") {
    flag_or_off(state.FileWriteFalseContinue);
  } else if (key == "HistoryStringVisibleCompleteOnly") {
    flag_or_off(state.HistoryStringVisibleCompleteOnly);
  } else if (key == "HistoryRowsMargin") {
    set_int(state.HistoryRowsMargin);
  } else if (key == "HistoryLineMargin") {
    set_int(state.HistoryLineMargin);
  } else if (key == "HistorySoundIconPositionType") {
    set_int(state.HistorySoundIconPositionType);
  } else if (key == "HistorySoundIconPositionSet") {
    if (n >= 2) state.HistorySoundIconPositionSet = {number(0), number(1)};
  } else if (key == "HistoryFontEffectSet") {
    set_int(state.HistoryFontEffectSet);
  } else if (key == "PopmenuDisableHistoryMode") {
    flag_or_off(state.PopmenuDisableHistoryMode);
  } else if (key == "PopmenuDisableViewMode") {
    flag_or_off(state.PopmenuDisableViewMode);
  } else if (key == "SkipDrawSmooth") {
    flag_or_off(state.SkipDrawSmooth);
  } else if (key == "SelectIDAutoSet") {
    flag_or_off(state.SelectIDAutoSet);
  } else if (key == "SoundVolumeType") {
    // Sets the two globals read by sound and movie, not a member of the state.
    SoundVolumeLogFlag = MovieVolumeLogFlag = n >= 1 && number(0) != 0;
  } else if (key == "FontShadowThickSize") {
    set_int(state.FontShadowThickSize);
  } else if (key == "FontBorderThickSize") {
    set_int(state.FontBorderThickSize);
  } else if (key == "SaveDataIntoKeyWaitIconNumber") {
    flag_or_off(state.SaveDataIntoKeyWaitIconNumber);
  } else if (key == "SaveDataIntoMouseCursor") {
    flag_or_off(state.SaveDataIntoMouseCursor);
  } else if (key == "SaveDataWithoutScriptData") {
    flag_or_off(state.SaveDataWithoutScriptData);
  } else if (key == "DebugMode_SaveDataWithoutScriptData") {
    // recognised and ignored
  } else if (key == "SaveDataWithoutGraphicTransmittance") {
    append_all(state.SaveDataWithoutGraphicTransmittance);
  } else if (key == "SaveDataWithoutGraphicLayer") {
    append_all(state.SaveDataWithoutGraphicLayer);
  } else if (key == "SaveDataWithoutGraphicFile") {
    append_all(state.SaveDataWithoutGraphicFile);
  } else if (key == "SpriteWithoutGraphicAttribute") {
    append_all(state.SpriteWithoutGraphicAttribute);
  } else if (key == "SkipScrollSpeed") {
    // Speeds of 0 or below are ignored rather than applied.
    if (n >= 1 && number(0) > 0) state.SkipScrollSpeed = number(0);
  } else if (key == "LineHeadManageCharacter") {
    // Only the first word is kept, so the characters cannot include a space, comma or tab. The
    // text is not cut to any length.
    if (n >= 1) state.line_head_characters = std::string(v[0]);
  } else if (key == "ModeExclusive") {
    // Unlike flag_or_off, a missing value leaves this setting unchanged; this is the kNeededFlag
    // kind in kConfigKeys.
    if (n >= 1) state.ModeExclusive = number(0) != 0;
  } else if (key == "SelectIsCenterIndicateOn") {
    if (n >= 1) state.SelectIsCenterIndicateOn = number(0) != 0;
  } else if (key == "WindowSizeVariable") {
    if (n >= 1) state.WindowSizeVariable = number(0) != 0;
  } else if (key == "SoundGroupNumberToSkipSilent") {
    set_int(state.SoundGroupNumberToSkipSilent);
  }
}

// What each key takes, for telling the author of a line that is not used.
enum class ConfigValues {
  kNumbers,      // `count` numbers
  kFlag,         // one number; without a value the flag is off
  kNeededFlag,   // one number; without a value the line changes nothing
  kText,         // one text
  kNumberList,   // 1 to 16 numbers
  kAny,          // recognised and ignored
};
// For kNumbers and kNeededFlag, count is how many values the line needs. For kNumberList, count is
// the least it accepts; kFlag and kAny are not checked against it.
struct ConfigKey {
  std::string_view key;
  ConfigValues values;
  size_t count;
};
// Must list the same keys as ApplyLine. A key applied there but missing here is still applied, yet
// reported as unknown.
constexpr ConfigKey kConfigKeys[] = {
    {"WindowSize", ConfigValues::kNumbers, 2},
    {"NomalCursor", ConfigValues::kText, 1},
    {"SelectCursor", ConfigValues::kText, 1},
    {"SaveDataIndexCommentStartLength", ConfigValues::kNumbers, 1},
    {"TransitionWaitType", ConfigValues::kNumbers, 1},
    {"SelectPointSaveDataEnable", ConfigValues::kFlag, 1},
    {"SaveDataIntoSelectPointData", ConfigValues::kFlag, 1},
    {"SaveDataIntoHistoryData", ConfigValues::kFlag, 1},
    {"SaveDataDirectory", ConfigValues::kText, 1},
    {"FileWriteFalseContinue", ConfigValues::kFlag, 1},
    {"HistoryStringVisibleCompleteOnly", ConfigValues::kFlag, 1},
    {"HistoryRowsMargin", ConfigValues::kNumbers, 1},
    {"HistoryLineMargin", ConfigValues::kNumbers, 1},
    {"HistorySoundIconPositionType", ConfigValues::kNumbers, 1},
    {"HistorySoundIconPositionSet", ConfigValues::kNumbers, 2},
    {"HistoryFontEffectSet", ConfigValues::kNumbers, 1},
    {"PopmenuDisableHistoryMode", ConfigValues::kFlag, 1},
    {"PopmenuDisableViewMode", ConfigValues::kFlag, 1},
    {"SkipDrawSmooth", ConfigValues::kFlag, 1},
    {"SelectIDAutoSet", ConfigValues::kFlag, 1},
    {"SoundVolumeType", ConfigValues::kFlag, 1},
    {"FontShadowThickSize", ConfigValues::kNumbers, 1},
    {"FontBorderThickSize", ConfigValues::kNumbers, 1},
    {"SaveDataIntoKeyWaitIconNumber", ConfigValues::kFlag, 1},
    {"SaveDataIntoMouseCursor", ConfigValues::kFlag, 1},
    {"SaveDataWithoutScriptData", ConfigValues::kFlag, 1},
    {"DebugMode_SaveDataWithoutScriptData", ConfigValues::kAny, 0},
    {"SaveDataWithoutGraphicTransmittance", ConfigValues::kNumberList, 1},
    {"SaveDataWithoutGraphicLayer", ConfigValues::kNumberList, 1},
    {"SaveDataWithoutGraphicFile", ConfigValues::kNumberList, 1},
    {"SpriteWithoutGraphicAttribute", ConfigValues::kNumberList, 1},
    {"SkipScrollSpeed", ConfigValues::kNumbers, 1},
    {"LineHeadManageCharacter", ConfigValues::kText, 1},
    {"ModeExclusive", ConfigValues::kNeededFlag, 1},
    {"SelectIsCenterIndicateOn", ConfigValues::kNeededFlag, 1},
    {"WindowSizeVariable", ConfigValues::kNeededFlag, 1},
    {"SoundGroupNumberToSkipSilent", ConfigValues::kNumbers, 1},
};

// A whole number as the reader takes it: decimal, "0x" hexadecimal or
// octal with a leading 0, with an optional sign.
bool IsNumberText(std::string_view s) {
  // Stricter than ParseNumber: "09" and "12px" are rejected although ParseNumber reads them as 0
  // and 12. A lone sign is rejected too.
  size_t i = s.empty() || (s[0] != '+' && s[0] != '-') ? 0 : 1;
  const std::string_view d = s.substr(i);
  // Only with a digit after "0x". Otherwise "0x" falls through to the octal test, where the x
  // fails it.
  if (d.size() > 2 && d[0] == '0' && (d[1] == 'x' || d[1] == 'X'))
    return d.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string_view::npos;
  if (d.empty()) return false;
  return d.find_first_not_of(d[0] == '0' ? "01234567" : "0123456789") == std::string_view::npos;
}

// Why a line changes nothing or not what it says; empty when it is used
// as written.
std::string ConfigLineFault(const ConfigLine& line) {
  const ConfigKey* k = nullptr;
  for (const ConfigKey& c : kConfigKeys)
    if (c.key == line.key) k = &c;
  if (!k) return "unknown key (keys are matched with their letter case)";
  const size_t n = line.values.size();
  // Every value of a number key is checked, including those past the required count.
  const bool numbers = k->values != ConfigValues::kText && k->values != ConfigValues::kAny;
  if (numbers)
    for (std::string_view v : line.values)
      if (!IsNumberText(v)) return "'" + std::string(v) + "' is not a number";
  // A flag with no value is used as written (it means off), so only the other kinds need their
  // count. "WindowSize=640" yields "needs 2 values".
  if (k->values != ConfigValues::kFlag && k->values != ConfigValues::kAny && n < k->count)
    return "needs " + std::to_string(k->count) + (k->count == 1 ? " value" : " values") + "; the line is not used";
  // The count check above has already returned for fewer than two values, so both indexes exist
  // here. In the same way, the SkipScrollSpeed test below always has one value.
  if (line.key == "WindowSize" && !(ParseNumber(line.values[0]) > 0 && ParseNumber(line.values[1]) > 0 &&
                                    ParseNumber(line.values[0]) <= kMaxGameSide &&
                                    ParseNumber(line.values[1]) <= kMaxGameSide))
    return "the size must be 1 to " + std::to_string(kMaxGameSide) + " each way; the line is not used";
  if (line.key == "SkipScrollSpeed" && ParseNumber(line.values[0]) <= 0)
    return "the speed must be above 0; the line is not used";
  return {};
}

// The line without its comment: "//" outside a double-byte character starts one.
std::string_view StripComment(std::string_view line) {
  // Only character starts are tested, so a value containing "//", such as a folder written with
  // doubled slashes, is cut there too.
  for (size_t pos = 0; pos < line.size(); pos += SjisCharLength(line, pos)) {
    if (line[pos] == '/' && pos + 1 < line.size() && line[pos + 1] == '/') return line.substr(0, pos);
  }
  return line;
}

}  // namespace

bool ConfigLoad(AppState& state, const CursorFileLoader& load_cursor) {
  std::vector<uint8_t> data;
  // No default.ini leaves every default in place.
  if (!ReadGameFile("default.ini", data)) return false;
  ConfigApplyText(state, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), load_cursor);
  return true;
}

void ConfigApplyText(AppState& state, std::string_view text, const CursorFileLoader& load_cursor) {
  // The text ends at its first zero byte, like the C string it is read as.
  if (const size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);

  std::string line;
  ConfigLine parsed;
  size_t pos = 0;
  int32_t line_number = 1;  // as an editor counts, for error.log
  while (pos < text.size()) {
    line_number += int32_t(pos > 0 && text[pos - 1] == '\n');
    // One line: up to CR or LF, at most kMaxLineBytes bytes kept; double-byte
    // characters stay whole. The line end is consumed one character at a time.
    line.clear();
    bool full = false;
    while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') {
      const size_t len = SjisCharLength(text, pos);
      // Once a character would pass the limit, the rest of the line is dropped, even shorter
      // characters that would still fit.
      if (line.size() + len > kMaxLineBytes) full = true;
      if (!full) line.append(text.substr(pos, len));
      pos += len;
    }
    // Consumes one line-end byte. The LF of a CR LF pair then starts an empty line, which is
    // skipped below.
    if (pos < text.size()) ++pos;
    if (line.empty()) continue;
    const std::string_view content = StripComment(line);
    std::string fault;
    // The fault check does not stop the line from being applied; the report only describes what
    // was taken.
    if (SplitLine(content, parsed)) {
      fault = ConfigLineFault(parsed);
      ApplyLine(state, parsed, load_cursor);
    } else if (content.find_first_not_of(" ,\t") != std::string_view::npos) {
      fault = "two words before '='; the line is not used";
    }
    // The report quotes the kept line with its comment, as it stood in the file.
    if (!fault.empty()) ErrorLogWrite("default.ini:" + std::to_string(line_number) + ": " + fault + " [" + line + "]");
  }
}
