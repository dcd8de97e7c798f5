// The headless input file: its lines, and the window messages each event
// becomes.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>

#include "platform/run_options.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace {

// Client points travel as the signed 16-bit halves of an lParam (MakeLParam, LParamX), so a
// coordinate outside plus or minus 32767 makes the line bad rather than wrapping.
constexpr int64_t kMaxCoordinate = 32767;
constexpr int64_t kMaxWaitMs = 3600000;  // an hour
// The wheel delta is notches times WHEEL_DELTA in the signed 16-bit high word of wParam; with 120
// a notch this allows 273 notches (32760).
constexpr int64_t kMaxWheelNotches = 32767 / win::WHEEL_DELTA;

// Folds ASCII a-z only; every other byte, including those of multi-byte text, is compared as it
// stands.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Takes an optional sign, then an optional 0x prefix only when digits follow it, so "-0x1F" gives
// -31 and "0x" alone fails on the 'x'. The whole text must be digits; trailing characters make it
// fail.
bool ParseInt(std::string_view s, int64_t* out) {
  if (s.empty()) return false;
  int base = 10;
  bool negative = false;
  if (s[0] == '-' || s[0] == '+') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // At most 12 digits keeps every value far inside int64, so negating it cannot overflow.
  if (s.empty() || s.size() > 12) return false;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  *out = negative ? -v : v;
  return true;
}

// Runs of spaces and tabs separate tokens and never make empty ones; a blank line gives no tokens.
std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// The line after its first word and the blanks that follow it.
std::string_view RestAfterWord(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // For "file   my save.dat" this gives "my save.dat": blanks inside and at the end of the rest
  // are kept.
  return line.substr(i);
}

// The words of a text line: in double quotes they are taken as they stand
// inside them, blanks at either end included.
std::string_view Unquoted(std::string_view words) {
  // Only a pair of quotes at both ends is stripped, so a lone quote stays part of the words; "\"
  // two\"" gives "  two".
  if (words.size() >= 2 && words.front() == '"' && words.back() == '"') return words.substr(1, words.size() - 2);
  return words;
}

// The composition of the last "compose" line until its "commit".
std::mutex g_composition_mutex;
// Written by compose and commit events and read by the backend through ScriptedComposition, always
// under g_composition_mutex.
std::string g_composition;

// One WM_UNICHAR per decoded code point; a code point Utf8NextCodePoint reports as kNoCodePoint is
// dropped, so malformed bytes type nothing.
std::vector<HostMessage> TypedMessages(std::string_view utf8) {
  std::vector<HostMessage> out;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const uint32_t cp = Utf8NextCodePoint(utf8, &pos);
    if (cp != kNoCodePoint) out.push_back({win::WM_UNICHAR, cp, 0});
  }
  return out;
}

struct KeyName {
  const char* name;
  uint32_t vk;
};

// Several names share a code (ENTER and RETURN, ESC and ESCAPE); names are matched without regard
// to case after any VK_ prefix is removed.
constexpr KeyName kKeyNames[] = {
    {"LBUTTON", win::VK_LBUTTON}, {"RBUTTON", win::VK_RBUTTON}, {"MBUTTON", win::VK_MBUTTON},
    {"BACK", win::VK_BACK},       {"TAB", win::VK_TAB},         {"RETURN", win::VK_RETURN},
    {"ENTER", win::VK_RETURN},    {"SHIFT", win::VK_SHIFT},     {"CONTROL", win::VK_CONTROL},
    {"CTRL", win::VK_CONTROL},    {"MENU", win::VK_MENU},       {"ALT", win::VK_MENU},
    {"PAUSE", win::VK_PAUSE},     {"ESCAPE", win::VK_ESCAPE},   {"ESC", win::VK_ESCAPE},
    {"SPACE", win::VK_SPACE},     {"PRIOR", win::VK_PRIOR},     {"PAGEUP", win::VK_PRIOR},
    {"NEXT", win::VK_NEXT},       {"PAGEDOWN", win::VK_NEXT},   {"END", win::VK_END},
    {"HOME", win::VK_HOME},       {"LEFT", win::VK_LEFT},       {"UP", win::VK_UP},
    {"RIGHT", win::VK_RIGHT},     {"DOWN", win::VK_DOWN},       {"INSERT", win::VK_INSERT},
    {"DELETE", win::VK_DELETE},   {"LSHIFT", win::VK_LSHIFT},   {"RSHIFT", win::VK_RSHIFT},
    {"LCONTROL", win::VK_LCONTROL}, {"RCONTROL", win::VK_RCONTROL}, {"APPS", win::VK_APPS},
};

}  // namespace

uint32_t VirtualKeyFromName(std::string_view name) {
  // 0 is the "unknown" answer, which makes a key line bad.
  if (name.empty()) return 0;
  // A letter names its own key; a digit is a number like any other, so that
  // "8" is Backspace and "9" Tab.
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    // An ASCII letter's VK code is its upper-case character code, so "a" and "A" both give 65.
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c);
  }
  int64_t v = 0;
  // Anything that parses as a number is decided here and never looked up as a name: "8" gives
  // Backspace, "0x1B" gives 27, and 0 or 300 give 0.
  if (ParseInt(name, &v)) return v >= 1 && v <= 254 ? static_cast<uint32_t>(v) : 0;
  // The prefix is stripped only when something follows it, so "vk_escape" finds ESCAPE while "VK_"
  // alone stays unknown.
  if (name.size() > 3 && EqualNoCase(name.substr(0, 3), "VK_")) name.remove_prefix(3);
  for (const auto& k : kKeyNames)
    if (EqualNoCase(name, k.name)) return k.vk;
  // F1 .. F24
  if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f') && ParseInt(name.substr(1), &v) &&
      v >= 1 && v <= 24 && name[1] != '-' && name[1] != '+')
    return win::VK_F1 + static_cast<uint32_t>(v - 1);
  // NUMPAD0 .. NUMPAD9
  if (name.size() == 7 && EqualNoCase(name.substr(0, 6), "NUMPAD") && name[6] >= '0' && name[6] <= '9')
    return win::VK_NUMPAD0 + static_cast<uint32_t>(name[6] - '0');
  // F0, F25, "F+1" and any other unmatched name end here.
  return 0;
}

namespace {

// The values after the word of a line of the event's kind, into the event;
// false when they are not as the line's form asks.
template <typename Point>
bool ParseInputValues(InputEvent& e, const std::vector<std::string_view>& t, std::string_view line,
                      const Point& point) {
  // point(i) reads tokens i and i+1 into e.x and e.y and fails on a bad or out-of-range number.
  switch (e.kind) {
    case InputEvent::Kind::kClick:
    case InputEvent::Kind::kRightClick:
    case InputEvent::Kind::kMove:
      return t.size() == 3 && point(1);
    case InputEvent::Kind::kKey:
      // With the wrong number of tokens value stays 0, so the line is bad.
      if (t.size() == 2) e.value = VirtualKeyFromName(t[1]);
      return e.value != 0;
    case InputEvent::Kind::kWheel:
      // Both -1 is what InputEventMessages reads as the centre of the game screen.
      e.x = e.y = -1;  // the centre of the screen unless a point is given
      // Zero notches are rejected; a point, when given, is parsed before the notch count.
      return (t.size() == 2 || (t.size() == 4 && point(2))) && ParseInt(t[1], &e.value) && e.value != 0 &&
             e.value >= -kMaxWheelNotches && e.value <= kMaxWheelNotches;
    case InputEvent::Kind::kMenu:
      // The id must fit the low word of WM_COMMAND's wParam.
      return t.size() == 2 && ParseInt(t[1], &e.value) && e.value >= 0 && e.value <= 0xFFFF;
    case InputEvent::Kind::kWait:
      return t.size() == 2 && ParseInt(t[1], &e.value) && e.value >= 0 && e.value <= kMaxWaitMs;
    case InputEvent::Kind::kText:
      // Taken from the raw line, not from the tokens, so blanks between words survive; `text ""`
      // unquotes to nothing and is a bad line.
      e.text = std::string(Unquoted(RestAfterWord(line)));
      return !e.text.empty();
    case InputEvent::Kind::kFile:
      // Quotes are not stripped here, so they stay part of the path.
      e.text = std::string(RestAfterWord(line));
      return !e.text.empty();
    case InputEvent::Kind::kCompose:
      e.text = std::string(Unquoted(RestAfterWord(line)));
      return !e.text.empty();
    case InputEvent::Kind::kSize:
      return t.size() == 3 && point(1) && e.x > 0 && e.y > 0;
    case InputEvent::Kind::kCommit:
    case InputEvent::Kind::kClose:
      return t.size() == 1;
  }
  // Reached only for a value outside the enum's kinds.
  return false;
}

}  // namespace

// Without a space the whole form is the word.
std::string_view InputLineWord(const InputLine& line) { return line.form.substr(0, line.form.find(' ')); }

// Null for a word no line form has, which makes its line bad.
const InputLine* InputLineFind(std::string_view word) {
  for (const InputLine& l : kInputLines)
    if (EqualNoCase(word, InputLineWord(l))) return &l;
  return nullptr;
}

InputScript ParseInputScript(std::string_view text) {
  InputScript script;
  int line_number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // A final newline ends the loop without an extra empty line; blank and comment lines still
    // count, so line numbers match the file.
    pos = end + 1;
    ++line_number;
    // Accepts CRLF files.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> t = Split(line);
    // The '#' test looks at the first token, so blanks may come before it.
    if (t.empty() || t[0][0] == '#') continue;

    InputEvent e;
    e.line = line_number;
    bool ok = false;
    // Shared by every kind that takes a point; it writes into e only after both numbers pass the
    // range check.
    auto point = [&](size_t at) {
      int64_t x = 0, y = 0;
      if (!ParseInt(t[at], &x) || !ParseInt(t[at + 1], &y)) return false;
      if (x < -kMaxCoordinate || x > kMaxCoordinate || y < -kMaxCoordinate || y > kMaxCoordinate) return false;
      e.x = static_cast<int>(x);
      e.y = static_cast<int>(y);
      return true;
    };
    const InputLine* known = InputLineFind(t[0]);
    if (known) {
      e.kind = known->kind;
      // An unknown word leaves ok false, so the line lands in bad_lines.
      ok = ParseInputValues(e, t, line, point);
    }
    if (ok)
      script.events.push_back(e);
    else
      script.bad_lines.push_back(line_number);
  }
  return script;
}

std::string ScriptedComposition() {
  std::lock_guard<std::mutex> g(g_composition_mutex);
  return g_composition;
}

void ScriptedCompositionClear() {
  std::lock_guard<std::mutex> g(g_composition_mutex);
  g_composition.clear();
}

std::vector<HostMessage> InputEventMessages(const InputEvent& event, const PictureArea& area, int game_width,
                                            int game_height) {
  int x = event.x, y = event.y;
  // The centre is taken in game points before mapping, e.g. 320,240 for a 640 x 480 game.
  if (event.kind == InputEvent::Kind::kWheel && x < 0 && y < 0) {
    x = game_width / 2;
    y = game_height / 2;
  }
  GameToClientPoint(area, game_width, game_height, &x, &y);
  intptr_t at = MakeLParam(x, y);
  switch (event.kind) {
    // The move comes first so the pointer stands at the point when the button goes down; the down
    // message carries MK_LBUTTON because the button is then held.
    case InputEvent::Kind::kClick:
      return {{win::WM_MOUSEMOVE, 0, at},
              {win::WM_LBUTTONDOWN, win::MK_LBUTTON, at},
              {win::WM_LBUTTONUP, 0, at}};
    case InputEvent::Kind::kRightClick:
      return {{win::WM_MOUSEMOVE, 0, at},
              {win::WM_RBUTTONDOWN, win::MK_RBUTTON, at},
              {win::WM_RBUTTONUP, 0, at}};
    case InputEvent::Kind::kMove: return {{win::WM_MOUSEMOVE, 0, at}};
    case InputEvent::Kind::kKey: {
      // Scan code 0, no repeat and no Alt; KeyMessageFor still makes F10 and the Alt key system
      // key messages.
      uint32_t vk = static_cast<uint32_t>(event.value) & 0xFF;
      return {{KeyMessageFor(vk, false, false), vk, KeyMessageLParam(0, false, false, false)},
              {KeyMessageFor(vk, true, false), vk, KeyMessageLParam(0, false, true, false)}};
    }
    case InputEvent::Kind::kWheel:
      // Notches become the delta, e.g. -2 gives -240 in the high word, with no MK_* flags.
      return {{win::WM_MOUSEWHEEL, WheelWParam(static_cast<int>(event.value) * win::WHEEL_DELTA, 0), at}};
    case InputEvent::Kind::kMenu:
      return {{win::WM_COMMAND, MakeWParam(static_cast<int>(event.value), 0), 0}};
    case InputEvent::Kind::kClose: return {{win::WM_CLOSE, 0, 0}};
    case InputEvent::Kind::kText: return TypedMessages(event.text);
    case InputEvent::Kind::kCompose: {
      // The composition the backend shows (ScriptedComposition), then the
      // messages an input method's work sends.
      std::lock_guard<std::mutex> g(g_composition_mutex);
      // The text is set before the messages are returned, so handlers see the new words; only the
      // first compose since a commit starts a composition.
      const bool started = !g_composition.empty();
      g_composition = event.text;
      if (started) return {{win::WM_IME_COMPOSITION, 0, 0}};
      return {{win::WM_IME_STARTCOMPOSITION, 0, 0}, {win::WM_IME_COMPOSITION, 0, 0}};
    }
    case InputEvent::Kind::kCommit: {
      std::lock_guard<std::mutex> g(g_composition_mutex);
      // Ends the composition, then types its text; with no composition only WM_IME_ENDCOMPOSITION
      // is sent.
      std::vector<HostMessage> out{{win::WM_IME_ENDCOMPOSITION, 0, 0}};
      const std::vector<HostMessage> typed = TypedMessages(g_composition);
      out.insert(out.end(), typed.begin(), typed.end());
      g_composition.clear();
      return out;
    }
    case InputEvent::Kind::kSize: {
      // The size is in client points already: the drag starts from the
      // client area the picture fills.
      const uint32_t edge = SizingEdgeFor(area.width, area.height, event.x, event.y);
      return {{win::WM_SIZING, edge, MakeLParam(event.x, event.y)}};
    }
    case InputEvent::Kind::kWait:
    case InputEvent::Kind::kFile: return {};
  }
  return {};
}
