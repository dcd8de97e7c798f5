// The history view: the message windows' text is taken away while it runs
// and given back unchanged when it ends.
#include <algorithm>
#include <climits>
#include <memory>

#include "audio/sound_manager.h"
#include "base/app_state.h"
#include "game/area.h"
#include "game/click_wait.h"
#include "game/history.h"
#include "game/message.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/main_window.h"
#include "graphics/sprite.h"
#include "graphics/window.h"
#include "platform/clock.h"
#include "platform/win_codes.h"
#include "script/app_link.h"
#include "script/selecter.h"
#include "script/services.h"

// Shows the recorded message pages in a modal view, then puts the message windows back as they
// were. Run first moves every sprite out of the text-window layers into SavedLayer records and
// then lays out the readable pages with HistoryLayout, either stacked in one history-window layer
// or one page at a time in each page's own layers. After that it loops on a selecter for keys,
// wheel, screen areas, the scroll bar and voice icons. Each pass clamps the position, disables the
// items that cannot move further, places the thumb and has Draw rebuild every page sprite.
// LayerLock guards all sprite lists and is never held while the selecter's lock is taken. The
// three hook pointers, when set, replace the default area building and removal and hear the
// position after each draw.
bool (*HistoryAreaBuild)(classScriptEngine& engine, classSelecter& sel, HistoryArea area, int32_t id,
                         HistoryScrollBar* bar) = nullptr;
// When set, called as the view is left, before the area sprites in area_sprites_ are removed.
void (*HistoryAreasRemove)(classScriptEngine& engine) = nullptr;
// When set, called at the end of every Draw with the position just drawn.
void (*HistoryViewShown)(classScriptEngine& engine, int32_t position) = nullptr;

// Answers the thumb's centre for a position: a centre already inside the position's band is kept,
// so a thumb left under the cursor stays there. Example: top 100, bottom 300, thumb 20 gives k 10,
// low 110, high 290 and track 180; with last 9 and position 3 the band is 160..180, so a centre of
// 200 moves to 160.
int32_t HistoryThumbCentre(int32_t top, int32_t bottom, int32_t thumb_height, int32_t last, int32_t position,
                           int32_t current_centre) {
  const int32_t k = thumb_height / 2;
  const int64_t low = int64_t(top) + k, high = int64_t(bottom) - k;
  int64_t centre = current_centre;
  if (last <= 0) {
    centre = low;
  } else {
    const float track = float(int64_t(bottom) - 2 * k - top);
    const int64_t band_start = top + int64_t(float(position) / float(last) * track);
    const int64_t band_end = top + int64_t(float(position + 1) / float(last) * track);
    // Position 0 and the last position are pinned to the track's ends instead of the band start.
    if (centre < band_start || centre > band_end) {
      centre = band_start;
      if (position <= 0) centre = low;
      if (position >= last) centre = high;
    }
  }
  // min then max: when the bar is shorter than the thumb (high < low), low wins.
  centre = std::min(centre, high);
  centre = std::max(centre, low);
  return LayerSaturate(centre);
}

// The inverse of HistoryThumbCentre, from a pointer y to a position. Example: top 100, bottom 300,
// thumb 20, last 9, y 175 gives (175 - 10 - 100) / 180 * 9 = 3.25, truncated to 3.
int32_t HistoryDragPosition(int32_t top, int32_t bottom, int32_t thumb_height, int32_t last, int32_t y) {
  const int32_t k = thumb_height / 2;
  const int64_t track = int64_t(bottom) - 2 * k - top;
  // A track with no length, or only one position, always answers 0.
  if (track <= 0 || last <= 0) return 0;
  // The thumb's top runs over the track: its centre at T + k is position 0.
  int64_t centre = std::clamp<int64_t>(y, int64_t(top) + k, std::max<int64_t>(int64_t(bottom) - k, int64_t(top) + k));
  const float p = float(centre - k - top) / float(track) * float(last);
  return std::clamp(LayerTruncate(p), 0, last);
}

namespace {

// Selecter item ids. Several items share an id (the Back area plus two keys), so choices are
// compared by id. Display-only areas take ids from kItemIndicate up to kItemVoice - 1, and each
// voice icon takes kItemVoice plus its entry's index.
enum : int32_t {
  kItemLeave = 0, kItemErase = 1, kItemBack = 2, kItemForward = 3, kItemWheelUp = 4, kItemWheelDown = 5,
  kItemExitArea = 6, kItemRight = 7, kItemPageBack = 8, kItemPageForward = 9, kItemHead = 10, kItemLast = 11,
  kItemBarH = 12, kItemBarV = 13, kItemIndicate = 14, kItemVoice = 10000,
};

// What TakeLayers took from one text-window layer, and what GiveLayersBack restores: the owned
// sprites, the visibility and the text cursor fields.
struct SavedLayer {
  int32_t number = 0;
  uint8_t visible = 0;
  std::vector<std::unique_ptr<classSprite>> sprites;
  int32_t cursor_x = 0, cursor_y = 0, last_end_x = 0, last_end_y = 0;
  uint8_t page_recorded = 0;
};

// A sprite owned by layer `layer`. ReleaseEntry looks the layer up again by this number and
// detaches the sprite through the pointer.
struct ViewSprite {
  int32_t layer;
  classSprite* sprite;
};

// One page as it stands in the view.
struct ViewEntry {
  // Points into the history ring, so the ring must not change while the view runs.
  const HistoryEntry* page = nullptr;
  std::vector<ViewSprite> sprites;
  classSprite* icon_normal = nullptr;
  classSprite* icon_hover = nullptr;
  // True while the selecter holds this entry's voice-icon item; ReleaseEntry removes that item
  // only then.
  bool item = false;
};

// The count is clamped into the vector's size. Example: a count of 5 with 3 numbers gives those 3,
// and a negative count gives none.
std::vector<int32_t> TextWindowLayers() {
  const AppState& s = theAppState;
  const int32_t n = std::clamp<int32_t>(s.text_window_group_count, 0, int32_t(s.text_window_group.size()));
  return std::vector<int32_t>(s.text_window_group.begin(), s.text_window_group.begin() + n);
}

// A sprite built but not yet in a layer; LayerAddSprite takes it over.
struct Laid {
  int32_t layer;
  std::unique_ptr<classSprite> sprite;
};

// Where a laid-out page stands, relative to the text rectangle's top-left:
// the rectangle of its sprites, and the right ends of its first line and of
// its last record (the voice icon may stand there).
struct PageBox {
  SurfaceRect rect;
  int32_t first_line_right = 0;
  int32_t last_right = 0;
};

// Makes the sprites of one page. With a history window every sprite goes
// into the view layer `running` pixels down; without, each into its own
// layer. Answers the sprites with their layers, the page's height (with the
// margin below it) and where the page stands. A line ends at a line marker
// and where the records move on to another layer.
std::vector<Laid> HistoryLayout(classScriptEngine& engine, const HistoryEntry& page, bool window, int32_t view_layer,
                                int32_t running, int32_t* height, PageBox* box) {
  const AppState& app = theAppState;
  const HistoryViewSettings& v = EngineHistory(engine).view;
  std::vector<Laid> out;
  classGraphicLayer* target = window ? ScriptFindLayer(engine, view_layer) : nullptr;
  // Voiced pages use voice_colour unless that is -1. A final -1 keeps each record's own colour.
  const int32_t colour_setting = page.voice.empty() || v.voice_colour == -1 ? v.colour : v.voice_colour;
  // shift is the x of the first record of a line, subtracted so that line starts at the text
  // rectangle's left. In a window the first line is shifted too; without one, only lines after a
  // line marker are. Example: a first record at x 48 is drawn at textRect.left.
  int64_t shift = 0;
  bool take_shift = window;
  // Starting from the first record's layer keeps that record from counting as a change of layer.
  int32_t previous_layer = page.records.empty() ? 0 : page.records[0].layer;
  int64_t y_base = 0;
  // Sentinels: while bottom is still INT64_MIN no sprite has been made, and both the stacking at
  // the layer change and the zero bounds at the end test for that.
  int64_t top = INT64_MAX, bottom = INT64_MIN, left = INT64_MAX, right = INT64_MIN;
  int64_t first_line_right = 0, last_right = 0;
  bool first_line = true;
  for (const HistoryTextRecord& r : page.records) {
    classGraphicLayer* l = window ? target : ScriptFindLayer(engine, r.layer);
    if (!l) continue;
    if (r.layer != previous_layer) {
      first_line = false;
      // In a window, the records of the next layer go below everything laid so far. Example:
      // bottom 40 with HistoryLineMargin 8 starts them 48 down.
      if (window && bottom != INT64_MIN) y_base = bottom + app.HistoryLineMargin;
    }
    previous_layer = r.layer;
    // A line marker makes no sprite. It only ends the first line and makes the next drawn record
    // set the shift.
    if (r.kind == kSpriteLineMarker) {
      take_shift = true;
      first_line = false;
      continue;
    }
    if (take_shift) {
      shift = r.x;
      take_shift = false;
    }
    const int32_t x = LayerSaturate(int64_t(l->textRect.left) + r.x - shift);
    const int32_t y = LayerSaturate(int64_t(l->textRect.top) + r.y + y_base + (window ? running : 0));
    const uint32_t colour = colour_setting == -1 ? r.text_colour : uint32_t(colour_setting);
    auto s = std::make_unique<classSprite>();
    bool made = false;
    if (r.kind == kSpriteText) {
      // A two-byte character with its terminator; a record whose first byte is 0 makes nothing.
      const char text[3] = {char(r.character[0]), char(r.character[1]), 0};
      made = r.character[0] != 0 &&
             s->SetGlyph(text, x, y, r.font_slot, colour, app.HistoryFontEffectSet, 0xFFFFFFFFu, 0xFFFFFFFFu);
    } else if (r.kind == kSpriteOriginalFont) {
      made = s->SetOriginalFontGlyph(int32_t(r.font_slot), x, y, colour, app.HistoryFontEffectSet, 0xFFFFFFFFu,
                                     0xFFFFFFFFu);
    } else if (r.kind == kSpriteGraphicFont) {
      made = s->SetGraphicFontGlyph(int32_t(r.font_slot), x, y);
    }
    // Records whose glyph is not made are skipped and leave the bounds untouched.
    if (!made) continue;
    s->visible = 1;
    // Bounds are kept relative to the text rectangle with `running` taken out, so a PageBox does
    // not depend on where the page stands in the view.
    const int64_t rel_top = int64_t(s->y) - l->textRect.top - (window ? running : 0);
    top = std::min(top, rel_top);
    bottom = std::max(bottom, rel_top + s->height);
    left = std::min(left, int64_t(s->x) - l->textRect.left);
    // Overwritten at every sprite: this ends as the right edge of the last sprite made.
    last_right = int64_t(s->x) - l->textRect.left + s->width;
    right = std::max(right, last_right);
    if (first_line) first_line_right = std::max(first_line_right, last_right);
    out.push_back({l->number, std::move(s)});
  }
  if (bottom == INT64_MIN) top = bottom = left = right = 0;
  // The height counts from the rectangle's top (bottom, not bottom - top), and a negative bottom
  // counts as 0. Example: bottom 60 with HistoryRowsMargin 10 gives 70.
  if (height) *height = LayerSaturate(std::max<int64_t>(bottom, 0) + app.HistoryRowsMargin);
  if (box) {
    box->rect = SurfaceRect{LayerSaturate(left), LayerSaturate(top), LayerSaturate(right), LayerSaturate(bottom)};
    box->first_line_right = LayerSaturate(first_line_right);
    box->last_right = LayerSaturate(last_right);
  }
  return out;
}

// The state of one view, built fresh for every HistoryView call. Run calls the private steps in
// order: take the layers, collect and measure pages, build items, then loop on draw and wait, and
// finally give everything back.
class HistoryViewRun {
 public:
  explicit HistoryViewRun(classScriptEngine& engine) : engine_(engine), ring_(EngineHistory(engine)) {}
  void Run();

 private:
  void TakeLayers();
  void GiveLayersBack();
  void CollectEntries();
  int32_t LastPosition();
  void BuildItems();
  void BuildIndicateItems();
  void BuildRightButtonItem();
  void SetItemsDisabled(int32_t id, bool disabled);
  void MoveThumb();
  void PlaceThumbs(int32_t centre);
  void Draw();
  void ReleaseEntry(ViewEntry& e);
  void PlaceVoiceIcon(ViewEntry& e, int32_t n, const PageBox& box, int32_t running);

  classScriptEngine& engine_;
  HistoryRing& ring_;
  classSelecter sel_{&theMainWindow};
  // Copied from the settings at the start of Run. It chooses stacked pages in one view layer
  // (true) or one page in its own layers (false).
  bool window_ = false;
  // The history window layer, or the engine's text window layer when there is no window; voice
  // icons go into it.
  int32_t view_layer_ = 0;
  std::vector<SavedLayer> saved_;
  std::vector<ViewEntry> entries_;
  // The index of the page drawn first (window) or the only page drawn, within 0..last_.
  int32_t position_ = 0;
  // The largest position; in a window it is the earliest page from which every later page fits.
  int32_t last_ = 0;
  HistoryScrollBar bar_;
  // True only when the vertical scroll-bar area was built; bar_ is used only then.
  bool have_bar_ = false;
  std::vector<classSprite*> area_sprites_;  // state sprites of the areas' items
};

// Under LayerLock, moves every sprite out of each text-window layer, then puts back copies of the
// sprites that are not text or line markers. Pictures stay in the windows while the text goes. The
// originals stay in saved_ for GiveLayersBack.
void HistoryViewRun::TakeLayers() {
  CriticalSectionGuard lock(LayerLock);
  for (int32_t n : TextWindowLayers()) {
    classGraphicLayer* l = ScriptFindLayer(engine_, n);
    if (!l) continue;
    SavedLayer s;
    s.number = n;
    s.visible = l->visible;
    for (auto& sp : l->sprites)
      if (sp) s.sprites.push_back(std::move(sp));
    // The moves left null slots behind, so the count is reset before the copies are added from
    // slot 0.
    l->spriteCount = 0;
    for (const auto& sp : s.sprites) {
      if (sp->kind == kSpriteText || sp->kind == kSpriteOriginalFont || sp->kind == kSpriteGraphicFont ||
          sp->kind == kSpriteLineMarker)
        continue;
      auto copy = std::make_unique<classSprite>();
      copy->Assign(*sp);
      LayerAddSprite(*l, std::move(copy));
    }
    s.cursor_x = l->cursorX;
    s.cursor_y = l->cursorY;
    s.last_end_x = l->lastEndX;
    s.last_end_y = l->lastEndY;
    s.page_recorded = l->pageRecorded;
    LayerSetVisible(*l, 0);
    LayerInvalidate(*l);
    saved_.push_back(std::move(s));
  }
  // The view layer is shown with an empty page to receive what Draw lays out; without a window
  // this is the engine's text window layer.
  if (classGraphicLayer* v = ScriptFindLayer(engine_, view_layer_)) {
    LayerSetVisible(*v, 1);
    LayerClearPage(*v);
    LayerInvalidate(*v);
  }
}

// Empties each saved layer of its copies and view sprites, then moves the saved sprites back from
// slot 0 and points them at the layer again. Entries must already be released, because their
// sprites live in these layers.
void HistoryViewRun::GiveLayersBack() {
  CriticalSectionGuard lock(LayerLock);
  for (SavedLayer& s : saved_) {
    classGraphicLayer* l = ScriptFindLayer(engine_, s.number);
    if (!l) continue;
    LayerClearPage(*l);
    LayerClearSprites(*l);
    for (auto& sp : s.sprites) {
      sp->layer = l;
      l->sprites[size_t(l->spriteCount++)] = std::move(sp);
    }
    l->cursorX = s.cursor_x;
    l->cursorY = s.cursor_y;
    l->lastEndX = s.last_end_x;
    l->lastEndY = s.last_end_y;
    l->pageRecorded = s.page_recorded;
    LayerSetVisible(*l, s.visible);
    LayerInvalidate(*l);
  }
  // Without a window the view layer is the text window layer, which the loop above has already
  // restored, so only a window is cleared and hidden.
  if (window_)
    if (classGraphicLayer* v = ScriptFindLayer(engine_, view_layer_)) {
      LayerClearPage(*v);
      LayerSetVisible(*v, 0);
      LayerInvalidate(*v);
    }
}

void HistoryViewRun::CollectEntries() {
  const int32_t n = HistoryReadableCount(ring_);
  // Entry i's index is also the offset of its voice item from kItemVoice.
  for (int32_t i = 0; i < n; ++i) entries_.push_back(ViewEntry{&HistoryReadable(ring_, i), {}, nullptr, nullptr, false});
}

// Without a window every page is one position. In a window, pages are measured from the newest
// backwards until they overflow the view's height. Example: room 300 and heights 120, 100, 90 from
// the newest: 120 fits, 220 fits, 310 overflows, so last is n - 2.
int32_t HistoryViewRun::LastPosition() {
  const int32_t n = int32_t(entries_.size());
  if (n == 0) return 0;
  if (!window_) return n - 1;
  classGraphicLayer* v = ScriptFindLayer(engine_, view_layer_);
  const int64_t room = v ? int64_t(v->textRect.bottom) - v->textRect.top : 0;
  int64_t used = 0;
  int32_t p = n - 1;
  for (int32_t i = n - 1; i >= 0; --i) {
    int32_t h = 0;
    // Laid out only to measure; the sprites are dropped at once.
    HistoryLayout(engine_, *entries_[size_t(i)].page, true, view_layer_, 0, &h, nullptr);
    used += h;
    // The newest page always counts, even when it alone is taller than the room.
    if (used > room && i != n - 1) break;
    p = i;
  }
  return p;
}

void HistoryViewRun::BuildItems() {
  const AppState& app = theAppState;
  // The screen areas (AreaSetHistoryPrev and its siblings); a scroll bar's
  // state sprites are its thumb.
  static constexpr int kFixed[] = {kAreaHistoryPrev, kAreaHistoryNext,       kAreaHistoryExit,
                                   kAreaHistoryPagePrev, kAreaHistoryPageNext, kAreaHistoryHead,
                                   kAreaHistoryLast, kAreaHistoryScrollBarH, kAreaHistoryScrollBarV};
  // With no hook, builds the fixed area and records the scroll bar's track and the thumbs, which
  // are the sprites this build appended to area_sprites_. kFixed is indexed by HistoryArea, so its
  // order must follow that enum.
  const auto area = [&](HistoryArea a, int32_t id, HistoryScrollBar* bar = nullptr) {
    if (HistoryAreaBuild) return HistoryAreaBuild(engine_, sel_, a, id, bar);
    const size_t before = area_sprites_.size();
    classSelecterItem* item =
        SelectAreaBuild(Areas.fixed[size_t(kFixed[a])], id, 0, 0, engine_, sel_, area_sprites_, false);
    if (!item) return false;
    if (bar) {
      bar->top = item->top;
      bar->bottom = item->bottom;
      bar->thumbs.assign(area_sprites_.begin() + std::ptrdiff_t(before), area_sprites_.end());
    }
    return true;
  };
  const bool exit_area = area(kHistoryAreaExit, kItemExitArea);
  // Without an exit area, a click anywhere on the screen leaves.
  if (!exit_area) sel_.AddItem(kItemLeave)->SetMouseArea(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  if (app.window_erase_keys.count > 0) sel_.AddItem(kItemErase)->SetKeyList(app.window_erase_keys);
  area(kHistoryAreaPrev, kItemBack);
  // Back and Forward repeat while held, and also answer the up and down arrows; the page keys
  // below do not repeat.
  sel_.AddItem(kItemBack)->SetKeyRepeat(app.history_view_keys[0], 1);
  sel_.AddItem(kItemBack)->SetKeyRepeat(win::VK_UP, 1);
  area(kHistoryAreaNext, kItemForward);
  sel_.AddItem(kItemForward)->SetKeyRepeat(app.history_view_keys[1], 1);
  sel_.AddItem(kItemForward)->SetKeyRepeat(win::VK_DOWN, 1);
  sel_.AddItem(kItemWheelUp)->SetMouseButton(kButtonWheelUp);
  sel_.AddItem(kItemWheelDown)->SetMouseButton(kButtonWheelDown);
  BuildRightButtonItem();
  area(kHistoryAreaPagePrev, kItemPageBack);
  sel_.AddItem(kItemPageBack)->SetKey(app.history_view_keys[2]);
  area(kHistoryAreaPageNext, kItemPageForward);
  sel_.AddItem(kItemPageForward)->SetKey(app.history_view_keys[3]);
  area(kHistoryAreaHead, kItemHead);
  area(kHistoryAreaLast, kItemLast);
  area(kHistoryAreaScrollBarH, kItemBarH);
  // Only the vertical bar is followed as a scroll bar; a horizontal one is an item only.
  have_bar_ = area(kHistoryAreaScrollBarV, kItemBarV, &bar_);
  BuildIndicateItems();
}

// The display-only numbered areas (AreaSetHistoryIndicate) leave the view:
// one id each in list order, below the voice icons' ids.
void HistoryViewRun::BuildIndicateItems() {
  int32_t id = kItemIndicate;
  for (const AreaDefinition& a : Areas.numbered) {
    if (!(a.flags & kAreaDisplayOnly)) continue;
    // Stops before the voice ids, so the two id ranges never overlap.
    if (id >= kItemVoice) return;
    SelectAreaBuild(a, id++, 0, 0, engine_, sel_, area_sprites_, false);
  }
}

// The right button leaves the view with the second sound of
// AreaSetHistoryMouseR (when that area is set) as its decide sound.
void HistoryViewRun::BuildRightButtonItem() {
  classSelecterItem* item = sel_.AddItem(kItemRight);
  item->SetMouseButton(kButtonRight);
  const AreaDefinition& sound_area = Areas.fixed[kAreaHistoryMouseR];
  if (sound_area.enabled && sound_area.sound2 >= 0)
    item->decide_sound = engine_.sound_manager.FindSlot(sound_area.sound2);
}

void HistoryViewRun::SetItemsDisabled(int32_t id, bool disabled) {
  // Walks the whole list, because several items can share an id.
  for (classSelecterItem* i = sel_.first; i; i = i->next)
    if (i->id == id) i->disabled = disabled ? 1 : 0;
}

// The screen y of a sprite's layer coordinate 0: the bar's track and the
// pointer are screen points, the thumbs lie in the bar's layer.
int32_t ThumbLayerTop(const classSprite& thumb) {
  const classGraphicLayer* l = thumb.layer;
  // With no layer, the thumb is taken to start at screen y 0.
  return l ? LayerSaturate(int64_t(LayerTruncate(l->y)) - l->drawOffsetY) : 0;
}

void HistoryViewRun::MoveThumb() {
  // The shown centre is passed in, so a thumb already inside its position's band does not move.
  if (!have_bar_ || bar_.thumbs.empty()) return;
  CriticalSectionGuard lock(LayerLock);
  const classSprite* first = bar_.thumbs.front();
  // The thumbs' screen centre: the layer's screen top, plus the sprite's y, plus half its height.
  const int64_t shown_centre = int64_t(ThumbLayerTop(*first)) + first->y + first->height / 2;
  PlaceThumbs(HistoryThumbCentre(bar_.top, bar_.bottom, first->height, last_, position_, LayerSaturate(shown_centre)));
}

// Puts the thumbs' centre at a screen y. Under LayerLock.
void HistoryViewRun::PlaceThumbs(int32_t centre) {
  // Every thumb is centred with the first thumb's half height. Invalidating before and after
  // redraws both the old and the new spot.
  const int32_t k = bar_.thumbs.front()->height / 2;
  for (classSprite* t : bar_.thumbs) {
    SpriteInvalidate(*t);
    t->y = LayerSaturate(int64_t(centre) - k - ThumbLayerTop(*t));
    SpriteInvalidate(*t);
  }
}

void HistoryViewRun::ReleaseEntry(ViewEntry& e) {
  // The selecter lets go of the icon's sprites first, and its lock is never
  // taken inside LayerLock (its waits take them the other way round).
  if (e.item) sel_.RemoveItem(kItemVoice + int32_t(&e - entries_.data()));
  e.item = false;
  CriticalSectionGuard lock(LayerLock);
  for (const ViewSprite& vs : e.sprites)
    if (classGraphicLayer* l = ScriptFindLayer(engine_, vs.layer)) {
      SpriteInvalidate(*vs.sprite);
      // Each detached sprite is destroyed here; ViewEntry only pointed at it.
      if (std::unique_ptr<classSprite> s = LayerDetachSprite(*l, vs.sprite)) SpriteDestroy(*s);
    }
  e.sprites.clear();
  // The icons sit in view_layer_, which is also the text window layer when there is no window.
  for (classSprite* icon : {e.icon_normal, e.icon_hover})
    if (icon)
      if (classGraphicLayer* l = ScriptFindLayer(engine_, view_layer_)) {
        SpriteInvalidate(*icon);
        LayerRemoveSprite(*l, icon);
      }
  e.icon_normal = e.icon_hover = nullptr;
}

void HistoryViewRun::PlaceVoiceIcon(ViewEntry& e, int32_t n, const PageBox& box, int32_t running) {
  const HistoryViewSettings& v = ring_.view;
  // Only voiced pages get an icon, and only once an icon source is set. If either pattern fails,
  // the page has no icon and no item.
  if (e.page->voice.empty() || !v.icon_set) return;
  classGraphicLayer* l = ScriptFindLayer(engine_, window_ ? view_layer_ : engine_.text_window_layer_number);
  classGraphicLayer* src = ScriptFindLayer(engine_, v.icon_source_layer);
  if (!l || !src) return;
  auto normal = std::make_unique<classSprite>();
  auto hover = std::make_unique<classSprite>();
  if (!normal->SetPattern(&src->image, v.icon_normal, 0, 0, 0, 1) ||
      !hover->SetPattern(&src->image, v.icon_hover, 0, 0, 0, 0))
    return;
  const AppState& app = theAppState;
  const int64_t w = normal->width, h = normal->height, m = app.HistoryRowsMargin;
  // B includes the rows margin, and each case takes it off again. Example for case 4: box top 0,
  // bottom 40, margin 10, icon height 16 gives B 50 and y (50 - 10 - 0) / 2 - 8 = 12, at the box's
  // right edge.
  const int64_t R = box.rect.right, B = int64_t(box.rect.bottom) + m, T = box.rect.top;
  int64_t x = 0, y = 0;
  switch (app.HistorySoundIconPositionType) {
    case 1: y = (B - m - T) / 2 - h / 2; break;
    case 2: y = B - h - m + 5; break;
    case 3: x = R; break;
    case 4: x = R; y = (B - m - T) / 2 - h / 2; break;
    case 5: x = R; y = B - h - m; break;
    case 6: x = box.first_line_right; break;
    case 7: x = box.last_right; y = B - h - m; break;
    case 8: x = -w; break;
    case 9: x = -w; y = (B - m - T) / 2 - h / 2; break;
    case 10: x = -w; y = B - h - m; break;
    default: break;
  }
  // The configured offset and the text rectangle move the icon from page-relative to layer
  // coordinates; in a window, `running` places it on its page.
  x += int64_t(app.HistorySoundIconPositionSet[0]) + l->textRect.left;
  y += int64_t(app.HistorySoundIconPositionSet[1]) + l->textRect.top + (window_ ? running : 0);
  normal->x = hover->x = LayerSaturate(x);
  normal->y = hover->y = LayerSaturate(y);
  int64_t gx = 0, gy = 0, right = 0, bottom = 0;
  bool passes = false;
  {
    // The selecter's lock is never taken inside LayerLock: its waits take
    // them the other way round.
    CriticalSectionGuard lock(LayerLock);
    e.icon_normal = LayerAddSprite(*l, std::move(normal));
    e.icon_hover = LayerAddSprite(*l, std::move(hover));
    if (!e.icon_normal || !e.icon_hover) return;
    // The mouse area is in screen coordinates: the layer's position plus the icon's. In a window
    // its bottom is cut at the text rectangle's bottom.
    gx = int64_t(l->x) + e.icon_normal->x;
    gy = int64_t(l->y) + e.icon_normal->y;
    right = gx + e.icon_normal->width - 1;
    bottom = gy + e.icon_normal->height - 1;
    // An icon that reaches below the view stays visible in the sprite list but cannot be chosen.
    passes = window_ && int64_t(e.icon_normal->y) + e.icon_normal->height > l->textRect.bottom;
    if (window_) bottom = std::min<int64_t>(bottom, int64_t(l->textRect.bottom) + int64_t(l->y));
  }
  classSelecterItem* item = sel_.AddItem(kItemVoice + n);
  item->SetMouseArea(LayerSaturate(gx), LayerSaturate(gy), LayerSaturate(right), LayerSaturate(bottom));
  item->normal_sprite = e.icon_normal;
  item->hover_sprite = e.icon_hover;
  item->disabled = passes ? 1 : 0;
  e.item = true;
}

void HistoryViewRun::Draw() {
  // Drawing is held while sprites are rebuilt, so no half-built frame is shown. The earlier hold
  // state is put back before the render.
  const bool was_running = theMainWindow.drawing_held.exchange(true);
  // Every pass starts from empty pages: all entries' sprites and voice items are dropped and
  // rebuilt.
  for (ViewEntry& e : entries_) ReleaseEntry(e);
  const AppState& app = theAppState;
  if (!window_) {
    std::vector<int32_t> receiving;
    if (position_ >= 0 && position_ < int32_t(entries_.size())) {
      ViewEntry& e = entries_[size_t(position_)];
      PageBox box;
      std::vector<Laid> laid = HistoryLayout(engine_, *e.page, false, 0, 0, nullptr, &box);
      {
        CriticalSectionGuard lock(LayerLock);
        for (Laid& s : laid) {
          classGraphicLayer* l = ScriptFindLayer(engine_, s.layer);
          if (!l) continue;
          if (classSprite* p = LayerAddSprite(*l, std::move(s.sprite))) {
            e.sprites.push_back({s.layer, p});
            SpriteInvalidate(*p);
          }
          // A layer counts as receiving even when adding the sprite failed.
          if (std::find(receiving.begin(), receiving.end(), s.layer) == receiving.end()) receiving.push_back(s.layer);
        }
      }
      PlaceVoiceIcon(e, position_, box, 0);
    }
    CriticalSectionGuard lock(LayerLock);
    // Of the text-window layers, only the ones the page was laid into are shown; the rest stay
    // hidden.
    for (const SavedLayer& s : saved_)
      if (classGraphicLayer* l = ScriptFindLayer(engine_, s.number)) {
        LayerSetVisible(*l, std::find(receiving.begin(), receiving.end(), s.number) != receiving.end() ? 1 : 0);
        LayerInvalidate(*l);
      }
  } else if (classGraphicLayer* v = ScriptFindLayer(engine_, view_layer_)) {
    const int64_t room = int64_t(v->textRect.bottom) - v->textRect.top;
    int64_t running = 0;
    // Pages are stacked from position_ down until the running height reaches the room. Example:
    // room 300 and heights 120, 100, 90 give tops 0, 120 and 220.
    for (int32_t i = std::max(position_, 0); i < int32_t(entries_.size()) && running < room; ++i) {
      ViewEntry& e = entries_[size_t(i)];
      int32_t h = 0;
      PageBox box;
      std::vector<Laid> laid = HistoryLayout(engine_, *e.page, true, view_layer_, int32_t(running), &h, &box);
      bool any_hidden = false;
      {
        CriticalSectionGuard lock(LayerLock);
        for (Laid& s : laid) {
          // Sprites that reach below the text rectangle stay in the layer but are hidden.
          const bool passes = int64_t(s.sprite->y) + s.sprite->height > v->textRect.bottom;
          s.sprite->visible = passes ? 0 : 1;
          any_hidden = any_hidden || passes;
          if (classSprite* p = LayerAddSprite(*v, std::move(s.sprite))) e.sprites.push_back({view_layer_, p});
        }
        // With HistoryStringVisibleCompleteOnly, a page cut at the bottom is hidden whole.
        if (any_hidden && app.HistoryStringVisibleCompleteOnly)
          for (const ViewSprite& s : e.sprites) s.sprite->visible = 0;
      }
      PlaceVoiceIcon(e, i, box, int32_t(running));
      running += h;
    }
    CriticalSectionGuard lock(LayerLock);
    LayerInvalidate(*v);
  }
  theMainWindow.drawing_held.store(was_running);
  WindowRenderLocked(theMainWindow);
  if (HistoryViewShown) HistoryViewShown(engine_, position_);
}

void HistoryViewRun::Run() {
  AppState& app = theAppState;
  HistoryViewSettings& v = ring_.view;
  window_ = v.window;
  // Without a window, an empty history shows nothing; a window opens even when empty.
  if (!window_ && HistoryReadableCount(ring_) == 0) return;
  // Saving stays off for the whole view, and the old setting comes back at the end.
  const bool save_allowed = app.save_allowed.exchange(false);
  const MainWindowMenuDetach menu_off(app.PopmenuDisableHistoryMode);
  view_layer_ = window_ ? v.window_layer : engine_.text_window_layer_number;
  // Layers are taken before measuring and building items, so LastPosition and Draw see an empty
  // view layer and bare text windows.
  TakeLayers();
  CollectEntries();
  last_ = LastPosition();
  // The view opens at the newest position.
  position_ = last_;
  BuildItems();
  int64_t step = 0;
  bool dragged = false;   // the thumb was put under the cursor
  bool dragging = false;  // the last choice was the scroll bar
  for (;;) {
    // Move.
    const int64_t wanted = int64_t(position_) + step;
    step = 0;
    // With HistoryExitToNext, moving forward past the last position leaves the view instead of
    // stopping.
    if (app.HistoryExitToNext && wanted > last_) break;
    position_ = int32_t(std::clamp<int64_t>(wanted, 0, last_));
    // Items.
    for (int32_t id : {kItemBack, kItemPageBack, kItemHead}) SetItemsDisabled(id, position_ == 0);
    if (window_)
      for (int32_t id : {kItemForward, kItemPageForward, kItemLast}) SetItemsDisabled(id, position_ >= last_);
    // Scroll bar, then draw.
    if (!dragged) MoveThumb();
    Draw();
    if (dragged) MoveThumb();
    dragged = false;
    // Wait. While the scroll bar is dragged with the left button held,
    // the thumb follows the cursor: the bar is chosen again at the cursor's
    // point after a short pause, without a wait for input (which would
    // take the player's next input).
    int32_t choice = -1, cursor_y = 0;
    // While the bar is held with the left button, the bar is chosen again every 10 ms at the
    // cursor's y.
    if (dragging && theMainWindow.left_button.held.load()) {
      SleepMs(10);
      int32_t cursor_x = 0;
      WindowGetCursorPos(theMainWindow, &cursor_x, &cursor_y);
      choice = kItemBarV;
    } else {
      choice = sel_.WaitNoTimeout();
      cursor_y = sel_.last_y;
    }
    dragging = false;
    // Act.
    if (app.LeaveRequested() || sel_.aborted.load()) break;
    // In a window a page step is Areas.history_page_size positions; without one it is one page.
    const int64_t page = window_ ? Areas.history_page_size : 1;
    // No choice (a mode changed from the pop-up menu or a skip key): the
    // view stays.
    if (choice == -1) continue;
    if (choice == kItemLeave || choice == kItemExitArea || choice == kItemRight) break;
    if (choice >= kItemIndicate && choice < kItemVoice) break;
    if (choice == kItemErase) {
      classGraphicLayer* tw = ScriptTextWindow(engine_);
      // The erase choice leaves the view when there is no text window or it is hidden.
      if (!tw || !tw->visible) break;
      WindowErase(engine_);
    } else if (choice == kItemBack || choice == kItemWheelUp) {
      step = -1;
    } else if (choice == kItemForward || choice == kItemWheelDown) {
      step = 1;
    } else if (choice == kItemPageBack) {
      step = -page;
    } else if (choice == kItemPageForward) {
      step = page;
    } else if (choice == kItemHead) {
      // Head and Last are steps, so they pass through the same clamp and exit check as any other
      // move.
      step = -int64_t(position_);
    } else if (choice == kItemLast) {
      step = int64_t(last_) - position_;
    } else if (choice == kItemBarV && have_bar_ && !bar_.thumbs.empty()) {
      const int32_t p = HistoryDragPosition(bar_.top, bar_.bottom, bar_.thumbs.front()->height, last_, cursor_y);
      step = int64_t(p) - position_;
      // The thumb follows the cursor.
      CriticalSectionGuard lock(LayerLock);
      const int32_t k = bar_.thumbs.front()->height / 2;
      // The centre is kept within the track even when the cursor is outside it.
      PlaceThumbs(std::clamp(cursor_y, bar_.top + k, std::max(bar_.bottom - k, bar_.top + k)));
      dragged = true;
      dragging = true;
    } else if (choice >= kItemVoice && choice - kItemVoice < int32_t(entries_.size())) {
      // When history_voice_numbers[0] is set, replay uses slot history_voice_numbers[1]; otherwise
      // it gets -1.
      const int32_t slot = app.history_voice_numbers[0] ? app.history_voice_numbers[1] : -1;
      HistoryVoiceReplay(engine_, entries_[size_t(choice - kItemVoice)].page->voice, slot);
    }
  }
  // Leave.
  theMainWindow.decide.Take();
  theMainWindow.left_button.Take();
  if (HistoryAreasRemove) HistoryAreasRemove(engine_);
  while (!area_sprites_.empty()) SelectSpriteListRemove(engine_, area_sprites_.front(), area_sprites_);
  // Entries go before sel_.Clear, because ReleaseEntry removes their voice items from the
  // selecter. Layers go back last, once no view sprite is left in them.
  for (ViewEntry& e : entries_) ReleaseEntry(e);
  sel_.Clear();
  GiveLayersBack();
  WindowRenderLocked(theMainWindow);
  app.save_allowed.store(save_allowed);
}

}  // namespace

void HistoryView(classScriptEngine& engine) {
  HistoryViewRun run(engine);
  run.Run();
}

void HistoryViewFromClickWait(classScriptEngine& engine) {
  HistoryRing& ring = EngineHistory(engine);
  // write and start are kept, so an entry recorded here can be taken back.
  const int32_t write = ring.write, start = ring.start;
  std::vector<int32_t> noted;
  {
    CriticalSectionGuard lock(LayerLock);
    for (int32_t n : TextWindowLayers())
      if (classGraphicLayer* l = ScriptFindLayer(engine, n); l && l->pageRecorded != 1) noted.push_back(n);
  }
  const std::string pending = MessageOutput.pending_voice;
  // Records the page now waiting for a click, so it shows in the view.
  RecordHistoryTextWindows(engine);
  const bool recorded = ring.write != write;
  HistoryView(engine);
  {
    CriticalSectionGuard lock(LayerLock);
    for (int32_t n : noted)
      if (classGraphicLayer* l = ScriptFindLayer(engine, n)) l->pageRecorded = 0;
  }
  // Only an entry made here is taken back: with nothing recorded the newest
  // page stays.
  if (recorded) {
    // Example: with write 7, the page went into entry 7 and write moved on. Here entry 7 is
    // emptied, write is set back to 7, and its voice becomes pending again.
    HistoryEntry& e = ring.entries[size_t(write)];
    MessageOutput.pending_voice = e.voice;
    e.records.clear();
    e.voice.clear();
    ring.write = write;
    ring.start = start;
  } else {
    MessageOutput.pending_voice = pending;
  }
}
