/*
 * Keeps each script engine's backlog as a ring of 1000 page entries. Recording copies the drawable
 * text sprites of the given message layers, under LayerLock, into the entry at the write position
 * along with the pending voice name. Advance then moves the write position and, once the ring has
 * wrapped, the start. HistoryReadableCount and HistoryReadable read the ring oldest first, and
 * HistoryWrite and HistoryRead carry the readable entries through save files. The view commands
 * store their settings in the same ring's view.
 */
#include "game/history.h"

#include <algorithm>
#include <memory>

#include "audio/sound_manager.h"
#include "base/app_state.h"
#include "game/click_wait.h"
#include "game/message.h"
#include "game/select.h"
#include "game/sound_commands.h"
#include "graphics/font.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/main_window.h"
#include "graphics/sprite.h"
#include "graphics/window.h"
#include "script/command_table.h"
#include "script/flow.h"
#include "script/services.h"

bool (*HistoryVoicePlayer)(const std::string& voice, int32_t slot) = nullptr;

HistoryRing& EngineHistory(classScriptEngine& engine) {
  // The ring is made on first use. The static_cast relies on engine.history holding a HistoryRing,
  // which is what this function creates.
  if (!engine.history) engine.history = std::make_shared<HistoryRing>();
  return *static_cast<HistoryRing*>(engine.history.get());
}

namespace {

// Empties the ring's entries; the page being recorded keeps its voice.
void ClearHistoryEntries(HistoryRing& ring) {
  for (HistoryEntry& e : ring.entries) {
    e.records.clear();
    // shrink_to_fit releases each entry's storage as well as emptying it, since up to 1000 entries
    // may hold records.
    e.records.shrink_to_fit();
    e.voice.clear();
  }
  ring.start = 0;
  ring.write = 0;
}

}  // namespace

void ClearHistory(classScriptEngine& engine) {
  ClearHistoryEntries(EngineHistory(engine));
  MessageOutput.pending_voice.clear();
  ClickWait.voice_fade = 0;
}

namespace {

bool Recordable(int32_t kind) {
  return kind == kSpriteText || kind == kSpriteOriginalFont || kind == kSpriteGraphicFont ||
         kind == kSpriteLineMarker;
}

// Moves the write position on by the wrap rule.
void Advance(HistoryRing& ring) {
  // Before the first wrap, start stays 0. When write reaches 1000 it returns to 0 and start
  // becomes 1. From then on start is write + 1 (mod 1000), so write 41 gives start 42. The entry
  // at write, which is the next to be overwritten, is therefore never readable, and 999 pages
  // remain readable.
  if (++ring.write >= kHistoryEntryCount) {
    ring.write = 0;
    ring.start = 1;
  }
  if (ring.start != 0) ring.start = (ring.write + 1) % kHistoryEntryCount;
}

// Appends the records of one window's page; false (and nothing appended)
// when the page holds no text, only line ends or nothing.
bool RecordLayerPage(const classGraphicLayer& l, std::vector<HistoryTextRecord>& records) {
  const size_t first = records.size();
  bool gave_text = false;
  for (const auto& s : l.sprites) {
    if (!s || !Recordable(s->kind)) continue;
    HistoryTextRecord r;
    r.layer = l.number;
    r.kind = s->kind;
    // Positions are stored relative to the layer's text rectangle. The difference is taken in 64
    // bits and passed through LayerSaturate before it goes into the int32 field.
    r.x = LayerSaturate(int64_t(s->x) - l.textRect.left);
    r.y = LayerSaturate(int64_t(s->y) - l.textRect.top);
    if (s->kind == kSpriteLineMarker) {
      records.push_back(r);
      continue;
    }
    if (!s->visible) continue;
    if (s->kind == kSpriteText) {
      if (s->character[0] == 0) continue;
      r.character[0] = s->character[0];
      r.character[1] = s->character[1];
    }
    r.font_slot = s->fontSlot;
    r.text_colour = s->textColour;
    records.push_back(r);
    gave_text = true;
  }
  // When this layer gave no text, only the line markers it added are dropped; records from earlier
  // layers are untouched.
  if (!gave_text) records.resize(first);
  return gave_text;
}

}  // namespace

// A window counts as recorded only when it gave text, so that a window still
// empty (or holding line ends only) is recorded once its text comes.
bool RecordHistory(classScriptEngine& engine, int32_t count, const int32_t* layers) {
  HistoryRing& ring = EngineHistory(engine);
  std::vector<HistoryTextRecord> records;
  {
    CriticalSectionGuard lock(LayerLock);
    for (int32_t i = 0; i < count; ++i) {
      classGraphicLayer* l = ScriptFindLayer(engine, layers[i]);
      // pageRecorded keeps the same page from being recorded twice, and it is set only when the
      // layer gave text.
      if (l && l->pageRecorded != 1 && RecordLayerPage(*l, records)) l->pageRecorded = 1;
    }
  }
  // When there is nothing to record, no entry is made and the pending voice is kept for a later
  // page.
  if (records.empty()) return true;
  HistoryEntry& e = ring.entries[size_t(ring.write)];
  e.records = std::move(records);
  e.voice = MessageOutput.pending_voice;
  MessageOutput.pending_voice.clear();
  Advance(ring);
  return true;
}

bool RecordHistoryTextWindows(classScriptEngine& engine) {
  const AppState& s = theAppState;
  // The count is clamped so that a negative count gives no layers and a count larger than the
  // group array never reads past its end.
  const int32_t n = std::clamp<int32_t>(s.text_window_group_count, 0, int32_t(s.text_window_group.size()));
  return RecordHistory(engine, n, s.text_window_group.data());
}

int32_t HistoryReadableCount(const HistoryRing& ring) {
  if (ring.start == 0) return ring.write;
  return (ring.write - ring.start + kHistoryEntryCount) % kHistoryEntryCount;
}

const HistoryEntry& HistoryReadable(const HistoryRing& ring, int32_t i) {
  return ring.entries[size_t((ring.start + i) % kHistoryEntryCount)];
}

// ---- Save-file section ----

void HistoryWrite(classScriptEngine& engine, ByteWriter& out) {
  const HistoryRing& ring = EngineHistory(engine);
  const int32_t n = HistoryReadableCount(ring);
  for (int32_t i = 0; i < n; ++i) {
    const HistoryEntry& e = HistoryReadable(ring, i);
    out.U32(uint32_t(e.records.size()));
    for (const HistoryTextRecord& r : e.records) {
      out.I32(r.layer);
      out.I32(r.kind);
      out.I32(r.x);
      out.I32(r.y);
      // Each record is 16 bytes of integers, 2 character bytes, 2 zero bytes, then the slot and
      // the colour: 28 bytes, matching kHistoryRecordSize.
      out.Bytes(r.character, 2);
      out.Zeros(2);
      out.U32(r.font_slot);
      out.U32(r.text_colour);
    }
    if (e.voice.empty()) {
      out.U32(0);
    } else {
      // The length includes the terminating zero, so no voice (length 0) and a one-letter voice
      // (length 2) can be told apart.
      out.U32(uint32_t(e.voice.size() + 1));
      out.Text(e.voice);
      out.Zeros(1);
    }
  }
}

bool HistoryRead(classScriptEngine& engine, std::span<const uint8_t> section) {
  // A load restores the voice of the page on screen before the history:
  // only the entries are replaced.
  HistoryRing& ring = EngineHistory(engine);
  // Start and write are reset to 0, so entries read in land from slot 0 in order. More than 1000
  // entries wrap through Advance just as recording does.
  ClearHistoryEntries(ring);
  const uint64_t total = section.size();
  uint64_t at = 0;
  bool ok = true;
  while (ok && at < total) {
    uint32_t count = 0, voice_length = 0;
    // The whole record block is checked against the section before the vector is sized, so a
    // corrupt count cannot allocate more than the section holds.
    if (!ReadU32At(section, at, &count) || !RangeInside(at + 4, uint64_t(count) * kHistoryRecordSize, total)) {
      ok = false;
      break;
    }
    at += 4;
    std::vector<HistoryTextRecord> records(count);
    for (HistoryTextRecord& r : records) {
      const uint8_t* p = section.data() + at;
      r.layer = int32_t(LoadU32(p));
      r.kind = int32_t(LoadU32(p + 4));
      r.x = int32_t(LoadU32(p + 8));
      r.y = int32_t(LoadU32(p + 12));
      r.character[0] = p[16];
      r.character[1] = p[17];
      r.font_slot = LoadU32(p + 20);
      r.text_colour = LoadU32(p + 24);
      at += kHistoryRecordSize;
      // Only what the view can draw: the four kinds, and a character's font
      // slot among the 16 slots.
      if (!Recordable(r.kind) || (r.kind == kSpriteText && r.font_slot >= uint32_t(kFontSlotCount))) ok = false;
    }
    // An invalid record found in the loop above ends the read here, after all of that entry's
    // records have been walked.
    if (!ok || !ReadU32At(section, at, &voice_length) || !RangeInside(at + 4, voice_length, total)) {
      ok = false;
      break;
    }
    at += 4;
    HistoryEntry& e = ring.entries[size_t(ring.write)];
    e.records = std::move(records);
    const char* voice = reinterpret_cast<const char*>(section.data() + at);
    // The voice ends at the first zero within its length, or at the full length when it contains
    // no zero.
    e.voice.assign(voice, std::find(voice, voice + voice_length, '\0'));
    at += voice_length;
    Advance(ring);
  }
  if (!ok) ClearHistoryEntries(ring);
  return ok;
}

// ---- Commands ----

namespace {

using Result = std::optional<ScriptValue>;

Result CommandPF(classScriptEngine& engine, int32_t argc, const ScriptArg* argv) {
  // Recording comes first because the pages it copies are about to be cleared.
  RecordHistoryTextWindows(engine);
  {
    CriticalSectionGuard lock(LayerLock);
    // With arguments, only the named layers are cleared; without any, every layer of the engine's
    // layer manager is cleared.
    if (argc > 0) {
      for (int32_t i = 0; i < argc; ++i)
        if (classGraphicLayer* l = ScriptFindLayer(engine, argv[i].Int())) LayerClearPage(*l);
    } else if (classGraphicLayerManager* m = ScriptLayerManager(engine)) {
      for (classGraphicLayer* l = m->first; l; l = l->next) LayerClearPage(*l);
    }
  }
  if (!SkipCheck(engine)) WindowRenderLocked(theMainWindow);
  return std::nullopt;
}

Result CommandHistoryRecord(classScriptEngine& engine, int32_t argc, const ScriptArg* argv) {
  std::vector<int32_t> layers;
  // Only the first 16 arguments are used, and numbers of layers that do not exist are dropped.
  for (int32_t i = 0; i < argc && i < 16; ++i)
    if (ScriptFindLayer(engine, argv[i].Int())) layers.push_back(argv[i].Int());
  if (!layers.empty()) RecordHistory(engine, int32_t(layers.size()), layers.data());
  return std::nullopt;
}

Result CommandHistoryReset(classScriptEngine& engine, int32_t, const ScriptArg*) {
  ClearHistory(engine);
  return std::nullopt;
}

Result CommandHistoryMode(classScriptEngine& engine, int32_t, const ScriptArg*) {
  HistoryView(engine);
  return std::nullopt;
}

Result CommandHistoryTextColor(classScriptEngine& engine, int32_t argc, const ScriptArg* argv) {
  HistoryViewSettings& v = EngineHistory(engine).view;
  if (argc >= 1) {
    v.colour = argv[0].Int();
    // One colour sets both colours, and a second argument gives pages with a voice their own
    // colour. With no argument, both colours are left as they are.
    v.voice_colour = argc >= 2 ? argv[1].Int() : v.colour;
  }
  return std::nullopt;
}

Result CommandHistoryWindowSet(classScriptEngine& engine, int32_t argc, const ScriptArg* argv) {
  HistoryViewSettings& v = EngineHistory(engine).view;
  if (argc < 1) {
    v.window = false;
    return std::nullopt;
  }
  v.window = true;
  v.window_layer = argv[0].Int();
  // The text rectangle is replaced only when all four of its values are given; with fewer, the
  // layer's rectangle is left as it is.
  if (argc >= 5)
    if (classGraphicLayer* l = ScriptFindLayer(engine, v.window_layer)) {
      CriticalSectionGuard lock(LayerLock);
      l->textRect = SurfaceRect{argv[1].Int(), argv[2].Int(), argv[3].Int(), argv[4].Int()};
    }
  return std::nullopt;
}

Result CommandHistorySoundGroupSet(classScriptEngine& engine, int32_t argc, const ScriptArg* argv) {
  HistoryViewSettings& v = EngineHistory(engine).view;
  v.voice_groups.clear();
  // At most 32 groups are kept, each cut to its low byte; calling with no arguments leaves the
  // list empty.
  for (int32_t i = 0; i < argc && i < 32; ++i) v.voice_groups.push_back(uint8_t(argv[i].Int()));
  // The sound commands note a voice for the history by these groups too.
  SoundHistoryVoiceGroupsSet(v.voice_groups);
  return std::nullopt;
}

Result CommandHistorySoundIconSet(classScriptEngine& engine, int32_t argc, const ScriptArg* argv) {
  HistoryViewSettings& v = EngineHistory(engine).view;
  if (argc >= 3) {
    v.icon_source_layer = argv[0].Int();
    v.icon_normal = argv[1].Int();
    v.icon_hover = argv[2].Int();
    v.icon_set = true;
  }
  return std::nullopt;
}

Result CommandHistorySoundNumberSet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  // {set, slot}
  theAppState.history_voice_numbers = argc >= 1 ? std::array<int32_t, 2>{1, argv[0].Int()}
                                                : std::array<int32_t, 2>{0, 0};
  return std::nullopt;
}

Result CommandHistoryExitToNext(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1) theAppState.HistoryExitToNext = argv[0].Int() != 0;
  // Without an argument, the command only reports the current setting, as 1 or 0.
  return ScriptValue::Integer(theAppState.HistoryExitToNext ? 1 : 0);
}

}  // namespace

namespace {

// The voice last replayed in a slot of the sound manager's choosing: the
// next such replay stops it, so that two replays never play over each other.
// Game thread only.
classSoundSlot* g_chosen_slot_replay = nullptr;

void StopChosenSlotReplay(classSoundManager& m) {
  // The tick frees a stopped replay: only a slot still in the list is
  // stopped, and only one the game cannot see.
  for (const auto& s : m.slots)
    if (s.get() == g_chosen_slot_replay && s->delete_at_fade_end) s->Stop();
  // The pointer is cleared whether or not a slot matched, so a replay that has been freed is never
  // looked for again.
  g_chosen_slot_replay = nullptr;
}

}  // namespace

bool HistoryVoiceReplay(classScriptEngine& engine, const std::string& voice, int32_t slot) {
  if (HistoryVoicePlayer) return HistoryVoicePlayer(voice, slot);
  if (voice.empty()) return false;
  classSoundManager& m = engine.sound_manager;
  CriticalSectionGuard lock(SoundLock());
  // A negative slot stops the last unseen replay before starting the next one in the manager's
  // voice slot number. The answer comes from the new replay's play state.
  if (slot < 0) {
    StopChosenSlotReplay(m);
    g_chosen_slot_replay = m.PlayUnseen(m.VoiceSlotNumber(), voice);
    return g_chosen_slot_replay->GetPlayState() != 0;
  }
  classSoundSlot* s = m.GetSlot(slot);
  s->Load(voice);
  return s->Play();
}

void HistoryCommandsRegister() {
  CommandTableSetHandler("PF", CommandPF);
  CommandTableSetHandler("HistoryRecord", CommandHistoryRecord);
  CommandTableSetHandler("HistoryReset", CommandHistoryReset);
  CommandTableSetHandler("HistoryMode", CommandHistoryMode);
  CommandTableSetHandler("HistoryTextColor", CommandHistoryTextColor);
  CommandTableSetHandler("HistoryWindowSet", CommandHistoryWindowSet);
  CommandTableSetHandler("HistorySoundGroupSet", CommandHistorySoundGroupSet);
  CommandTableSetHandler("HistorySoundIconSet", CommandHistorySoundIconSet);
  CommandTableSetHandler("HistorySoundNumberSet", CommandHistorySoundNumberSet);
  CommandTableSetHandler("HistoryExitToNext", CommandHistoryExitToNext);
  ScriptHistoryClear = ClearHistory;
  ClickWait.history_view = HistoryViewFromClickWait;
  SelectHistoryView = HistoryView;
  // This runs last, so registering again empties the main engine's history while the view settings
  // stay.
  ClearHistory(MainScriptEngine);
}
