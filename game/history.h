// The history (backlog): the ring of the last pages of text the player has
// seen, with the voices played on them, and the view that shows them again.
//
// A page is recorded when it is fed (PF, also the automatic page break of the
// message output), when a click wait opens the view, or on request
// (HistoryRecord). A page is the list of its text items with their positions,
// copied from the sprites of the message layers, so that it can be drawn
// again exactly as it looked. The ring belongs to the script engine and
// travels in save files (HistoryWrite / HistoryRead).
//
// The view runs in one of two forms: without a history window, one page at
// a time is drawn back into the message windows where it stood; with one
// (HistoryWindowSet), as many pages as fit are laid out one under another in
// that layer. It blocks on a classSelecter on the main window.
//
// Everything here runs on the game thread.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "script/engine.h"

class classSelecter;
class classSprite;

constexpr int32_t kHistoryEntryCount = 1000;
constexpr size_t kHistoryRecordSize = 28;

// One text item of a page; also its 28-byte form in save files.
struct HistoryTextRecord {
  int32_t layer = 0;  // message layer the item stood in
  int32_t kind = 0;   // sprite kind: 3 character, 4 original font, 5 graphic font, 7 line marker
  int32_t x = 0;      // relative to the layer's text rectangle
  int32_t y = 0;
  uint8_t character[4] = {0, 0, 0, 0};  // kind 3: lead and trail byte (or byte and 0)
  uint32_t font_slot = 0;               // kind 3: FontSlots index; kinds 4, 5: glyph number
  uint32_t text_colour = 0;
};

struct HistoryEntry {
  std::vector<HistoryTextRecord> records;  // empty: an unused slot
  std::string voice;                       // tab-separated voice files; empty: none
};

// Settings of the view (the history commands).
struct HistoryViewSettings {
  int32_t colour = -1;        // HistoryTextColor; -1: each record's own colour
  int32_t voice_colour = -1;  // colour of pages with a voice; -1: as `colour`
  bool window = false;        // HistoryWindowSet
  int32_t window_layer = 0;
  std::vector<uint8_t> voice_groups;  // HistorySoundGroupSet (low bytes, at most 32)
  bool icon_set = false;              // HistorySoundIconSet
  int32_t icon_source_layer = 0;
  int32_t icon_normal = 0;
  int32_t icon_hover = 0;
};

struct HistoryRing {
  int32_t start = 0;  // 0 until wrapped, then (write + 1) % 1000
  int32_t write = 0;  // entry the next page goes into
  std::vector<HistoryEntry> entries = std::vector<HistoryEntry>(kHistoryEntryCount);
  HistoryViewSettings view;
};

// The engine's ring (made on first use, freed with the engine).
HistoryRing& EngineHistory(classScriptEngine& engine);

// Empties the ring, the pending voice name and the voice-fade flag. The
// view settings stay.
void ClearHistory(classScriptEngine& engine);
// Records one page from the given layers (those that exist and whose page
// is not yet recorded); answers true. A page without any text (line feeds
// only) makes no entry.
bool RecordHistory(classScriptEngine& engine, int32_t count, const int32_t* layers);
// The same over TextWindowLayers.
bool RecordHistoryTextWindows(classScriptEngine& engine);

// Readable pages: before the first wrap entries 0 .. write - 1; after it
// the 999 entries from start up to, not including, the write position.
int32_t HistoryReadableCount(const HistoryRing& ring);
// The i-th readable entry, oldest first (i in 0 .. HistoryReadableCount - 1).
const HistoryEntry& HistoryReadable(const HistoryRing& ring, int32_t i);

// The history section of a save file: for each readable entry, oldest first,
// u32 record count n, n records of 28 bytes, u32 voice length L (with its
// terminating zero; 0 when none) and the L bytes of the voice name.
void HistoryWrite(classScriptEngine& engine, ByteWriter& out);
// Clears the ring and reads a section into it, entry by entry, each going
// to the write position. False (the ring left empty) when the section is
// cut short or holds a record that cannot be drawn (an unknown kind, a font
// slot past the 16 slots).
bool HistoryRead(classScriptEngine& engine, std::span<const uint8_t> section);

// The history view (HistoryMode, the history item of the waits). Nothing
// happens unless a history window is set or the ring holds a readable page.
void HistoryView(classScriptEngine& engine);
// The history item of a click wait: records the page on screen, runs the
// view, and takes that entry back so that the page is recorded again when
// it is fed (only when an entry was made).
void HistoryViewFromClickWait(classScriptEngine& engine);

// ---- Scroll bar arithmetic of the view ----
// With T and B the bar's top and bottom, thumb height h (k = h / 2), last
// position L and position p: the thumb's centre for p, moved only when the
// current centre lies outside the band of p.
int32_t HistoryThumbCentre(int32_t top, int32_t bottom, int32_t thumb_height, int32_t last, int32_t position,
                           int32_t current_centre);
// The position for a cursor dragged to y: 0 with the thumb at the top, L at
// the bottom.
int32_t HistoryDragPosition(int32_t top, int32_t bottom, int32_t thumb_height, int32_t last, int32_t y);

// ---- Links to parts built elsewhere ----
// The screen areas of the view are the fixed areas (AreaSetHistoryPrev and
// its siblings). A hook set here replaces them (tools and tests): it adds
// the area's items with the given id to the selecter and answers whether the
// area is defined; for the vertical scroll bar it also gives the bar's top
// and bottom (game-screen coordinates, as the pointer's) and its thumb
// sprites (which lie in their layer's coordinates).
enum HistoryArea : int32_t {
  kHistoryAreaPrev, kHistoryAreaNext, kHistoryAreaExit, kHistoryAreaPagePrev, kHistoryAreaPageNext,
  kHistoryAreaHead, kHistoryAreaLast, kHistoryAreaScrollBarH, kHistoryAreaScrollBarV,
};
struct HistoryScrollBar {
  int32_t top = 0, bottom = 0;
  std::vector<classSprite*> thumbs;
};
extern bool (*HistoryAreaBuild)(classScriptEngine& engine, classSelecter& sel, HistoryArea area, int32_t id,
                                HistoryScrollBar* bar);
// Removes the state sprites the area hooks made (null: nothing to remove).
extern void (*HistoryAreasRemove)(classScriptEngine& engine);

// Called after each drawing of the view with the position shown (tools and
// tests watch the view through it; null: nothing).
extern void (*HistoryViewShown)(classScriptEngine& engine, int32_t position);

// Replays a page's voice (tab-separated files) in sound slot `slot` of the
// engine's sound manager and answers whether it plays (false for an empty
// voice or files that do not play). Without a slot (HistorySoundNumberSet
// off: a negative slot) the sound manager plays it in a slot of its own
// choosing that the game does not see, and a later such replay stops it.
// Game thread.
bool HistoryVoiceReplay(classScriptEngine& engine, const std::string& voice, int32_t slot);
// Replaces the sound manager for the replay (tests; null: the sound manager).
extern bool (*HistoryVoicePlayer)(const std::string& voice, int32_t slot);

// Installs PF, HistoryRecord, HistoryReset, HistoryMode and the view's
// setting commands, the engine's history-clear hook and the click wait's
// history link, and clears the main engine's history.
void HistoryCommandsRegister();
