/*
 * Serves script commands with shared helpers: error.log lines that end with the script's place,
 * layer lookups through the main window's layer manager, four mode icons shown as sprites, key
 * lists, and selecter items built from screen-area definitions. An area item is added to a
 * classSelecter, placed at its layer's position and given normal, hover and disabled sprites cut
 * from a source layer's patterns. Those sprites are owned by the layer but also pushed into a
 * caller's vector, from which SelectSpriteListRemove later takes them out of their layer again.
 * Helpers that change layers or sprites do so under LayerLock, and SelectAreaBuild releases it
 * while adding the item because the selecter's lock is taken first.
 */
#include "script/services.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "base/error_log.h"

#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/main_window.h"
#include "graphics/sprite.h"
#include "script/selecter.h"

// Four entries; ModeIconSync drives only entries 0 to 2 (auto, already-skip, skip), while entry 3
// is reached only by index through the other calls.
ModeIconEntry ModeIconTable[4];

// ---- error.log ----

std::string ScriptFramePlace(const classScriptFrame& f, int32_t code_line) {
  std::string place = " at " + f.name;
  // A negative code_line means the frame's current line.
  const int32_t line = code_line >= 0 ? code_line : f.current_line;
  // A line past the frame's code has no source line, and the place is then just " at name".
  const int32_t source = line < f.CodeCount() ? ScriptSourceLineOf(f.source_lines, line) : -1;
  if (source >= 0) place += ":" + std::to_string(source + 1);
  return place;
}

std::string ScriptPlace(const classScriptEngine& engine, int32_t code_line) {
  // Without a running frame the log line carries only the text.
  return engine.top ? ScriptFramePlace(*engine.top, code_line) : std::string();
}

void ScriptErrorLog(const classScriptEngine& engine, std::string_view text, int32_t code_line) {
  ErrorLogWrite(std::string(text) + ScriptPlace(engine, code_line));
}

void ScriptFrameErrorLog(const classScriptFrame& frame, std::string_view text) {
  ErrorLogWrite(std::string(text) + ScriptFramePlace(frame));
}

void ScriptNoteMissingPattern(const classScriptEngine& engine, const classSurface& picture, int32_t pattern) {
  // Waits build their buttons again and again: one line is enough.
  static std::set<std::pair<std::string, int32_t>> noted;
  constexpr size_t kNotedLimit = 256;  // a game that keeps failing still gets lines now and then
  // Once 256 pairs are noted the set is emptied, so a failure that keeps repeating is logged again
  // now and then.
  if (noted.size() >= kNotedLimit) noted.clear();
  // Negative patterns are neither logged nor noted; a picture and pattern pair already in the set
  // returns here.
  if (pattern < 0 || !noted.emplace(picture.fileName, pattern).second) return;
  const std::string name = "Sprite Pattern Error[" + picture.fileName + "] pattern " + std::to_string(pattern);
  if (picture.patterns.patternCount == 0)
    ScriptErrorLog(engine, name + ": the picture has no sprite table (sprites need a ZVG picture)");
  else
    ScriptErrorLog(engine, name + ": the picture has " + std::to_string(picture.patterns.patternCount) + " patterns");
}

// ---- Layers ----

classGraphicLayerManager* ScriptLayerManager(classScriptEngine&) { return theMainWindow.layer_manager.get(); }

classGraphicLayer* ScriptFindLayer(classScriptEngine& engine, int32_t n) {
  classGraphicLayerManager* m = ScriptLayerManager(engine);
  // Null when the main window has no layer manager, so every lookup below yields null then.
  return m ? LayerFind(*m, n) : nullptr;
}

classGraphicLayer* ScriptTextWindow(classScriptEngine& engine) {
  return ScriptFindLayer(engine, engine.text_window_layer_number);
}

classGraphicLayer* ScriptNameWindow(classScriptEngine& engine) {
  return ScriptFindLayer(engine, engine.name_window_layer_number);
}

bool SelectTextWindow(classScriptEngine& engine, int32_t layer_number) {
  if (!ScriptLayerManager(engine)) return false;
  // The number is stored even when no such layer exists; the result only tells whether it exists.
  engine.text_window_layer_number = layer_number;
  return ScriptTextWindow(engine) != nullptr;
}

bool SetNameWindow(classScriptEngine& engine, int32_t layer_number) {
  // Stored only when a layer manager exists.
  if (ScriptLayerManager(engine)) engine.name_window_layer_number = layer_number;
  return false;
}

// ---- Mode icons ----

namespace {

// The layer of the manager that holds the sprite, or null.
classGraphicLayer* LayerHolding(classScriptEngine& engine, const classSprite* sprite) {
  classGraphicLayerManager* m = ScriptLayerManager(engine);
  if (!m || !sprite) return nullptr;
  for (classGraphicLayer* l = m->first; l; l = l->next)
    if (LayerHasSprite(*l, sprite)) return l;
  return nullptr;
}

bool ValidIcon(int n) { return n >= 0 && n < 4; }

}  // namespace

void ModeIconShow(classScriptEngine& engine, int n) {
  if (!ValidIcon(n)) return;
  ModeIconEntry& e = ModeIconTable[n];
  // Showing again does nothing, and an entry that is not set is never shown.
  if (e.shown || !e.IsSet()) return;
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* layer = ScriptFindLayer(engine, e.layer);
  classGraphicLayer* source = ScriptFindLayer(engine, e.source_layer);
  if (!layer || !source) return;
  auto sprite = std::make_unique<classSprite>();
  sprite->SetPattern(&source->image, e.pattern, e.x, e.y, sprite->mode, 1);
  sprite->visible = 1;
  // The layer takes ownership; the table keeps only a raw pointer, and a refused sprite leaves the
  // icon not shown.
  classSprite* s = LayerAddSprite(*layer, std::move(sprite));
  if (!s) return;
  SpriteInvalidate(*s);
  e.sprite = s;
  e.shown = true;
}

void ModeIconHide(classScriptEngine& engine, int n) {
  if (!ValidIcon(n)) return;
  ModeIconEntry& e = ModeIconTable[n];
  if (!e.shown) return;
  // Cleared before the lookup, so the icon counts as hidden even if its layer is gone.
  e.shown = false;
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* layer = ScriptFindLayer(engine, e.layer);
  // The sprite is removed only if the layer still holds it, since the layer may have dropped it
  // already.
  if (layer && e.sprite && LayerHasSprite(*layer, e.sprite)) {
    e.sprite->visible = 0;
    SpriteInvalidate(*e.sprite);
    LayerRemoveSprite(*layer, e.sprite);
  }
  e.sprite = nullptr;
}

bool ModeIconIsShown(int n) {
  if (!ValidIcon(n) || !ModeIconTable[n].IsSet()) return false;
  return ModeIconTable[n].shown;
}

void ModeIconSet(classScriptEngine& engine, int n, int32_t layer, int32_t x, int32_t y, int32_t source_layer,
                 int32_t pattern) {
  if (!ValidIcon(n)) return;
  // The old sprite is removed first; the new position and pattern appear only at the next
  // ModeIconShow.
  ModeIconHide(engine, n);
  ModeIconEntry& e = ModeIconTable[n];
  e.layer = layer;
  e.x = x;
  e.y = y;
  e.source_layer = source_layer;
  e.pattern = pattern;
}

void ModeIconSync(classScriptEngine& engine, bool auto_mode, bool already_skip, bool skip) {
  const bool on[3] = {auto_mode, already_skip, skip};
  for (int n = 0; n < 3; ++n) {
    // An icon is touched only when its shown state differs from the wanted one.
    if (ModeIconTable[n].shown && !on[n]) ModeIconHide(engine, n);
    else if (!ModeIconTable[n].shown && on[n]) ModeIconShow(engine, n);
  }
}

void ModeIconReset() {
  for (ModeIconEntry& e : ModeIconTable) e = ModeIconEntry{};
}

// ---- Key lists ----

void KeyListSet3(KeyList& list, uint32_t a, uint32_t b, uint32_t c) {
  list = KeyList{};
  list.codes[0] = a;
  list.codes[1] = b;
  list.codes[2] = c;
  // Exactly three codes, zeros included.
  list.count = 3;
}

void KeyListFromArguments(KeyList& list, const ScriptArg* argv, int32_t argc) {
  list = KeyList{};
  // Only the first kKeyListSize arguments are read.
  const int32_t n = std::clamp(argc, 0, kKeyListSize);
  for (int32_t i = 0; i < n; ++i) {
    int32_t v = argv[i].Int();
    // Zeros are skipped: arguments 13, 0, 27 give codes {13, 27} and count 2.
    if (v != 0) list.codes[list.count++] = static_cast<uint32_t>(v);
  }
}

// ---- Sprite lists ----

bool SelectSpriteListRemove(classScriptEngine& engine, classSprite* sprite, std::vector<classSprite*>& list) {
  if (sprite) {
    CriticalSectionGuard lock(LayerLock);
    // The holding layer is searched for, so the caller needs no layer number.
    if (classGraphicLayer* layer = LayerHolding(engine, sprite)) {
      sprite->visible = 0;
      SpriteInvalidate(*sprite);
      LayerRemoveSprite(*layer, sprite);
    }
  }
  // Every copy of the pointer is erased from the list, whether or not a layer held it.
  list.erase(std::remove(list.begin(), list.end(), sprite), list.end());
  return true;
}

// ---- Screen areas ----

void AreaDefinitionClear(AreaDefinition& area) {
  area.keys = KeyList{};
  area.script_name.clear();
}

namespace {

// The area's layer when it exists and is shown (under LayerLock).
classGraphicLayer* AreaLayer(const AreaDefinition& area, classScriptEngine& engine) {
  // A disabled area or a hidden layer yields null, and no item is built or refreshed.
  if (!area.enabled) return nullptr;
  classGraphicLayer* l = ScriptFindLayer(engine, area.layer);
  return l && l->visible ? l : nullptr;
}

void AreaPlaceItem(classSelecterItem& item, const AreaDefinition& area, const classGraphicLayer& layer) {
  // Layer coordinates are truncated and the sums saturated, so an area far off the edge stays in
  // int32 range.
  const int64_t x = LayerTruncate(layer.x), y = LayerTruncate(layer.y);
  item.SetMouseArea(LayerSaturate(x + area.left), LayerSaturate(y + area.top), LayerSaturate(x + area.right),
                    LayerSaturate(y + area.bottom));
}

// One hidden state sprite of the source layer's pattern in the area's layer
// (null for a negative pattern or one the image does not have).
classSprite* AreaStateSprite(const classScriptEngine& engine, const AreaDefinition& area, classGraphicLayer& layer,
                             classGraphicLayer* source, int32_t pattern, std::vector<classSprite*>& sprites) {
  if (!source || pattern < 0) return nullptr;
  auto sprite = std::make_unique<classSprite>();
  if (!sprite->SetPattern(&source->image, pattern, area.sprite_x, area.sprite_y, sprite->mode, 0)) {
    // The missing pattern is logged at most once per picture and pattern.
    ScriptNoteMissingPattern(engine, source->image, pattern);
    return nullptr;
  }
  // Added hidden; the selecter shows the sprite that matches the item's state.
  sprite->visible = 0;
  classSprite* s = LayerAddSprite(layer, std::move(sprite));
  if (s) sprites.push_back(s);
  return s;
}

void AreaStateSprites(classSelecterItem& item, const AreaDefinition& area, classScriptEngine& engine,
                      classGraphicLayer& layer, std::vector<classSprite*>& sprites) {
  // A negative source layer gives no state sprites at all.
  classGraphicLayer* source = area.source_layer >= 0 ? ScriptFindLayer(engine, area.source_layer) : nullptr;
  item.normal_sprite = AreaStateSprite(engine, area, layer, source, area.normal_pattern, sprites);
  item.hover_sprite = AreaStateSprite(engine, area, layer, source, area.hover_pattern, sprites);
  // The disabled state uses the area's pressed pattern.
  item.disabled_sprite = AreaStateSprite(engine, area, layer, source, area.pressed_pattern, sprites);
}

}  // namespace

classSelecterItem* SelectAreaBuild(const AreaDefinition& area, int32_t id, uint8_t pass_through, int32_t disabled,
                                   classScriptEngine& engine, classSelecter& selecter,
                                   std::vector<classSprite*>& sprites, bool hover_button) {
  {
    CriticalSectionGuard lock(LayerLock);
    // Checked before adding, so a hidden or disabled area adds no item.
    if (!AreaLayer(area, engine)) return nullptr;
  }
  // The item is added outside LayerLock (the selecter's lock comes first).
  classSelecterItem* item = selecter.AddItem(id);
  item->pass_through = pass_through;
  item->disabled = disabled;
  item->state = kItemStatePlain;
  {
    // Layers change only on this thread: the layer found above is still there.
    CriticalSectionGuard lock(LayerLock);
    // Were the layer gone now, the item would keep its default rectangle from 0,0 to 0,0 and have
    // no sprites.
    if (classGraphicLayer* layer = AreaLayer(area, engine)) {
      AreaPlaceItem(*item, area, *layer);
      AreaStateSprites(*item, area, engine, *layer, sprites);
    }
  }
  // Set after the area is placed, so a hover button keeps this kind whatever SetMouseArea sets.
  if (hover_button) item->kind = kItemHoverButton;
  const int32_t sounds[3] = {area.sound1, area.sound2, area.sound3};
  classSoundSlot* slots[3] = {};
  for (int n = 0; n < 3; ++n)
    if (sounds[n] >= 0) slots[n] = engine.sound_manager.FindSlot(sounds[n]);
  // Sound 1 plays on hover, sound 2 on decide, sound 3 on a disabled item.
  item->hover_sound = slots[0];
  item->decide_sound = slots[1];
  item->disabled_sound = slots[2];
  return item;
}

classSelecterItem* SelectAreaRefresh(classSelecterItem* item, const AreaDefinition& area, classScriptEngine& engine,
                                     std::vector<classSprite*>& sprites) {
  // A null item or a hidden or disabled area leaves everything unchanged and answers null.
  if (!item) return nullptr;
  CriticalSectionGuard lock(LayerLock);
  classGraphicLayer* layer = AreaLayer(area, engine);
  if (!layer) return nullptr;
  // The old state sprites leave both their layer and the caller's list before new ones are built.
  for (classSprite* s : {item->normal_sprite, item->hover_sprite, item->disabled_sprite})
    if (s) SelectSpriteListRemove(engine, s, sprites);
  item->normal_sprite = item->hover_sprite = item->disabled_sprite = nullptr;
  // Placed again at the layer's current position, so a moved layer moves the item's rectangle.
  AreaPlaceItem(*item, area, *layer);
  AreaStateSprites(*item, area, engine, *layer, sprites);
  return item;
}
