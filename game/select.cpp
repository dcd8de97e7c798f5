#include "game/select.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound_manager.h"
#include "base/app_state.h"
#include "game/area.h"
#include "game/click_wait.h"
#include "game/message.h"
#include "game/select_settings.h"
#include "game/system_commands.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/main_window.h"
#include "graphics/sprite.h"
#include "graphics/transition.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "script/app_link.h"
#include "script/assign.h"
#include "script/command_table.h"
#include "script/selecter.h"
#include "script/services.h"

bool (*SelectSaveSlotZero)(classScriptEngine& engine) = nullptr;
void (*SelectHistoryView)(classScriptEngine& engine) = nullptr;
SelectLastRun SelectLast;

void SelectSkipBlock(classScriptFrame& f) {
  const int32_t end = f.BlockEnd(f.next_line);
  if (end >= 0) f.next_line = end;
}

namespace {

bool RequestToLeave() { return theAppState.LeaveRequested(); }

void LayerMissingBox(const char* what, const char* command, classScriptFrame& f, int32_t layer, int32_t id) {
  char text[512];
  std::snprintf(text, sizeof text, "%s\n\nCommand[%s]\nScripte[%s]\n\nGraphicLayerNumber[%d]\nSelectLine[%d]", what,
                command, f.name.c_str(), layer, id + 1);
  ShowMessageBox("Graphic Layer Error", text, win::MB_OK | win::MB_ICONERROR);
}

// The keywords a selection reads at its block's first level.
enum class SelectKeyword {
  kCase,
  kCase2,
  kMouseCase,
  kMouseCase2,
  kMouseCase2Already,
  kMouseKeyCase,
  kKeyTableCase,
  kWindowMessageCase,
  kTimeInterrupt,
  kIntervalInterrupt,
  kKeyOverPrev,
  kKeyOverNext,
  kTabGrurpCheng,
  kAlreadyIndicatePreceding,
  kTogetherIndicateCase,
  kIndicateUsualCase,
  kIndicateUsualTimeCase,
  kIndicateCase,
  kIndicateString,
  kIndicateStringC,
};

struct SelectKeywordName {
  const char* name;
  SelectKeyword keyword;
};

constexpr SelectKeywordName kSelectKeywords[] = {
    {"Case", SelectKeyword::kCase},
    {"Case2", SelectKeyword::kCase2},
    {"MouseCase", SelectKeyword::kMouseCase},
    {"MouseCase2", SelectKeyword::kMouseCase2},
    {"MouseCase2Already", SelectKeyword::kMouseCase2Already},
    {"MouseKeyCase", SelectKeyword::kMouseKeyCase},
    {"KeyTableCase", SelectKeyword::kKeyTableCase},
    {"WindowMessageCase", SelectKeyword::kWindowMessageCase},
    {"TimeInterrupt", SelectKeyword::kTimeInterrupt},
    {"IntervalInterrupt", SelectKeyword::kIntervalInterrupt},
    {"KeyOverPrev", SelectKeyword::kKeyOverPrev},
    {"KeyOverNext", SelectKeyword::kKeyOverNext},
    {"TabGrurpCheng", SelectKeyword::kTabGrurpCheng},
    {"AlreadyIndicatePreceding", SelectKeyword::kAlreadyIndicatePreceding},
    {"TogetherIndicateCase", SelectKeyword::kTogetherIndicateCase},
    {"IndicateUsualCase", SelectKeyword::kIndicateUsualCase},
    {"IndicateUsualTimeCase", SelectKeyword::kIndicateUsualTimeCase},
    {"IndicateCase", SelectKeyword::kIndicateCase},
    {"IndicateString", SelectKeyword::kIndicateString},
    {"IndicateStringC", SelectKeyword::kIndicateStringC},
};

// Flag bits of MouseCase (its 13th argument; MouseCase2 shares the cursor bit).
constexpr int32_t kMouseCaseChooseOnEntry = 0x01;  // chosen as soon as the pointer enters it
constexpr int32_t kMouseCaseSelectCursor = 0x80;   // the select cursor shows over it
// Flag bits of MouseCase2 (its 15th argument).
constexpr int32_t kMouseCase2NotTabStop = 0x01;
constexpr int32_t kMouseCase2PassThrough = 0x02;
constexpr int32_t kMouseCase2LoopHoverSound = 0x04;
constexpr int32_t kMouseCase2NoKeyNavigation = 0x08;
// Flag bit of MouseKeyCase (its 14th argument): never focused.
constexpr int32_t kMouseKeyCaseNoFocus = 0x20;

// The keyword a command name is; none for any other command.
std::optional<SelectKeyword> SelectKeywordOf(const std::string& name);

// One run of the selection engine.
class SelectBuild {
 public:
  SelectBuild(classScriptEngine& e, classScriptFrame& frame, int32_t argc, const ScriptArg* argv)
      : engine(e), f(frame), argc_(argc), argv_(argv), sel(&theMainWindow) {}

  std::optional<ScriptValue> Run();

 private:
  // ---- building ----
  void Scan();
  void Evaluate(int32_t pc, int32_t argc, int32_t target);
  void Build(const std::string& name, int32_t pc, int32_t argc);
  // One builder per keyword; cont is the line the item's choice continues at.
  void BuildCase(int32_t cont, int32_t o);
  void BuildMouseCase(int32_t cont);
  classSelecterItem* MouseCase2Item(int32_t cont, bool& before);
  void BuildMouseCase2(int32_t cont);
  void BuildMouseCase2Already(int32_t cont);
  void BuildMouseKeyCase(int32_t cont);
  void BuildKeyTableCase(int32_t cont);
  void BuildInterrupt(int32_t cont, uint32_t kind);
  void BuildKeyOver(int32_t cont, bool before_first);
  void BuildAlreadyIndicatePreceding();
  void BuildTogetherIndicateCase(int32_t cont);
  void BuildIndicateUsualCase(int32_t cont, int32_t o);
  void BuildIndicateCase(int32_t cont);
  void BuildIndicateString(bool centred);
  void RectFrom(classSelecterItem* item, int32_t first);
  classSelecterItem* DisplayItem(int32_t cont, uint32_t kind);
  int32_t TakeId(int32_t continuation) {
    continuation_.push_back(continuation);
    return next_id_++;
  }
  bool ChosenBefore(int32_t id, int32_t continuation);
  classGraphicLayer* Layer(int32_t n) { return ScriptFindLayer(engine, n); }
  classSprite* PatternSprite(int32_t display, int32_t base, int32_t x, int32_t y, int32_t pattern, bool shown,
                             bool animated_all = false);
  classSprite* TextSprite(classGraphicLayer* l, const char* text, int32_t x, int32_t y, uint32_t colour, bool shown);
  // Sprites of a mouse case: normal and pointed (and third) from display/base.
  void CaseSprites(classSelecterItem* item, const char* command, int32_t id, int32_t display, int32_t base, int32_t x,
                   int32_t y, int32_t normal, int32_t pointed, int32_t third, bool boxes);
  void CaseText(classSelecterItem* item, int32_t id, const char* text, bool has_pos, int32_t px, int32_t py,
                bool chosen_before, bool has_rect);
  // Pointed and chosen sounds: slots looked up by number (a negative number
  // or a missing slot sets none), again after every interrupt block, which
  // may have deleted slots.
  struct ItemSounds {
    classSelecterItem* item;
    int32_t pointed, chosen;
  };
  void Sounds(classSelecterItem* item, int32_t pointed_index, int32_t chosen_index);
  void LookUpSounds(const ItemSounds& s);
  void AddTimer(uint32_t kind, int32_t due, int32_t interval, int32_t line);
  void SortTimers();
  void SystemItems();
  // ---- waiting ----
  int32_t WaitLoop(bool& menu_started);
  void RunInterrupt(const SelectTimerEntry& entry);
  void ForgetLostSprites();
  void SyncIcons() {
    AppState& s = theAppState;
    ModeIconSync(engine, s.auto_mode.load(), s.already_skip_mode.load(), s.skip_mode.load());
  }
  // The automatic-play area in force: the one shown while automatic play
  // runs, else the one that starts it.
  static const AreaDefinition& AutoModeArea() {
    return Areas.fixed[theAppState.auto_mode.load() ? kAreaAutoModeExecute : kAreaAutoMode];
  }
  void AreaItemRefresh(classSelecterItem*& item, int32_t id, const AreaDefinition& area);
  void ScriptAreaItems();
  // Leaves the selection for a menu script: the selection runs again when
  // the menu returns. Answers the id to leave with.
  int32_t StartMenu(int32_t choice, const std::string& script, bool& menu_started);
  // Whether a script area (or key binding) was chosen.
  bool IsScriptArea(int32_t choice) const { return first_area_ >= 0 && choice >= first_area_; }

  // Argument i of the line being built (null beyond the count).
  const ScriptArg& A(int32_t i) const {
    static const ScriptArg none;
    return i >= 0 && i < int32_t(args_.size()) ? args_[size_t(i)] : none;
  }
  int32_t I(int32_t i) const { return A(i).Int(); }
  bool Has(int32_t i) const { return !A(i).IsNull(); }

  classScriptEngine& engine;
  classScriptFrame& f;
  int32_t argc_;
  const ScriptArg* argv_;
  classSelecter sel;
  bool in_menu_ = false;
  int32_t next_id_ = 0;
  std::vector<int32_t> continuation_;  // per id: the line its choice continues at (-1: none)
  std::vector<classSprite*> sprites_;
  std::vector<SelectTimerEntry> timers_;
  size_t cursor_ = 0;
  int32_t history_ = -1, erase_ = -1, skip_ = -1, auto_ = -1, already_ = -1, first_area_ = -1, sub_menu_ = -1;
  int32_t area_count_ = 0;  // script areas that have ids
  classSelecterItem* auto_item_ = nullptr;     // the item of the automatic-play area in force
  classSelecterItem* already_item_ = nullptr;  // the item of the already-skip area
  int32_t last_x_ = 0, last_y_ = 0;
  bool last_chosen_before_ = false;
  std::vector<ScriptArg> args_;
  int32_t argc_line_ = 0;  // argument count of the line being built
  int32_t usable_cases_ = 0;     // choices whose lines have what they need
  int32_t malformed_cases_ = 0;  // choices whose lines lack arguments (noted in error.log)
  std::vector<ItemSounds> item_sounds_;
  bool tab_ = false;
};

bool SelectBuild::ChosenBefore(int32_t id, int32_t continuation) {
  if (theAppState.SelectIDAutoSet)
    return f.already_read.Get(continuation);
  if (f.select_number_set) return SelectAlreadyCheck(f.select_number, id);
  return false;
}

classSprite* SelectBuild::PatternSprite(int32_t display, int32_t base, int32_t x, int32_t y, int32_t pattern,
                                        bool shown, bool animated_all) {
  if (pattern < 0 || int32_t(sprites_.size()) >= kSelectSpriteLimit) return nullptr;
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* d = Layer(display);
  classGraphicLayer* b = Layer(base);
  if (!d || !b) return nullptr;
  auto sprite = std::make_unique<classSprite>();
  if (!sprite->SetPattern(&b->image, pattern, x, y, animated_all ? 1 : 0, shown ? 1 : 0)) {
    ScriptNoteMissingPattern(engine, b->image, pattern);
    return nullptr;
  }
  sprite->kind = kSpriteLayerPattern;
  sprite->layer = d;
  classSprite* s = LayerAddSprite(*d, std::move(sprite));
  if (s) sprites_.push_back(s);
  return s;
}

classSprite* SelectBuild::TextSprite(classGraphicLayer* l, const char* text, int32_t x, int32_t y, uint32_t colour,
                                     bool shown) {
  if (!l || int32_t(sprites_.size()) >= kSelectSpriteLimit) return nullptr;
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* tw = ScriptTextWindow(engine);
  const int32_t slot = tw ? tw->fontSlot : 0;
  classSprite* s = LayerPutText(*l, text, slot, colour, x, y, -1, 0xFFFFFFFFu, 0xFFFFFFFFu);
  if (!s) return nullptr;
  s->visible = shown ? 1 : 0;
  sprites_.push_back(s);
  return s;
}

void SelectBuild::CaseSprites(classSelecterItem* item, const char* command, int32_t id, int32_t display, int32_t base,
                              int32_t x, int32_t y, int32_t normal, int32_t pointed, int32_t third, bool boxes) {
  const bool any = normal >= 0 || pointed >= 0 || third >= 0;
  if (!Layer(display)) {
    if (boxes && any) LayerMissingBox("Display Graphic Layer Not Found", command, f, display, id);
    return;
  }
  if (!Layer(base)) {
    if (boxes && any) LayerMissingBox("Sprite Base Graphic Layer Not Found", command, f, base, id);
    return;
  }
  item->normal_sprite = PatternSprite(display, base, x, y, normal, !item->disabled);
  item->hover_sprite = PatternSprite(display, base, x, y, pointed, false);
  if (third != INT_MIN) item->disabled_sprite = PatternSprite(display, base, x, y, third, item->disabled != 0);
}

void SelectBuild::Sounds(classSelecterItem* item, int32_t pointed_index, int32_t chosen_index) {
  const int32_t pointed = pointed_index >= 0 && Has(pointed_index) ? I(pointed_index) : -1;
  const int32_t chosen = chosen_index >= 0 && Has(chosen_index) ? I(chosen_index) : -1;
  if (pointed < 0 && chosen < 0) return;
  item_sounds_.push_back({item, pointed, chosen});
  LookUpSounds(item_sounds_.back());
}

void SelectBuild::LookUpSounds(const ItemSounds& s) {
  CriticalSectionGuard lock(SoundLock());
  s.item->hover_sound = s.pointed >= 0 ? engine.sound_manager.FindSlot(s.pointed) : nullptr;
  s.item->decide_sound = s.chosen >= 0 ? engine.sound_manager.FindSlot(s.chosen) : nullptr;
}

void SelectBuild::CaseText(classSelecterItem* item, int32_t id, const char* text, bool has_pos, int32_t px, int32_t py,
                           bool chosen_before, bool has_rect) {
  const SelectSettingsRecord& s = SelectSettings;
  classGraphicLayer* l = Layer(s.case_layer);
  int32_t x = px, y = py;
  if (!has_pos) {
    const int64_t cx = l ? l->cursorX : 0, cy = l ? l->cursorY : 0;
    x = LayerSaturate(int64_t(id) * s.step_x + cx + s.offset_x);
    y = LayerSaturate(int64_t(id) * s.step_y + cy + s.offset_y);
  }
  last_x_ = x;
  last_y_ = y;
  classGraphicLayer* tw = ScriptTextWindow(engine);
  const uint32_t window_colour = tw ? tw->textColour : 0xFFFFFFu;
  auto colour = [&](int32_t c, int32_t chosen) {
    if (chosen_before && chosen != -1) c = chosen;
    return c == -1 ? window_colour : uint32_t(c);
  };
  if (s.mode == 0) {
    item->normal_sprite = TextSprite(l, text, x, y, colour(s.normal_colour, s.chosen_normal_colour), true);
    item->hover_sprite = TextSprite(l, text, x, y, colour(s.pointed_colour, s.chosen_pointed_colour), false);
  } else if (s.mode == 2) {
    item->normal_sprite = TextSprite(l, text, x, y, colour(s.normal_colour, s.chosen_normal_colour), true);
    if (l) item->hover_sprite = PatternSprite(s.case_layer, s.sprite_layer, x, y, s.sprite_pattern, false);
  }
  if (has_rect) return;
  const int64_t lx = l ? LayerTruncate(l->x) : 0, ly = l ? LayerTruncate(l->y) : 0;
  const int64_t step = s.step_y;
  int64_t left = lx, right, top, bottom;
  if (l && !(l->textRect.left == 0 && l->textRect.top == 0 && l->textRect.right == 0 && l->textRect.bottom == 0)) {
    right = lx + l->textRect.right;
    top = ly + y - 5;
    bottom = ly + y + step;
  } else {
    const int32_t width = l && l->image.width >= 1 ? l->image.width : theAppState.game_width;
    right = lx + width;
    top = ly + y - step / 2;
    bottom = ly + y + step + step / 2;
  }
  item->SetMouseArea(LayerSaturate(left), LayerSaturate(top), LayerSaturate(right), LayerSaturate(bottom));
}

void SelectBuild::AddTimer(uint32_t kind, int32_t due, int32_t interval, int32_t line) {
  if (int32_t(timers_.size()) >= kSelectTimerLimit) return;
  SelectTimerEntry e;
  e.kind = kind;
  e.due = due;
  e.interval = interval;
  e.line = line;
  timers_.push_back(e);
}

// Stable: the earliest entry (the first of equals) moves forward, from the cursor on.
void SelectBuild::SortTimers() {
  for (size_t i = cursor_; i < timers_.size(); ++i) {
    size_t best = i;
    for (size_t j = i + 1; j < timers_.size(); ++j)
      if (timers_[j].due < timers_[best].due) best = j;
    if (best != i) {
      SelectTimerEntry e = timers_[best];
      timers_.erase(timers_.begin() + std::ptrdiff_t(best));
      timers_.insert(timers_.begin() + std::ptrdiff_t(i), e);
    }
  }
}

void SelectBuild::Evaluate(int32_t pc, int32_t argc, int32_t target) {
  const int32_t passed = std::min(argc, kMaxArguments);
  if (passed == 0) return;
  std::vector<ScriptArg> args(static_cast<size_t>(passed));
  for (int32_t i = 0; i < passed; ++i) ScriptOperandRead(engine, f, f.code[size_t(pc + 2 + i)], args[size_t(i)]);
  const int32_t saved = f.current_line;
  f.current_line = pc;
  std::optional<ScriptValue> r = CommandAssign(engine, passed, args.data());
  f.current_line = saved;
  if (!r || target < 0) return;
  const uint32_t type = f.operands[size_t(target)].type;
  if (r->type == ScriptValueString &&
      (type == OperandIntVariable || type == OperandFlagElement || type == OperandFlagName)) {
    ShowMessageBox("Select Error", "Select Calculate To String", win::MB_OK | win::MB_ICONERROR);
    return;
  }
  ScriptOperandStore(engine, f, uint32_t(target), *r);
}

void SelectBuild::Scan() {
  const int32_t count = f.CodeCount();
  int32_t pc = f.next_line;
  int32_t depth = 0;
  int32_t target = -1;  // a word that may be the target of the next "=" line
  while (pc >= 0 && pc < count) {
    const uint32_t word = f.code[size_t(pc)];
    if (word >= f.operands.size()) {
      ++pc;
      target = -1;
      continue;
    }
    const ScriptOperand& op = f.operands[word];
    if (op.type != OperandCommand) {
      const ScriptOperandKind kind = f.KindOf(word);
      ++pc;
      if (kind == OperandKindOpenBrace) {
        ++depth;
      } else if (kind == OperandKindCloseBrace) {
        if (--depth < 1) break;
      } else {
        target = int32_t(word);
        continue;
      }
      target = -1;
      continue;
    }
    const int64_t available = int64_t(count) - pc - 2;
    int64_t argc64 = pc + 1 < count ? int64_t(f.code[size_t(pc + 1)]) : 0;
    if (argc64 > available) argc64 = available < 0 ? 0 : available;
    const int32_t argc = int32_t(argc64);
    if (depth == 1) {
      const std::string name = f.DataText(op.a);
      if (name == "=") Evaluate(pc, argc, target);
      else Build(name, pc, argc);
    }
    target = -1;
    pc += argc + 2;
  }
}

std::optional<SelectKeyword> SelectKeywordOf(const std::string& name) {
  for (const SelectKeywordName& k : kSelectKeywords)
    if (name == k.name) return k.keyword;
  return std::nullopt;
}

// The fewest arguments with which a choice can be chosen at all (0 for
// lines that are no choice).
int32_t ChoiceArgumentsNeeded(SelectKeyword keyword) {
  switch (keyword) {
    case SelectKeyword::kCase: return 1;
    case SelectKeyword::kCase2: return 2;
    case SelectKeyword::kMouseCase: return 4;
    case SelectKeyword::kMouseCase2: return 5;
    case SelectKeyword::kMouseCase2Already: return 15;
    case SelectKeyword::kMouseKeyCase: return 1;
    case SelectKeyword::kKeyTableCase: return 1;
    case SelectKeyword::kWindowMessageCase: return 1;
    default: return 0;
  }
}

void SelectBuild::Build(const std::string& name, int32_t pc, int32_t argc) {
  const std::optional<SelectKeyword> keyword = SelectKeywordOf(name);
  if (!keyword) return;
  if (const int32_t needed = ChoiceArgumentsNeeded(*keyword); needed > 0) {
    if (argc < needed) {
      ++malformed_cases_;
      ScriptErrorLog(engine, "Select Case Error: " + name + " needs at least " + std::to_string(needed) +
                                 " arguments and has " + std::to_string(argc),
                     pc);
    } else {
      ++usable_cases_;
    }
  }
  args_.clear();
  const int32_t passed = std::min(argc, kMaxArguments);
  for (int32_t i = 0; i < passed; ++i) args_.push_back(SelectOperandValue(engine, f, f.code[size_t(pc + 2 + i)]));
  argc_line_ = argc;
  // The line after the keyword line: the "{" of its own block.
  const int32_t cont = pc + argc + 2;
  switch (*keyword) {
    case SelectKeyword::kCase: return BuildCase(cont, 0);
    case SelectKeyword::kCase2:
      if (I(0) != 0) BuildCase(cont, 1);  // a zero condition takes no id
      return;
    case SelectKeyword::kMouseCase: return BuildMouseCase(cont);
    case SelectKeyword::kMouseCase2: return BuildMouseCase2(cont);
    case SelectKeyword::kMouseCase2Already: return BuildMouseCase2Already(cont);
    case SelectKeyword::kMouseKeyCase: return BuildMouseKeyCase(cont);
    case SelectKeyword::kKeyTableCase: return BuildKeyTableCase(cont);
    case SelectKeyword::kWindowMessageCase: sel.AddItem(TakeId(cont))->SetMessage(uint32_t(I(0))); return;
    case SelectKeyword::kTimeInterrupt: return BuildInterrupt(cont, kSelectTimeInterrupt);
    case SelectKeyword::kIntervalInterrupt: return BuildInterrupt(cont, kSelectIntervalInterrupt);
    case SelectKeyword::kKeyOverPrev: return BuildKeyOver(cont, true);
    case SelectKeyword::kKeyOverNext: return BuildKeyOver(cont, false);
    case SelectKeyword::kTabGrurpCheng: return;  // recognised; builds nothing
    case SelectKeyword::kAlreadyIndicatePreceding: return BuildAlreadyIndicatePreceding();
    case SelectKeyword::kTogetherIndicateCase: return BuildTogetherIndicateCase(cont);
    case SelectKeyword::kIndicateUsualCase: return BuildIndicateUsualCase(cont, 0);
    case SelectKeyword::kIndicateUsualTimeCase: return BuildIndicateUsualCase(cont, 1);
    case SelectKeyword::kIndicateCase: return BuildIndicateCase(cont);
    case SelectKeyword::kIndicateString: return BuildIndicateString(false);
    case SelectKeyword::kIndicateStringC: return BuildIndicateString(true);
  }
}

void SelectBuild::RectFrom(classSelecterItem* item, int32_t first) {
  item->SetMouseArea(I(first), I(first + 1), I(first + 2), I(first + 3));
}

// An item on the whole screen that shows looks only: disabled, skipped by
// the keys.
classSelecterItem* SelectBuild::DisplayItem(int32_t cont, uint32_t kind) {
  classSelecterItem* item = sel.AddItem(TakeId(cont));
  item->kind = kind;
  item->left = item->top = INT_MIN;
  item->right = item->bottom = INT_MAX;
  item->disabled = 1;
  item->not_focusable = 1;
  return item;
}

// Case text [x y] [l t r b] [pointed sound] [chosen sound]; Case2 has its
// condition first (o = 1).
void SelectBuild::BuildCase(int32_t cont, int32_t o) {
  const int32_t n = argc_line_;
  const int32_t id = TakeId(cont);
  const bool before = ChosenBefore(id, cont);
  last_chosen_before_ = before;
  classSelecterItem* item = sel.AddItem(id);
  const bool pos = n > 2 + o && Has(1 + o) && Has(2 + o) && I(1 + o) >= 0 && I(2 + o) >= 0;
  const bool rect = n > 6 && Has(3 + o) && Has(4 + o) && Has(5 + o) && Has(6 + o);
  if (rect) RectFrom(item, 3 + o);
  CaseText(item, id, A(o).Text(), pos, I(1 + o), I(2 + o), before, rect);
  Sounds(item, n > 7 + o ? 7 + o : -1, n > 8 + o ? 8 + o : -1);
  tab_ = true;
}

// MouseCase l t r b [display base x y normal pointed] [ps] [cs] [flags]
void SelectBuild::BuildMouseCase(int32_t cont) {
  const int32_t n = argc_line_;
  const int32_t id = TakeId(cont);
  last_chosen_before_ = ChosenBefore(id, cont);
  classSelecterItem* item = sel.AddItem(id);
  RectFrom(item, 0);
  if (n >= 10) CaseSprites(item, "MouseCase", id, I(4), I(5), I(6), I(7), I(8), I(9), INT_MIN, true);
  Sounds(item, n > 10 ? 10 : -1, n > 11 ? 11 : -1);
  if (n >= 13 && I(12) >= 0) {
    const int32_t flags = I(12);
    if (flags & kMouseCaseChooseOnEntry) item->choose_on_hover = 1;
    if (flags & kMouseCaseSelectCursor) item->select_cursor = 1;
  }
  tab_ = true;
}

// The start of MouseCase2 and MouseCase2Already: enabled l t r b.
classSelecterItem* SelectBuild::MouseCase2Item(int32_t cont, bool& before) {
  const int32_t id = TakeId(cont);
  before = ChosenBefore(id, cont);
  last_chosen_before_ = before;
  classSelecterItem* item = sel.AddItem(id);
  RectFrom(item, 1);
  if (I(0) == 0) {
    item->disabled = 1;
    item->not_focusable = 1;
  }
  return item;
}

// MouseCase2 enabled l t r b [display base x y normal pointed third] [ps] [cs] [flags]
void SelectBuild::BuildMouseCase2(int32_t cont) {
  const int32_t n = argc_line_;
  bool before = false;
  classSelecterItem* item = MouseCase2Item(cont, before);
  const int32_t id = item->id;
  if (n >= 12) CaseSprites(item, "MouseCase", id, I(5), I(6), I(7), I(8), I(9), I(10), I(11), true);
  Sounds(item, n >= 13 ? 12 : -1, n >= 14 ? 13 : -1);
  if (n >= 15 && I(14) >= 0) {
    const int32_t flags = I(14);
    if (flags & kMouseCase2PassThrough) item->pass_through = 1;
    if (flags & kMouseCase2LoopHoverSound) item->loop_hover_sound = 1;
    if (flags & kMouseCase2NoKeyNavigation) item->not_focusable = 1;
    if (flags & kMouseCaseSelectCursor) item->select_cursor = 1;
  }
  const bool tab_stop = !item->disabled && !(n >= 15 && I(14) >= 0 && (I(14) & kMouseCase2NotTabStop));
  if (tab_stop) tab_ = true;
}

// MouseCase2Already: as MouseCase2 up to the third pattern, then the normal
// and pointed patterns of a case chosen before, a value, ps, cs.
void SelectBuild::BuildMouseCase2Already(int32_t cont) {
  const int32_t n = argc_line_;
  bool before = false;
  classSelecterItem* item = MouseCase2Item(cont, before);
  if (n < 15) return;  // the item stays, without its look
  const int32_t normal = before ? I(12) : I(9), pointed = before ? I(13) : I(10);
  CaseSprites(item, "MouseCase", item->id, I(5), I(6), I(7), I(8), normal, pointed, I(11), true);
  Sounds(item, n >= 16 ? 15 : -1, n >= 17 ? 16 : -1);
}

// MouseKeyCase button [l t r b] [display base x y normal pointed] [ps] [cs] [flags]
void SelectBuild::BuildMouseKeyCase(int32_t cont) {
  const int32_t n = argc_line_;
  const int32_t button = I(0);
  if (button < kButtonLeft || button > kButtonWheelDown) return;
  const int32_t id = TakeId(cont);
  last_chosen_before_ = ChosenBefore(id, cont);
  classSelecterItem* item = sel.AddItem(id);
  item->SetMouseButton(button);
  if (n >= 2) {
    RectFrom(item, 1);
    item->not_focusable = 1;
  }
  if (n > 10) CaseSprites(item, "MouseKeyCase", id, I(5), I(6), I(7), I(8), I(9), I(10), INT_MIN, false);
  Sounds(item, n > 11 ? 11 : -1, n > 12 ? 12 : -1);
  if (n > 13 && (I(13) & kMouseKeyCaseNoFocus)) item->not_focusable = 1;
}

// KeyTableCase key1 .. key16
void SelectBuild::BuildKeyTableCase(int32_t cont) {
  if (argc_line_ < 1 || I(0) == 0) return;
  const int32_t id = TakeId(cont);
  KeyList keys;
  KeyListFromArguments(keys, args_.data(), int32_t(args_.size()));
  sel.AddItem(id)->SetKeyList(keys);
}

// TimeInterrupt ms, IntervalInterrupt ms
void SelectBuild::BuildInterrupt(int32_t cont, uint32_t kind) {
  if (argc_line_ < 1) return;
  TakeId(-1);
  const int32_t ms = I(0);
  // An interval below 1 ms would run the block over and over without waiting.
  AddTimer(kind, ms, std::max(ms, 1), cont);
}

// KeyOverPrev, KeyOverNext: hold no point; reached only by the keys, which
// choose it there.
void SelectBuild::BuildKeyOver(int32_t cont, bool before_first) {
  classSelecterItem* item = sel.AddItem(TakeId(cont));
  item->SetMouseArea(0, 0, -1, -1);
  if (before_first) item->top_edge = 1;
  else item->bottom_edge = 1;
}

// AlreadyIndicatePreceding display base normal chosen | display base x y normal chosen
void SelectBuild::BuildAlreadyIndicatePreceding() {
  const int32_t n = argc_line_;
  TakeId(-1);
  if (n != 4 && n != 6) return;
  const int32_t display = I(0), base = I(1);
  const int32_t x = n == 6 ? I(2) : last_x_, y = n == 6 ? I(3) : last_y_;
  const int32_t pattern = last_chosen_before_ ? I(n - 1) : I(n - 2);
  const char* missing = !Layer(display) ? "Display Graphic Layer Not Found"
                        : !Layer(base)  ? "Sprite Base Graphic Layer Not Found"
                                        : nullptr;
  if (missing) {
    if (display >= 0 || base >= 0)
      LayerMissingBox(missing, "AlreadyIndicatePreceding", f, !Layer(display) ? display : base, next_id_ - 1);
    return;
  }
  PatternSprite(display, base, x, y, pattern, true);
}

// TogetherIndicateCase [display base x y normal pointed]
void SelectBuild::BuildTogetherIndicateCase(int32_t cont) {
  classSelecterItem* item = DisplayItem(cont, kItemSubItem);
  if (argc_line_ < 6) return;
  item->normal_sprite = PatternSprite(I(0), I(1), I(2), I(3), I(4), true);
  item->hover_sprite = PatternSprite(I(0), I(1), I(2), I(3), I(5), false);
}

// IndicateUsualCase [display base x y pattern [ps]]; IndicateUsualTimeCase
// has a value first (o = 1) and animates all frames of the pattern.
void SelectBuild::BuildIndicateUsualCase(int32_t cont, int32_t o) {
  const int32_t n = argc_line_;
  classSelecterItem* item = DisplayItem(cont, kItemHoverButton);
  if (n >= 5 + o) item->hover_sprite = PatternSprite(I(o), I(1 + o), I(2 + o), I(3 + o), I(4 + o), false, o == 1);
  Sounds(item, n >= 6 + o ? 5 + o : -1, -1);
}

// IndicateCase l t r b [display base x y normal pointed [ps]]
void SelectBuild::BuildIndicateCase(int32_t cont) {
  const int32_t n = argc_line_;
  classSelecterItem* item = sel.AddItem(TakeId(cont));
  RectFrom(item, 0);
  item->kind = kItemHoverButton;
  item->disabled = 1;
  item->not_focusable = 1;
  if (n >= 10) {
    item->normal_sprite = PatternSprite(I(4), I(5), I(6), I(7), I(8), true);
    item->hover_sprite = PatternSprite(I(4), I(5), I(6), I(7), I(9), false);
  }
  Sounds(item, n >= 11 ? 10 : -1, -1);
}

// IndicateString(C) text x y: a text in the normal Case colour, centred on x
// for IndicateStringC.
void SelectBuild::BuildIndicateString(bool centred) {
  if (SelectSettings.mode != 0 || argc_line_ < 3) return;
  classGraphicLayer* l = Layer(SelectSettings.case_layer);
  classGraphicLayer* tw = ScriptTextWindow(engine);
  const int32_t c = SelectSettings.normal_colour;
  const uint32_t colour = c == -1 ? (tw ? tw->textColour : 0xFFFFFFu) : uint32_t(c);
  classSprite* s = TextSprite(l, A(0).Text(), I(1), I(2), colour, true);
  if (s && centred) s->x = LayerSaturate(int64_t(s->x) - s->width / 2);
}

void SelectBuild::AreaItemRefresh(classSelecterItem*& item, int32_t id, const AreaDefinition& area) {
  if (id < 0) return;
  if (item) SelectAreaRefresh(item, area, engine, sprites_);
  else item = SelectAreaBuild(area, id, 0, 0, engine, sel, sprites_, false);
}

// Ids in this order: history, window erase, skip, automatic play,
// already-skip, one id for the script areas that no item gets, the
// sub-menu, then the script areas from the next id on (the counter itself
// advances by one).
void SelectBuild::SystemItems() {
  AppState& s = theAppState;
  const uint32_t mask = engine.select_state == 2 ? engine.mouse_select_function_mask : engine.select_function_mask;
  if (mask & kWaitHistory) history_ = next_id_++;
  if (mask & kWaitWindowErase) erase_ = next_id_++;
  if (mask & kWaitSkip) skip_ = next_id_++;
  if (mask & kWaitAutoMode) auto_ = next_id_++;
  if (mask & kWaitAlreadySkip) already_ = next_id_++;
  if (mask & kWaitNumberedAreas) next_id_++;
  const bool sub_menu = (mask & kWaitSubMenu) && !SelectTimed.timed && ClickWait.sub_menu_script &&
                        !ClickWait.sub_menu_script->empty() && FrameSubMenuEnabled(f) == 1;
  if (sub_menu) sub_menu_ = next_id_++;
  if (mask & kWaitNumberedAreas) first_area_ = next_id_++;
  auto area = [&](int index, int32_t id) {
    return SelectAreaBuild(Areas.fixed[size_t(index)], id, 0, 0, engine, sel, sprites_, false);
  };
  if (history_ >= 0) {
    area(kAreaHistoryMode, history_);
    if (mask & kWaitHistoryKeys) sel.AddItem(history_)->SetKeyList(s.history_keys);
    if (mask & kWaitWheelUpHistory) sel.AddItem(history_)->SetMouseButton(kButtonWheelUp);
  }
  if (erase_ >= 0) {
    area(kAreaWindowErase, erase_);
    if (mask & kWaitWindowEraseKeys) sel.AddItem(erase_)->SetKeyList(s.window_erase_keys);
    sel.AddItem(erase_)->SetMessage(MSG_HIDE_TEXT_WINDOW);
  }
  if (skip_ >= 0) area(kAreaSkip, skip_);
  if (already_ >= 0) already_item_ = area(kAreaAlreadySkip, already_);
  if (auto_ >= 0) {
    auto_item_ = SelectAreaBuild(AutoModeArea(), auto_, 0, 0, engine, sel, sprites_, false);
    sel.AddItem(auto_)->SetKeyList(s.auto_mode_keys);
  }
  if (sub_menu_ >= 0) sel.AddItem(sub_menu_)->SetMouseButton(kButtonRight);
  if (first_area_ >= 0) ScriptAreaItems();
}

// The script areas and key bindings: one id each in list order; a
// display-only area keeps its id but makes no item, an area without a
// script only shows.
void SelectBuild::ScriptAreaItems() {
  area_count_ = int32_t(Areas.numbered.size());
  for (int32_t i = 0; i < area_count_; ++i) {
    const AreaDefinition& a = Areas.numbered[size_t(i)];
    const int32_t id = first_area_ + i;
    if (a.flags & kAreaDisplayOnly) continue;
    classSelecterItem* item = SelectAreaBuild(a, id, 0, 0, engine, sel, sprites_, a.script_name.empty());
    if (item && a.on_entry) item->choose_on_hover = 1;
    if (a.keys.count > 0) sel.AddItem(id)->SetKeyList(a.keys);
  }
}

int32_t SelectBuild::StartMenu(int32_t choice, const std::string& script, bool& menu_started) {
  sel.Clear();
  // The selection runs again when the menu returns, with its assignment target.
  f.next_line = f.current_line;
  if (f.pending && f.current_line > 0 && f.code[size_t(f.current_line - 1)] == f.pending_target)
    f.next_line = f.current_line - 1;
  sprites_.clear();  // they stay on the held screen; the next selection removes them
  theMainWindow.drawing_held = true;
  if (ClickWait.save_before_menu) ClickWait.save_before_menu(engine);
  engine.CallScript(script);
  if (engine.top != &f) engine.top->system_script = 1;
  NowScriptState = 1;  // started from a selection, by an area, a key or the right button
  menu_started = true;
  return choice;
}

void SelectBuild::RunInterrupt(const SelectTimerEntry& entry) {
  const int32_t end = f.BlockEnd(entry.line);
  if (end < 0) return;
  const uint8_t saved = engine.inside_select;
  engine.inside_select = 1;
  engine.PauseGate.LeaveIdle();
  engine.RunBlock(&f, entry.line, end);
  engine.PauseGate.EnterIdle();
  engine.inside_select = saved;
  ++SelectLast.interrupts_run;
  ForgetLostSprites();
  for (const ItemSounds& s : item_sounds_) LookUpSounds(s);
}

// The block may have deleted layers (and the sprites in them): the items and
// the list let go of every sprite no layer holds any more.
void SelectBuild::ForgetLostSprites() {
  classGraphicLayerManager* m = ScriptLayerManager(engine);
  CriticalSectionGuard lock(LayerLock);
  auto held = [m](const classSprite* s) {
    if (!m) return false;
    for (classGraphicLayer* l = m->first; l; l = l->next)
      if (LayerHasSprite(*l, s)) return true;
    return false;
  };
  std::vector<classSprite*> kept;
  for (classSprite* s : sprites_)
    if (held(s)) kept.push_back(s);
  if (kept.size() == sprites_.size()) return;
  auto forget = [&](classSprite*& s) {
    if (s && std::find(kept.begin(), kept.end(), s) == kept.end()) s = nullptr;
  };
  for (classSelecterItem* i = sel.first; i; i = i->next) {
    forget(i->normal_sprite);
    forget(i->hover_sprite);
    forget(i->disabled_sprite);
  }
  sprites_ = std::move(kept);
}

int32_t SelectBuild::WaitLoop(bool& menu_started) {
  AppState& s = theAppState;
  const bool has_arg = argc_ > 0;
  const uint32_t start = TickMs();
  for (;;) {
    if (RequestToLeave()) return -1;
    if (s.select_prev_keys.count > 0) sel.SetUpKeys(s.select_prev_keys);
    if (s.select_next_keys.count > 0) sel.SetDownKeys(s.select_next_keys);
    int32_t choice = -1;
    bool timed_out = false;
    sel.wait_result = 0;
    if (!sel.first) {
      // Nothing to choose: only the clock (or leaving the game) ends this.
      const int64_t left = cursor_ < timers_.size() ? int64_t(timers_[cursor_].due) - int64_t(TickMs() - start) : 10;
      if (left > 0) SleepMs(uint32_t(std::min<int64_t>(left, 10)));
      if (RequestToLeave()) return -1;
      if (cursor_ >= timers_.size() || int64_t(timers_[cursor_].due) > int64_t(TickMs() - start)) continue;
      timed_out = true;
    } else if (cursor_ >= timers_.size()) {
      choice = sel.WaitNoTimeout();
    } else {
      const int64_t elapsed = int64_t(TickMs() - start);
      const int64_t due = timers_[cursor_].due;
      if (due >= elapsed) {
        choice = sel.Wait(uint32_t(std::min<int64_t>(due - elapsed, 0xFFFFFFFEll)));
        timed_out = sel.wait_result == 1;
      } else {
        timed_out = true;
      }
    }
    if (sel.aborted.load() || RequestToLeave()) return -1;
    if (timed_out) {
      SelectTimerEntry& e = timers_[cursor_];
      if (e.kind == kSelectTimeLimit) return -1;
      const uint32_t before = TickMs();
      const SelectTimerEntry entry = e;
      RunInterrupt(entry);
      if (RequestToLeave()) return -1;
      if (entry.kind == kSelectIntervalInterrupt) {
        timers_[cursor_].due = LayerSaturate(int64_t(entry.due) + entry.interval + int64_t(TickMs() - before));
        SortTimers();
      } else {
        ++cursor_;
      }
      continue;
    }
    const bool usable = ScriptTextWindow(engine) && ScriptTextWindow(engine)->visible && !f.system_script;
    if (choice < 0) {
      // keep waiting
    } else if (choice == history_) {
      if (usable && SelectHistoryView) {
        engine.PauseGate.LeaveIdle();
        SelectHistoryView(engine);
        engine.PauseGate.EnterIdle();
      }
    } else if (choice == erase_) {
      if (usable) {
        engine.PauseGate.LeaveIdle();
        WindowErase(engine);
        engine.PauseGate.EnterIdle();
      }
    } else if (choice == auto_) {
      if (usable) {
        s.SetMode(s.auto_mode, !s.auto_mode.load());
        SyncIcons();
        AreaItemRefresh(auto_item_, auto_, AutoModeArea());
        sel.focused = nullptr;
      }
    } else if (choice == skip_) {
      if (usable) {
        s.SetMode(s.skip_mode, !s.skip_mode.load());
      }
    } else if (choice == already_) {
      if (usable) {
        s.SetMode(s.already_skip_mode, !s.already_skip_mode.load());
        if (s.AlreadySkipModeCancelLKey) s.already_skip_mode.store(false);
        SyncIcons();
        AreaItemRefresh(already_item_, already_, Areas.fixed[kAreaAlreadySkip]);
      }
    } else if (choice == sub_menu_) {
      if (!has_arg && ClickWait.sub_menu_script && !ClickWait.sub_menu_script->empty() && FrameSubMenuEnabled(f) == 1)
        return StartMenu(choice, *ClickWait.sub_menu_script, menu_started);
    } else if (IsScriptArea(choice)) {
      const int32_t index = choice - first_area_;
      if (!has_arg && index < area_count_ && !Areas.numbered[size_t(index)].script_name.empty()) {
        const std::string script = Areas.numbered[size_t(index)].script_name;
        return StartMenu(choice, script, menu_started);
      }
    } else {
      return choice;
    }
    sel.FocusBackAfterChoice();  // the decide keys choose the focused case again, as before the choice
    SyncIcons();
  }
}

std::optional<ScriptValue> SelectBuild::Run() {
  AppState& s = theAppState;
  SelectLast = SelectLastRun{};
  // A pending load or return to the title ends the selection before it starts.
  engine.script_skip = 0;
  if (s.load_request.load() || s.reset_request.load()) return std::nullopt;
  in_menu_ = f.system_script != 0;
  // The selection-point save.
  if (!in_menu_ && SelectSaveSlotZero) SelectSaveSlotZero(engine);
  // Drawing is held while the cases are built; an earlier selection's sprites go.
  const bool was_frozen = theMainWindow.drawing_held.load();
  theMainWindow.drawing_held = true;
  const int32_t sprite_number = in_menu_ ? kSelectMenuSpriteNumber : kSelectSpriteNumber;
  if (classGraphicLayerManager* m = ScriptLayerManager(engine)) LayerManagerDeleteSpritesFrom(*m, sprite_number);
  // A MouseSelect also takes a click anywhere: an item over the whole window.
  if (engine.select_state == 1) {
    classSelecterItem* whole = sel.AddItem(-1);
    whole->SetMouseArea(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    whole->not_focusable = 1;
  }
  // The mode icons show the modes as they are.
  SyncIcons();
  // Case texts start on a fresh line.
  {
    CriticalSectionGuard lock(LayerLock);
    if (classGraphicLayer* tw = ScriptTextWindow(engine); tw && tw->cursorX != tw->textRect.left) {
      tw->cursorX = tw->textRect.left;
      tw->cursorY = LayerSaturate(int64_t(tw->cursorY) + SelectDefaultStep(engine));
    }
  }
  // Read the cases of the block.
  Scan();
  if (malformed_cases_ > 0 && usable_cases_ == 0)
    ScriptErrorLog(engine, "Select Error: no case of this selection can be chosen");
  // The time limit: a MouseSelect without cases or arguments, or the one argument.
  if (engine.select_state == 1 && next_id_ == 0 && argc_ == 0) AddTimer(kSelectTimeLimit, 0, 0, -1);
  if (argc_ == 1) AddTimer(kSelectTimeLimit, argv_[0].Int(), 0, -1);
  SortTimers();
  // Without arguments the selection also serves the system items.
  if (argc_ == 0) SystemItems();
  sel.tab_moves_focus = tab_ ? 1 : 0;
  // The case sprites get the selection's number and wait, paused, to be shown.
  {
    CriticalSectionGuard lock(LayerLock);
    for (classSprite* sp : sprites_) {
      sp->number = sprite_number;
      sp->StartAnimation();
      sp->paused = 1;
    }
  }
  // Show the cases, through the selection's transition when drawing was held before.
  if (was_frozen) {
    if (engine.no_redraw_after_load) {
      engine.no_redraw_after_load = 0;
      WindowTransition(theMainWindow, 1, -1, nullptr);
    } else if (int32_t(engine.select_transition_type) > 0) {
      WindowTransition(theMainWindow, int32_t(engine.select_transition_type), engine.select_transition_param, nullptr);
    }
  }
  theMainWindow.drawing_held = false;
  FrameSyncWait();
  // Initial focus.
  const bool focus_first = engine.select_state == 2 ? s.selection_flags[1] : s.selection_flags[0];
  classSelecterItem* focus = nullptr;
  if (focus_first)
    for (classSelecterItem* i = sel.first; i && !focus; i = i->next)
      if (i->kind == kItemMouseArea && !i->disabled && !i->not_focusable) focus = i;
  if (engine.select_state == 2 && argc_ >= 2 && argv_[1].Int() >= 0)
    for (classSelecterItem* i = sel.first; i; i = i->next)
      if (int64_t(i->id) + 1 == argv_[1].Int()) {
        focus = i;
        break;
      }
  sel.focused = focus;
  // The timed selection's clock and the case animations start together.
  if (SelectTimed.timed) SelectTimed.start = TickMs();
  {
    CriticalSectionGuard lock(LayerLock);
    for (classSprite* sp : sprites_) {
      sp->StartAnimation();
      sp->paused = 0;
    }
  }
  SelectLast.ids = next_id_;
  SelectLast.sprites = int32_t(sprites_.size());
  SelectLast.timers = int32_t(timers_.size());
  // Wait for the player's choice.
  bool menu_started = false;
  engine.PauseGate.EnterIdle();
  const int32_t choice = WaitLoop(menu_started);
  engine.PauseGate.LeaveIdle();
  // Take the cases off the screen.
  const int32_t result = choice >= 0 ? choice + 1 : 0;
  theMainWindow.drawing_held = true;
  SyncIcons();
  while (!sprites_.empty()) SelectSpriteListRemove(engine, sprites_.back(), sprites_);
  if (classGraphicLayerManager* m = ScriptLayerManager(engine)) {
    CriticalSectionGuard lock(LayerLock);
    LayerManagerInvalidateAll(*m);
  }
  if (!was_frozen || menu_started) {
    theMainWindow.drawing_held = false;
    FrameSyncWait();
  }
  // Go on after the chosen case's block, or past every block when none was chosen.
  if (choice < 0) {
    SelectSkipBlock(f);
  } else {
    const bool area = IsScriptArea(choice);
    if (choice != sub_menu_ && !area) {
      const int32_t cont = choice < int32_t(continuation_.size()) ? continuation_[size_t(choice)] : -1;
      if (cont >= 0 && cont <= f.CodeCount()) {
        f.next_line = cont;
        f.already_read.Set(cont);
      }
    }
    if (f.select_number_set) SelectAlreadyMark(f.select_number, next_id_, choice, 1);
    if (choice != sub_menu_ && !area) f.select_number_set = 0;
  }
  // The presses that made the choice are taken.
  theMainWindow.left_button.Take();
  theMainWindow.decide.Take();
  sel.Clear();
  return ScriptValue::Integer(result);
}

std::optional<ScriptValue> RunWithState(classScriptEngine& e, int32_t argc, const ScriptArg* argv, uint32_t state) {
  if (!e.top) return std::nullopt;
  e.select_state = state;
  std::optional<ScriptValue> r = SelectRun(e, argc, argv);
  e.select_state = 0;
  return r;
}

}  // namespace

std::optional<ScriptValue> SelectRun(classScriptEngine& engine, int32_t argc, const ScriptArg* argv) {
  if (!engine.top) return std::nullopt;
  SelectBuild run(engine, *engine.top, argc, argv);
  return run.Run();
}

std::optional<ScriptValue> CommandSelect(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  return RunWithState(e, argc, argv, 1);
}

std::optional<ScriptValue> CommandMouseSelect(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (e.top && !e.top->system_script && theAppState.save_allowed.load()) {
    if (SelectSaveSlotZero) SelectSaveSlotZero(e);
    if (ClickWait.save_before_menu) ClickWait.save_before_menu(e);
  }
  return RunWithState(e, argc, argv, 2);
}

std::optional<ScriptValue> CommandCaseOutside(classScriptEngine& e, int32_t, const ScriptArg*) {
  if (e.top) SelectSkipBlock(*e.top);
  return std::nullopt;
}

void SelectCommandsRegister() {
  CommandTableSetHandler("Select", CommandSelect);
  CommandTableSetHandler("MouseSelect", CommandMouseSelect);
  CommandTableSetHandler("Case", CommandCaseOutside);  // the whole Case family
}
