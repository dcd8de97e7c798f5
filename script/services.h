// Small operations of the interpreter that the command handlers share: the
// four mode icons, key lists built from arguments, the current text-window
// and name-window layers, the items that waits make of screen areas, and the
// list of state sprites a wait made. All run on the game thread. (The skip test, SkipCheck, is in script/engine.h.)
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_state.h"
#include "script/engine.h"

class classGraphicLayer;
class classGraphicLayerManager;
class classSurface;
class classSprite;
class classSelecter;
class classSelecterItem;

// ---- error.log ----

// Where the script in progress stands, at its current line or at the code
// line given: " at name:line", the line of its text counted from 1 as an
// editor counts (" at name" for a script read in compiled form); empty when
// no script runs.
std::string ScriptPlace(const classScriptEngine& engine, int32_t code_line = -1);
// The same for a given frame, at its current line.
std::string ScriptFramePlace(const classScriptFrame& frame, int32_t code_line = -1);
// Writes the text to error.log and standard error (base/error_log.h),
// followed by ScriptPlace.
void ScriptErrorLog(const classScriptEngine& engine, std::string_view text, int32_t code_line = -1);
// The same at the current line of a given frame (a caller below the top,
// once it has pushed a frame).
void ScriptFrameErrorLog(const classScriptFrame& frame, std::string_view text);
// A sprite could not be cut from pattern n of the picture: notes why in
// error.log (the picture has no sprite table, as a BMP or PNG has none, or
// not that pattern), once for each picture and pattern.
void ScriptNoteMissingPattern(const classScriptEngine& engine, const classSurface& picture, int32_t pattern);

// ---- Mode icons ----

// Icon numbers.
constexpr int kModeIconAutoMode = 0;
constexpr int kModeIconAlreadySkip = 1;
constexpr int kModeIconSkip = 2;
constexpr int kModeIconAlready = 3;

// {layer, x, y, source layer, pattern}; all five 0 = unset. The sprite shown
// belongs to the icon's layer; it is only compared, never read, once the
// layer may be gone.
struct ModeIconEntry {
  int32_t layer = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t source_layer = 0;
  int32_t pattern = 0;
  classSprite* sprite = nullptr;
  bool shown = false;

  bool IsSet() const { return layer != 0 || x != 0 || y != 0 || source_layer != 0 || pattern != 0; }
};
extern ModeIconEntry ModeIconTable[4];

// Sets an icon's entry (the icon commands); hides it first when shown.
// n outside 0..3 changes nothing.
void ModeIconSet(classScriptEngine& engine, int n, int32_t layer, int32_t x, int32_t y, int32_t source_layer,
                 int32_t pattern);
void ModeIconShow(classScriptEngine& engine, int n);
void ModeIconHide(classScriptEngine& engine, int n);
bool ModeIconIsShown(int n);
void ModeIconSync(classScriptEngine& engine, bool auto_mode, bool already_skip, bool skip);
// Forgets every icon (entries unset, nothing shown) without touching layers.
void ModeIconReset();

inline void ModeIconShowAutoMode(classScriptEngine& e) { ModeIconShow(e, kModeIconAutoMode); }
inline void ModeIconShowAlreadySkip(classScriptEngine& e) { ModeIconShow(e, kModeIconAlreadySkip); }
inline void ModeIconShowSkip(classScriptEngine& e) { ModeIconShow(e, kModeIconSkip); }
inline void ModeIconShowAlready(classScriptEngine& e) { ModeIconShow(e, kModeIconAlready); }
inline void ModeIconHideAutoMode(classScriptEngine& e) { ModeIconHide(e, kModeIconAutoMode); }
inline void ModeIconHideAlreadySkip(classScriptEngine& e) { ModeIconHide(e, kModeIconAlreadySkip); }
inline void ModeIconHideSkip(classScriptEngine& e) { ModeIconHide(e, kModeIconSkip); }
inline void ModeIconHideAlready(classScriptEngine& e) { ModeIconHide(e, kModeIconAlready); }
inline bool ModeIconIsShownAutoMode() { return ModeIconIsShown(kModeIconAutoMode); }
inline bool ModeIconIsShownAlreadySkip() { return ModeIconIsShown(kModeIconAlreadySkip); }
inline bool ModeIconIsShownSkip() { return ModeIconIsShown(kModeIconSkip); }
inline bool ModeIconIsShownAlready() { return ModeIconIsShown(kModeIconAlready); }

// ---- Key lists ----

// Clears the list and puts the three codes in it, zeros included.
void KeyListSet3(KeyList& list, uint32_t a, uint32_t b, uint32_t c);
// Clears the list and appends the non-zero values among the first
// min(argc, 16) integer arguments.
void KeyListFromArguments(KeyList& list, const ScriptArg* argv, int32_t argc);

// ---- Text and name windows ----

// The layer manager of the main window (null when there is none).
classGraphicLayerManager* ScriptLayerManager(classScriptEngine& engine);
// The current text-window layer, looked up by its number every time (a
// layer deleted or replaced meanwhile is never used through a stale
// pointer); null when it does not exist.
classGraphicLayer* ScriptTextWindow(classScriptEngine& engine);
classGraphicLayer* ScriptNameWindow(classScriptEngine& engine);
// A layer of the engine's layer manager by number (null: none).
classGraphicLayer* ScriptFindLayer(classScriptEngine& engine, int32_t n);

// Stores the number as the text-window layer number (when a layer manager
// exists) and answers whether that layer exists.
bool SelectTextWindow(classScriptEngine& engine, int32_t layer_number);
// Stores the number as the name-window layer number (when a layer manager
// exists); answers false.
bool SetNameWindow(classScriptEngine& engine, int32_t layer_number);

// ---- Screen areas ----

// A rectangle on a layer that a wait turns into a choice item, with up to
// three state sprites cut from another layer's patterns and three sounds.
// The fixed areas (the mode switches, the history view's controls) use the
// fields up to the flags; the numbered areas (menu scripts started from a
// rectangle or from keys) use all of them.
constexpr uint32_t kAreaDisplayOnly = 0x80000000u;  // flags: no item in click waits
constexpr uint32_t kAreaKeepSounds = 0x1u;           // flags: its menu script keeps the voices playing

struct AreaDefinition {
  uint32_t enabled = 0;  // 0: no item is made
  int32_t layer = -1;    // the item exists only while this layer exists and is shown
  int32_t left = -1, top = -1, right = -1, bottom = -1;  // relative to the layer's position
  int32_t source_layer = -1;  // layer whose patterns are the state sprites; -1 none
  int32_t sprite_x = -1, sprite_y = -1;
  int32_t normal_pattern = -1, hover_pattern = -1;
  int32_t fourth_pattern = -1;
  int32_t pressed_pattern = -1;
  int32_t sound1 = -1, sound2 = -1, sound3 = -1;  // hover, decide, disabled; -1 none
  uint32_t flags = 0;
  std::string script_name;  // empty: a hover-only area
  int32_t number = 0;       // the script's number for it
  KeyList keys;             // keys that choose it
  uint8_t on_entry = 0;     // chosen when the pointer enters it
};

// Empties the area's keys and script name.
void AreaDefinitionClear(AreaDefinition& area);

// Adds an item for the area to the selecter: its rectangle moved by the
// layer's position, the given flags, state plain, kind hover-only when
// hover_button is set; the area's state patterns become hidden sprites in
// the area's layer (appended to sprites) and its sounds the item's sounds.
// Null when the area is off or its layer is missing or not shown.
classSelecterItem* SelectAreaBuild(const AreaDefinition& area, int32_t id, uint8_t pass_through, int32_t disabled,
                                   classScriptEngine& engine, classSelecter& selecter,
                                   std::vector<classSprite*>& sprites, bool hover_button);
// Makes the item's rectangle and state sprites again from the area (the old
// sprites are removed from their layers and from the list). Null, with the
// item left as it was, when the area is off or its layer missing or hidden.
classSelecterItem* SelectAreaRefresh(classSelecterItem* item, const AreaDefinition& area, classScriptEngine& engine,
                                     std::vector<classSprite*>& sprites);

// ---- Sprites a wait put into layers ----

// Makes a non-null sprite invisible and removes and frees it from its layer
// (only when that layer is still in the engine's manager and holds it);
// removes every entry equal to it from the list, keeping the order.
bool SelectSpriteListRemove(classScriptEngine& engine, classSprite* sprite, std::vector<classSprite*>& list);
