/*
 * Saves and restores the script interpreter's whole state as one record of little-endian 32-bit
 * words: a fixed-size header is reserved with zeros, the sections are appended after it, and the
 * header is patched in at the end once their positions are known. Writing appends, in this order,
 * the flags, the string texts and table, a sound section through a replaceable hook, the layer
 * records, one record per frame, four names and the kept block. ScriptStateCheck walks every
 * position and length pair before ScriptEngineReadState copies anything out. ScriptEngineReadState
 * then resets the engine and restores the parts in much the same order. Timers are stored relative
 * to the tick count, and ScriptTimersResume shifts them once after a load.
 */
#include "script/state_save.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/already.h"
#include "base/app_state.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/layer_save.h"
#include "graphics/layer_tick.h"
#include "platform/clock.h"
#include "script/loader.h"

// Default sound-section writer: appends nothing and reports an empty section as first 0, count 0.
// Its return value is not used by ScriptEngineWriteState.
bool SaveSoundSectionWriteNone(ByteWriter&, uint32_t* first, uint32_t* count) {
  *first = 0;
  *count = 0;
  return false;
}
// Default sound-section reader: accepts any section and reads nothing.
bool SaveSoundSectionReadNone(std::span<const uint8_t>, uint32_t, uint32_t) { return true; }
// Non-const hooks, so other code can replace them. ScriptEngineWriteState and
// ScriptEngineReadState always call through these two pointers.
SaveSoundSectionWriter SaveSoundSectionWrite = SaveSoundSectionWriteNone;
SaveSoundSectionReader SaveSoundSectionRead = SaveSoundSectionReadNone;
// Optional pointers and callbacks set by other code. Every use in this file tests for null first
// and skips that part when it is unset.
ScriptStateLinks ScriptStateLink;

namespace {

// Header offsets of the SelectMode words (in the order of
// ScriptStateLinks::select_mode) and of the first SelectPosition word.
// The top frame's text output under way (a save made at the page-full wait
// inside a StrOut) in the header's unused words: the bytes of its first five
// texts written so far. The statement goes on from there after a load
// instead of writing its text again; a text beyond the fifth starts again.
constexpr size_t kStrOutProgressAt[] = {60, 64, 268, 280, 284};
// Five progress words are kept. The static_assert keeps the count within the texts a frame tracks.
constexpr size_t kStrOutProgressKept = std::size(kStrOutProgressAt);
static_assert(kStrOutProgressKept <= size_t(kStrOutTexts));

// The offsets are not contiguous. Entry kSelectModeWordMode is the mode word that ScriptStateCheck
// requires to be below kSelectModeCount.
constexpr size_t kSelectModeAt[kSelectModeWords] = {152, 156, 304, 308, 160, 164, 168};
constexpr size_t kSelectModeWordMode = 4;
// The position words follow one another, 4 bytes apart, from here.
constexpr size_t kSelectPositionAt = 172;

// The kept block (see the header), in the state header's word 4.
constexpr size_t kKeptBlockAt = 4;
// Kept block layout: 0 size, 4 tag, 8 flags, 12 to 36 the text-box fields, 40/44 the text pair,
// 48/52 the picture pair.
constexpr uint32_t kKeptBlockSize = 56;
constexpr uint32_t kKeptTag = 0x7470654Bu;  // "Kept"
constexpr uint32_t kKeptTextBox = 1;
constexpr uint32_t kKeptHeldPicture = 2;

// Sizes in bytes: 4 per flag and 8 per string-table entry (position, length).
constexpr uint32_t kFlagBytes = uint32_t(kFlagCount) * 4;         // 0x40000
constexpr uint32_t kStringTableBytes = uint32_t(kStringCount) * 8;  // 0x80000

// A fixed-size record held in memory and written field by field.
template <size_t N>
struct Block {
  std::array<uint8_t, N> b{};
  // Stores the least significant byte first. For example, 0x01020304 at offset 0 gives the bytes
  // 04 03 02 01.
  void Set(size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
    b[at + 2] = uint8_t(v >> 16);
    b[at + 3] = uint8_t(v >> 24);
  }
  void SetI(size_t at, int32_t v) { Set(at, uint32_t(v)); }
  // Reads without a bounds check, so at must be no more than N - 4.
  uint32_t Get(size_t at) const { return LoadU32(b.data() + at); }
  int32_t GetI(size_t at) const { return int32_t(Get(at)); }
  // min(stored size, N) bytes at pos over a zeroed record; false when those
  // bytes are not all inside the file.
  bool ReadFrom(std::span<const uint8_t> file, uint64_t pos) {
    // Zeroing first means a shorter stored record leaves its missing fields 0, and a failed read
    // leaves an all-zero record.
    b.fill(0);
    uint32_t size = 0;
    // The first word of every record is its own stored size.
    if (!ReadU32At(file, pos, &size)) return false;
    // A larger stored record is cut to N bytes. A smaller one fills only its own bytes.
    const uint64_t n = std::min<uint64_t>(size, N);
    if (!RangeInside(pos, n, file.size())) return false;
    std::memcpy(b.data(), file.data() + pos, size_t(n));
    return true;
  }
  void PatchInto(ByteWriter& file, size_t start) const {
    // Overwrites the zeros reserved at start, one word at a time.
    for (size_t at = 0; at < N; at += 4) file.PatchU32(start + at, Get(at));
  }
};
using StateHeader = Block<kScriptStateHeaderSize>;
using FrameHeader = Block<kScriptFrameSaveHeaderSize>;
using KeptBlock = Block<kKeptBlockSize>;

// A name with its zero at the file's end; {0, 0} for an empty one.
void WriteName(ByteWriter& file, const std::string& name, uint32_t* pos, uint32_t* len) {
  *pos = *len = 0;
  // An empty name writes nothing and keeps {0, 0}, which PairOk accepts and PairText reads as
  // empty.
  if (name.empty()) return;
  *pos = uint32_t(file.Position());
  *len = uint32_t(name.size() + 1);
  file.Text(name);
  file.Zeros(1);
}

// A (position, length) pair inside the file; {0, x} and {x, 0} mean none.
bool PairOk(std::span<const uint8_t> file, uint32_t pos, uint32_t len) {
  // A zero in either half means none and is not range-checked. Any other pair must lie wholly
  // within the file.
  return pos == 0 || len == 0 || RangeInside(pos, len, file.size());
}

// The text of a checked pair, up to its first zero; empty for none.
std::string PairText(std::span<const uint8_t> file, uint32_t pos, uint32_t len) {
  // Has no bounds check of its own, so the pair must already have passed PairOk.
  if (pos == 0 || len == 0) return std::string();
  const uint8_t* p = file.data() + pos;
  // Stops at the first zero inside the range. Without one, all len bytes are taken.
  const uint8_t* end = std::find(p, p + len, uint8_t(0));
  return std::string(reinterpret_cast<const char*>(p), size_t(end - p));
}

// The kept block at pos: false when there is none (position 0, as older
// saves have) or it does not check out, which counts as none.
bool KeptBlockRead(std::span<const uint8_t> file, uint32_t pos, KeptBlock* k) {
  // A wrong tag, or a block that cannot be read, gives false. KeptBlockRestore then works with
  // flags 0.
  if (pos == 0 || !k->ReadFrom(file, pos) || k->Get(4) != kKeptTag) return false;
  return PairOk(file, k->Get(40), k->Get(44)) && PairOk(file, k->Get(48), k->Get(52));
}

// Appends the kept block and what it points at; answers its position.
uint32_t KeptBlockWrite(ByteWriter& file) {
  KeptBlock k;
  k.Set(0, kKeptBlockSize);
  k.Set(4, kKeptTag);
  uint32_t flags = 0;
  SavedTextBox box;
  // The callback answers false when there is no text box, and the flag bit then stays clear.
  if (ScriptStateLink.text_box_get && ScriptStateLink.text_box_get(&box)) {
    flags |= kKeptTextBox;
    k.SetI(12, box.x);
    k.SetI(16, box.y);
    k.SetI(20, box.width);
    k.SetI(24, box.height);
    k.Set(28, box.colour);
    k.Set(32, box.caret);
    k.Set(36, box.anchor);
    uint32_t pos = 0, len = 0;
    // The text is appended before the block itself, so the block's recorded pair points backwards
    // into the file.
    WriteName(file, box.text, &pos, &len);
    k.Set(40, pos);
    k.Set(44, len);
  }
  std::vector<uint8_t> png;
  // An empty picture counts as no held picture.
  if (ScriptStateLink.held_picture_get && ScriptStateLink.held_picture_get(&png) && !png.empty()) {
    flags |= kKeptHeldPicture;
    // The pair records where the picture bytes start, and they are appended right after.
    k.Set(48, uint32_t(file.Position()));
    k.Set(52, uint32_t(png.size()));
    file.Bytes(png.data(), png.size());
  }
  k.Set(8, flags);
  // The block goes after the data it points at: zeros are reserved, then patched with the finished
  // record.
  const size_t at = file.Position();
  file.Zeros(kKeptBlockSize);
  k.PatchInto(file, at);
  // ScriptEngineWriteState stores this position in header word 4.
  return uint32_t(at);
}

// Gives the loaded game its text box (or none) and, when its screen was
// held, the picture it showed then.
void KeptBlockRestore(const classScriptEngine& e, std::span<const uint8_t> file, uint32_t pos) {
  KeptBlock k;
  // A missing or invalid block gives flags 0, so the text box is cleared and no picture is passed.
  const uint32_t flags = KeptBlockRead(file, pos, &k) ? k.Get(8) : 0;
  if (ScriptStateLink.text_box_set) {
    if (flags & kKeptTextBox) {
      SavedTextBox box;
      box.x = k.GetI(12);
      box.y = k.GetI(16);
      box.width = k.GetI(20);
      box.height = k.GetI(24);
      box.colour = k.Get(28);
      box.caret = k.Get(32);
      box.anchor = k.Get(36);
      box.text = PairText(file, k.Get(40), k.Get(44));
      ScriptStateLink.text_box_set(&box);
    } else {
      // A null argument tells the loaded game it has no text box.
      ScriptStateLink.text_box_set(nullptr);
    }
  }
  // The picture is handed over only when the loaded state says drawing was held.
  // ScriptEngineReadState sets no_redraw_after_load before calling this.
  if (e.no_redraw_after_load && ScriptStateLink.held_picture_show) {
    std::span<const uint8_t> png;
    // KeptBlockRead's PairOk already covered this range. A zero position leaves the span empty.
    if ((flags & kKeptHeldPicture) && k.Get(48) != 0) png = file.subspan(k.Get(48), k.Get(52));
    ScriptStateLink.held_picture_show(png);
  }
}

bool ListHas(const std::vector<int32_t>& list, int32_t n) {
  return std::find(list.begin(), list.end(), n) != list.end();
}

// Timers: the stored value is the timer minus the tick count at saving; a
// timer never started (0) is stored and restored as 0, and a started one
// never turns into 0 on either side.
uint32_t TimerToSave(uint32_t timer, uint32_t now) {
  // Worked example: a timer of 5000 saved at tick 3000 is stored as 2000, and loading at tick
  // 10000 gives 12000. All arithmetic is unsigned and wraps.
  if (timer == 0) return 0;
  const uint32_t d = timer - now;
  // A timer equal to now would give 0 and read back as never started, so it is stored as
  // 0xFFFFFFFF, which loads as now - 1.
  return d == 0 ? 0xFFFFFFFFu : d;
}
uint32_t TimerFromSave(uint32_t stored, uint32_t now) {
  if (stored == 0) return 0;
  const uint32_t t = stored + now;
  // A sum that wraps to exactly 0 becomes 1, so a started timer stays started.
  return t == 0 ? 1 : t;
}

void FrameWrite(classScriptFrame& f, ByteWriter& file) {
  const size_t start = file.Position();
  FrameHeader h;
  // The header space is reserved first. Its fields are gathered in h and patched at the end, when
  // the positions are known.
  file.Zeros(kScriptFrameSaveHeaderSize);
  h.Set(0, kScriptFrameSaveHeaderSize);
  uint32_t pos = 0, len = 0;
  WriteName(file, f.name, &pos, &len);
  h.Set(8, pos);
  h.Set(12, len);
  // With SaveDataWithoutScriptData set, code, operands and data are left out and their pairs stay
  // 0. The reader then loads the script again by name.
  if (!theAppState.SaveDataWithoutScriptData) {
    h.Set(16, uint32_t(file.Position()));
    h.Set(20, uint32_t(f.code.size()));
    for (uint32_t w : f.code) file.U32(w);
    h.Set(24, uint32_t(file.Position()));
    h.Set(28, uint32_t(f.operands.size()));
    // Each operand takes 16 bytes: its type from OperandType(i), then a, b and c.
    for (uint32_t i = 0; i < f.operands.size(); ++i) {
      const ScriptOperand& op = f.operands[i];
      file.U32(f.OperandType(i));
      file.U32(op.a);
      file.U32(op.b);
      file.U32(op.c);
    }
    h.Set(32, uint32_t(file.Position()));
    h.Set(36, f.data_size);
    // Writes the smaller of data_size and the buffer's length.
    file.Bytes(f.data.data(), std::min<size_t>(f.data_size, f.data.size()));
  }
  // Slot texts, then the slot records.
  std::vector<std::array<uint32_t, 3>> records(f.slots.size(), std::array<uint32_t, 3>{0, 0, 0});
  for (size_t i = 0; i < f.slots.size(); ++i) {
    const ScriptValue& v = f.slots[i];
    records[i][0] = v.type;
    // Types other than integer and string record only their type, with both value words left 0.
    if (v.type == ScriptValueInteger) {
      records[i][1] = uint32_t(v.value);
    } else if (v.type == ScriptValueString) {
      const std::string text = v.text.value_or(std::string());
      records[i][1] = uint32_t(file.Position());
      // The length counts the text plus two zero bytes: "hi" is stored with length 4.
      records[i][2] = uint32_t(text.size() + 2);
      file.Text(text);
      file.Zeros(2);
    }
  }
  h.Set(64, uint32_t(file.Position()));
  h.Set(68, uint32_t(records.size()));
  for (const auto& r : records)
    for (uint32_t w : r) file.U32(w);
  h.SetI(40, f.current_line);
  h.SetI(44, f.next_line);
  h.Set(48, f.pending_target);
  h.Set(52, f.pending);
  h.Set(56, f.skip_mode);
  h.Set(60, f.skip_mode_aux);
  h.Set(72, f.select_number_set ? 1 : 0);
  h.SetI(76, f.select_number);
  // Word 4 is the position just past this frame's parts. Readers use it to find the next frame
  // record.
  h.Set(4, uint32_t(file.Position()));
  h.PatchInto(file, start);
}

// Whether the frame record at pos and its parts lie inside the file;
// *next is the position after its parts.
bool FrameCheck(std::span<const uint8_t> file, uint64_t pos, uint64_t* next, ReadBudget& budget) {
  FrameHeader h;
  // A stored size below 8 cannot hold even the size and end words.
  if (!h.ReadFrom(file, pos) || h.Get(0) < 8) return false;
  const uint64_t after = h.Get(4);
  // The end must lie past the header, at least 8 bytes on, and within the file, so each frame
  // moves the walk forward.
  if (after < pos + std::min(h.Get(0), kScriptFrameSaveHeaderSize) || after > file.size()) return false;
  if (!PairOk(file, h.Get(8), h.Get(12))) return false;
  // Counts are turned into byte sizes: 4 per code word and 16 per operand.
  const uint64_t code = uint64_t(h.Get(20)) * 4, ops = uint64_t(h.Get(28)) * 16, data = h.Get(36);
  // Ranges are checked under the same condition that FrameUsesStoredImage uses for reading them.
  if (!theAppState.SaveDataWithoutScriptData && code && ops && data) {
    if (!RangeInside(h.Get(16), code, file.size()) || !RangeInside(h.Get(24), ops, file.size()) ||
        !RangeInside(h.Get(32), data, file.size()) || !budget.Take(code + ops + data))
      return false;
  }
  const uint64_t slots = uint64_t(h.Get(68)) * 12;
  // With no slots, r is never read, so its position is not checked.
  if (slots != 0 && !RangeInside(h.Get(64), slots, file.size())) return false;
  const uint8_t* r = file.data() + h.Get(64);
  for (uint64_t i = 0; i < h.Get(68); ++i, r += 12) {
    if (LoadU32(r) != ScriptValueString) continue;
    // String slot pairs are range-checked and charged against the shared budget.
    if (!PairOk(file, LoadU32(r + 4), LoadU32(r + 8)) || !budget.Take(LoadU32(r + 8))) return false;
  }
  *next = after;
  return true;
}

// The image stored in a frame record (its ranges checked).
ScriptImage StoredImage(std::span<const uint8_t> file, const FrameHeader& h) {
  ScriptImage image;
  // The header must have passed FrameCheck, since these reads are not bounds-checked.
  const uint8_t* p = file.data() + h.Get(16);
  image.code.resize(h.Get(20));
  for (uint32_t& w : image.code) w = LoadU32(p), p += 4;
  p = file.data() + h.Get(24);
  image.operands.resize(h.Get(28));
  for (ScriptOperand& op : image.operands) {
    op.type = LoadU32(p);
    op.a = LoadU32(p + 4);
    op.b = LoadU32(p + 8);
    op.c = op.type == OperandCommand ? 0 : LoadU32(p + 12);  // the cached command index is rebuilt
    p += 16;
  }
  const uint8_t* d = file.data() + h.Get(32);
  image.data.assign(d, d + h.Get(36));
  // The slot count comes from the number of saved slot records.
  image.slot_count = h.Get(68);
  return image;
}

bool FrameUsesStoredImage(const FrameHeader& h) {
  // Only a frame saved with all three parts non-empty is rebuilt from the file. Any other frame is
  // loaded by name.
  return !theAppState.SaveDataWithoutScriptData && h.Get(20) && h.Get(28) && h.Get(36);
}

// The first statement start at or after line (a command with its argument
// count and arguments is one statement, any other word one), or the last
// statement start when line lies past the end.
int32_t StatementStartAtOrAfter(const classScriptFrame& f, int32_t line) {
  int64_t pc = 0, last = 0;
  const int64_t count = int64_t(f.code.size());
  while (pc < count) {
    if (pc >= line) return int32_t(pc);
    last = pc;
    const uint32_t w = f.code[size_t(pc)];
    if (w < f.operands.size() && f.operands[w].type == OperandCommand)
      pc += 2 + (pc + 1 < count ? int64_t(f.code[size_t(pc + 1)]) : 0);
    else
      pc += 1;
  }
  return int32_t(last);
}

}  // namespace

// ---- Writing ----

void ScriptEngineWriteState(classScriptEngine& e, ByteWriter& file) {
  AppState& app = theAppState;
  const size_t start = file.Position();
  StateHeader h;
  // The header is reserved here and patched at the end.
  file.Zeros(kScriptStateHeaderSize);
  h.Set(0, kScriptStateHeaderSize);
  h.SetI(8, e.text_window_layer_number);
  h.Set(12, e.cd_resume_track);
  h.Set(16, e.cd_resume_mode);

  // The flags section is stored as position then byte size, with one 32-bit word per flag.
  h.Set(20, uint32_t(file.Position()));
  h.Set(24, kFlagBytes);
  for (int32_t v : e.Flag) file.I32(v);

  // Unset strings keep {0, 0}. The texts are appended first, then the full table of kStringCount
  // entries.
  std::vector<std::array<uint32_t, 2>> table(size_t(kStringCount), std::array<uint32_t, 2>{0, 0});
  for (size_t i = 0; i < e.String.size() && i < table.size(); ++i) {
    if (!e.String[i]) continue;
    // As with slot texts, the length counts the text and two zero bytes.
    table[i] = {uint32_t(file.Position()), uint32_t(e.String[i]->size() + 2)};
    file.Text(*e.String[i]);
    file.Zeros(2);
  }
  h.Set(272, uint32_t(file.Position()));
  h.Set(276, kStringTableBytes);
  for (const auto& t : table) {
    file.U32(t[0]);
    file.U32(t[1]);
  }

  uint32_t first = 0, count = 0;
  // The hook appends its own section and reports where it lies.
  SaveSoundSectionWrite(file, &first, &count);
  h.Set(28, first);
  h.Set(32, count);

  h.Set(36, uint32_t(file.Position()));
  count = 0;
  if (e.layer_manager) {
    // LayerLock is held across the walk of the layer list.
    CriticalSectionGuard lock(LayerLock);
    for (classGraphicLayer* l = e.layer_manager->first; l; l = l->next) {
      LayerSaveState(*l, file);
      ++count;
    }
  }
  h.Set(40, count);

  h.Set(44, uint32_t(file.Position()));
  count = 0;
  // Frames are written bottom to top, so reading pushes them back in the same order.
  for (classScriptFrame* f = e.bottom; f; f = f->above) {
    FrameWrite(*f, file);
    ++count;
  }
  h.Set(48, count);

  h.Set(52, app.save_allowed.load() ? 1 : 0);
  h.Set(56, app.load_allowed.load() ? 1 : 0);
  h.Set(68, e.select_transition_type);
  h.SetI(72, e.select_transition_param);
  // The frame tick counts the particles' spawn time down under LayerLock
  // on the window thread: one copy taken under it keeps the fields whole.
  ParticleEffectStateRecord particles;
  std::array<int32_t, kParticleLayers> particle_layers;
  {
    CriticalSectionGuard lock(LayerLock);
    particles = ParticleEffectState;
    std::copy(std::begin(ParticleLayerTable), std::end(ParticleLayerTable), particle_layers.begin());
  }
  h.SetI(84, particles.x0);
  h.SetI(88, particles.y0);
  h.SetI(92, particles.x1);
  h.SetI(96, particles.y1);
  h.SetI(100, particles.mode);
  for (int i = 0; i < kParticleLayers; ++i) h.SetI(104 + 4 * size_t(i), particle_layers[size_t(i)]);
  h.SetI(144, particles.interval);
  h.SetI(148, particles.countdown);
  // Only words that have a link are written. The others stay 0.
  for (size_t i = 0; i < kSelectModeWords; ++i)
    if (const int32_t* w = ScriptStateLink.select_mode[i]) h.SetI(kSelectModeAt[i], *w);
  for (size_t i = 0; i < kSelectPositionWords; ++i)
    if (const int32_t* w = ScriptStateLink.select_position[i]) h.SetI(kSelectPositionAt + 4 * i, *w);
  h.Set(192, e.select_function_mask);
  h.Set(196, e.mouse_select_function_mask);
  const uint32_t now = TickMs();
  // Sixteen timers, at offsets 200 to 260.
  for (int i = 0; i < 16; ++i) h.Set(200 + 4 * size_t(i), TimerToSave(app.timers[size_t(i)], now));
  h.Set(264, ScriptStateLink.tte_value ? *ScriptStateLink.tte_value : 0);
  h.Set(288, ScriptStateLink.drawing_held && ScriptStateLink.drawing_held() ? 1 : 0);
  // A single byte, not a word.
  h.b[300] = e.key_wait_icon ? 1 : 0;
  h.SetI(312, e.key_wait_icon_number);
  h.Set(332, app.saved_state_bytes[0]);
  h.Set(336, app.saved_state_bytes[1]);
  h.Set(340, e.key_wait_function_mask);
  h.SetI(344, e.name_window_layer_number);
  // Progress is kept only when a frame is running. Otherwise these words stay 0.
  if (e.top)
    for (size_t i = 0; i < kStrOutProgressKept; ++i) h.SetI(kStrOutProgressAt[i], e.top->strout_progress[i]);

  uint32_t pos = 0, len = 0;
  // The four names are appended last: the particle picture, the history voice and the two cursor
  // files.
  WriteName(file, ParticleSurface.fileName, &pos, &len);
  h.Set(76, pos);
  h.Set(80, len);
  const std::string voice = ScriptStateLink.history_voice ? *ScriptStateLink.history_voice : std::string();
  WriteName(file, voice, &pos, &len);
  h.Set(292, pos);
  h.Set(296, len);
  WriteName(file, app.normal_cursor_file, &pos, &len);
  h.Set(316, pos);
  h.Set(320, len);
  WriteName(file, app.select_cursor_file, &pos, &len);
  h.Set(324, pos);
  h.Set(328, len);
  // The kept block comes last, and its position goes in word 4.
  h.Set(kKeptBlockAt, KeptBlockWrite(file));
  h.PatchInto(file, start);
}

// ---- Checking ----

bool ScriptStateCheck(std::span<const uint8_t> file, uint64_t pos) {
  StateHeader h;
  if (!h.ReadFrom(file, pos)) return false;
  // A flags section longer than kFlagBytes is checked and read only up to that size. Size 0 means
  // none.
  if (h.Get(24) != 0 && !RangeInside(h.Get(20), std::min(h.Get(24), kFlagBytes), file.size())) return false;
  // Texts and script images are copied out of the file: together they may
  // not ask for more than the file holds.
  ReadBudget budget(file.size());
  // The string table is likewise limited to kStringTableBytes.
  const uint64_t tsize = std::min(h.Get(276), kStringTableBytes);
  if (tsize != 0) {
    if (!RangeInside(h.Get(272), tsize, file.size())) return false;
    const uint8_t* t = file.data() + h.Get(272);
    for (uint64_t i = 0; i < tsize / 8; ++i, t += 8) {
      const uint32_t o = LoadU32(t), l = LoadU32(t + 4);
      // Entries with a zero half are unset strings and are not charged to the budget.
      if (o == 0 || l == 0) continue;
      if (!RangeInside(o, l, file.size()) || !budget.Take(l)) return false;
    }
  }
  // No running game holds more frames than a script may call.
  if (h.Get(48) > uint32_t(kScriptFrameLimit)) return false;
  uint64_t at = h.Get(36);
  for (uint32_t i = 0; i < h.Get(40); ++i) {
    int32_t number = 0;
    // Each layer record is checked and yields the next position. The layer number is not needed
    // here.
    if (!LayerSaveRecordCheck(file, at, &at, &number)) return false;
  }
  at = h.Get(44);
  for (uint32_t i = 0; i < h.Get(48); ++i) {
    // Each frame is found through the previous frame's word 4.
    if (!FrameCheck(file, at, &at, budget)) return false;
  }
  // Frames whose image comes from the save must pass the image checks.
  at = h.Get(44);
  // A second pass over positions the first pass has already checked, so the ReadFrom result need
  // not be tested.
  for (uint32_t i = 0; i < h.Get(48); ++i) {
    FrameHeader fh;
    fh.ReadFrom(file, at);
    if (FrameUsesStoredImage(fh)) {
      // Builds a copy of the stored image only to run the image checks on it.
      ScriptImage image = StoredImage(file, fh);
      if (!ScriptImageCheck(image)) return false;
    }
    at = fh.Get(4);
  }
  // The four name pairs: particle picture, history voice, normal cursor and select cursor.
  for (size_t p : {76u, 292u, 316u, 324u})
    if (!PairOk(file, h.Get(p), h.Get(p + 4))) return false;
  if (h.Get(kSelectModeAt[kSelectModeWordMode]) >= kSelectModeCount) return false;
  return true;
}

// Gives 0 when the header cannot be read.
uint32_t ScriptStateFrameCount(std::span<const uint8_t> file, uint64_t pos) {
  StateHeader h;
  return h.ReadFrom(file, pos) ? h.Get(48) : 0;
}

// ---- Reading ----

void ScriptFrameReadState(classScriptEngine& e, classScriptFrame& f, std::span<const uint8_t> file,
                          uint64_t pos) {
  (void)e;
  FrameHeader h;
  // Not checked here. The caller must have run ScriptStateCheck on this file.
  h.ReadFrom(file, pos);
  // Clearing first means a frame with neither a stored image nor a name stays empty.
  f.Clear();
  const std::string name = PairText(file, h.Get(8), h.Get(12));
  bool reloaded = false;
  if (FrameUsesStoredImage(h)) {
    ScriptImage image = StoredImage(file, h);
    ScriptImageCheck(image);
    f.SetImage(std::move(image));
    f.name = name;
    // Read marks come from the read-history store, looked up by name and code length.
    f.already_read = name.empty() ? AlreadyMarks{}
                                  : AlreadyStoreGetMarks(AlreadyStore, name, static_cast<uint32_t>(f.code.size()));
  } else if (!name.empty()) {
    f.Load(name);  // registers with the read-history store itself
    reloaded = true;
  }
  const uint8_t* r = file.data() + h.Get(64);
  // Saved slots beyond the frame's slot count are dropped. Slots not saved keep what Clear or Load
  // gave them.
  const size_t n = std::min<size_t>(f.slots.size(), h.Get(68));
  for (size_t i = 0; i < n; ++i, r += 12) {
    const uint32_t type = LoadU32(r);
    if (type == ScriptValueInteger) {
      f.slots[i] = ScriptValue::Integer(int32_t(LoadU32(r + 4)));
    } else if (type == ScriptValueString) {
      // The stored length counts the text, its zero and one more byte.
      f.slots[i] = ScriptValue::String(PairText(file, LoadU32(r + 4), LoadU32(r + 8)));
    }
  }
  f.pending_target = h.Get(48);
  f.pending = uint8_t(h.Get(52));
  // A pending target that is not an operand of the loaded image cancels the pending state, for
  // instance when a reloaded script has fewer operands.
  if (f.pending && f.pending_target >= f.operands.size()) f.pending = 0;
  f.next_line = h.GetI(44);
  f.skip_mode = h.Get(56);
  f.current_line = h.GetI(40);
  f.skip_mode_aux = uint8_t(h.Get(60));
  f.select_number = h.GetI(76);
  f.select_number_set = h.Get(72) ? 1 : 0;
  // After reloading by name, the saved line may not start a statement. It moves to the next
  // statement start unless it already sits on a command word.
  if (reloaded && f.current_line >= 0 && f.current_line < f.CodeCount()) {
    const uint32_t w = f.code[size_t(f.current_line)];
    if (!(w < f.operands.size() && f.operands[w].type == OperandCommand))
      f.current_line = StatementStartAtOrAfter(f, f.current_line);
  } else if (reloaded && f.current_line >= f.CodeCount() && f.CodeCount() > 0) {
    // A line past the end moves to the last statement start.
    f.current_line = StatementStartAtOrAfter(f, f.current_line);
  }
}

bool ScriptEngineReadState(classScriptEngine& e, std::span<const uint8_t> file, uint64_t pos) {
  // Everything is validated before anything changes, so a failed check leaves the engine as it
  // was.
  if (!ScriptStateCheck(file, pos)) return false;
  AppState& app = theAppState;
  StateHeader h;
  h.ReadFrom(file, pos);

  // The engine is reset before any part is restored.
  e.Reset();
  e.cd_resume_track = h.Get(12);
  e.cd_resume_mode = h.Get(16);

  // A zero-filled buffer leaves flags beyond a shorter stored section at 0.
  std::vector<uint8_t> flags(kFlagBytes, 0);
  if (h.Get(24) != 0) std::memcpy(flags.data(), file.data() + h.Get(20), std::min(h.Get(24), kFlagBytes));
  for (size_t i = 0; i < e.Flag.size(); ++i) e.Flag[i] = int32_t(LoadU32(flags.data() + 4 * i));

  // All strings are cleared first, and then only the saved ones are set.
  for (ScriptText& s : e.String) s.reset();
  const uint64_t tsize = std::min(h.Get(276), kStringTableBytes);
  const uint8_t* t = file.data() + h.Get(272);
  for (uint64_t i = 0; i < tsize / 8 && i < e.String.size(); ++i, t += 8) {
    const uint32_t o = LoadU32(t), l = LoadU32(t + 4);
    if (o != 0 && l != 0) e.String[i] = PairText(file, o, l);
  }

  if (classGraphicLayerManager* m = e.layer_manager) {
    CriticalSectionGuard lock(LayerLock);
    std::vector<std::pair<int32_t, uint64_t>> saved;
    uint64_t at = h.Get(36);
    for (uint32_t i = 0; i < h.Get(40); ++i) {
      uint64_t next = 0;
      int32_t number = 0;
      // Already checked, so this call is used only for the layer number and the next position.
      LayerSaveRecordCheck(file, at, &next, &number);
      saved.emplace_back(number, at);
      at = next;
    }
    // Saved layers and layers listed in SaveDataWithoutGraphicLayer survive. The others are
    // gathered first and deleted afterwards, so the list walk is not disturbed.
    std::vector<int32_t> doomed;
    for (classGraphicLayer* l = m->first; l; l = l->next) {
      const bool kept = std::any_of(saved.begin(), saved.end(), [&](const auto& s) { return s.first == l->number; });
      if (!kept && !ListHas(app.SaveDataWithoutGraphicLayer, l->number)) doomed.push_back(l->number);
    }
    for (int32_t n : doomed) LayerDelete(*m, n);
    for (const auto& [number, record] : saved) {
      // Listed layers keep their current state untouched.
      if (ListHas(app.SaveDataWithoutGraphicLayer, number)) continue;
      classGraphicLayer* l = LayerFind(*m, number);
      if (!l) l = LayerCreate(*m, number);
      if (!l) continue;
      const bool keepFile = ListHas(app.SaveDataWithoutGraphicFile, number);
      const bool keepAlpha = ListHas(app.SaveDataWithoutGraphicTransmittance, number);
      // These values are copied before LayerLoadState overwrites them, so the two options can put
      // them back.
      const std::string file_name = l->image.fileName, mask_name = l->image.maskFileName;
      const int32_t kind = l->image.kind, alpha = l->alpha;
      const double transmittance = l->transmittance;
      LayerLoadState(*l, file, record);
      // Layers in SaveDataWithoutGraphicFile reload their previous image files and kind instead of
      // the saved ones.
      if (keepFile) {
        LayerLoadImage(*l, file_name, mask_name);
        l->image.kind = kind;
      }
      if (keepAlpha) {
        l->alpha = alpha;
        l->transmittance = transmittance;
      }
    }
  }
  e.text_window_layer_number = h.GetI(8);
  e.name_window_layer_number = h.GetI(344);

  SaveSoundSectionRead(file, h.Get(28), h.Get(32));

  uint64_t at = h.Get(44);
  for (uint32_t i = 0; i < h.Get(48); ++i) {
    // Pushed bottom first, the same order in which they were written.
    classScriptFrame* f = e.PushFrame();
    ScriptFrameReadState(e, *f, file, at);
    // The next record's position, from word 4, which was checked before.
    at = LoadU32(file.data() + at + 4);
  }
  e.DropEndedFrames();
  // Progress goes to whichever frame is top after DropEndedFrames. Negative stored values become
  // 0.
  if (e.top)
    for (size_t i = 0; i < kStrOutProgressKept; ++i)
      e.top->strout_progress[i] = std::max(0, h.GetI(kStrOutProgressAt[i]));

  app.save_allowed = h.Get(52) != 0;
  app.load_allowed = h.Get(56) != 0;
  e.select_transition_type = h.Get(68);
  e.select_transition_param = h.GetI(72);
  {
    CriticalSectionGuard lock(LayerLock);
    // The particle surface is released, and a picture is loaded only when a name was stored.
    ParticleSurface.Release();
    const std::string particle = PairText(file, h.Get(76), h.Get(80));
    if (!particle.empty()) ParticleSurface.LoadGraphic(particle);
    ParticleEffectState.x0 = h.GetI(84);
    ParticleEffectState.y0 = h.GetI(88);
    ParticleEffectState.x1 = h.GetI(92);
    ParticleEffectState.y1 = h.GetI(96);
    ParticleEffectState.mode = h.GetI(100);
    for (int i = 0; i < kParticleLayers; ++i) ParticleLayerTable[i] = h.GetI(104 + 4 * size_t(i));
    ParticleEffectState.interval = h.GetI(144);
    ParticleEffectState.countdown = h.GetI(148);
  }
  for (size_t i = 0; i < kSelectModeWords; ++i)
    if (int32_t* w = ScriptStateLink.select_mode[i]) *w = h.GetI(kSelectModeAt[i]);
  for (size_t i = 0; i < kSelectPositionWords; ++i)
    if (int32_t* w = ScriptStateLink.select_position[i]) *w = h.GetI(kSelectPositionAt + 4 * i);
  e.select_function_mask = h.Get(192);
  e.mouse_select_function_mask = h.Get(196);
  e.key_wait_function_mask = h.Get(340);
  const uint32_t now = TickMs();
  // Timers are rebuilt relative to the current tick.
  for (int i = 0; i < 16; ++i) app.timers[size_t(i)] = TimerFromSave(h.Get(200 + 4 * size_t(i)), now);
  // ScriptTimersResume uses these two fields to shift the timers once by the time that passes
  // after this load.
  e.timers_loaded_at = now;
  e.timers_resume_pending = true;
  if (ScriptStateLink.tte_value) *ScriptStateLink.tte_value = h.Get(264);
  // Must be set before KeptBlockRestore, which reads it.
  e.no_redraw_after_load = h.Get(288) ? 1 : 0;
  if (ScriptStateLink.history_voice) {
    ScriptStateLink.history_voice->clear();
    if (h.Get(292) != 0 && h.Get(296) != 0) *ScriptStateLink.history_voice = PairText(file, h.Get(292), h.Get(296));
  }
  e.key_wait_icon = h.b[300] ? 1 : 0;
  // These options decide whether the saved value replaces the current one.
  if (app.SaveDataIntoKeyWaitIconNumber) e.key_wait_icon_number = h.GetI(312);
  if (app.SaveDataIntoMouseCursor) {
    // Either half being non-zero counts as a stored name, and the cursor callback is told which
    // cursor it is.
    if (h.Get(316) != 0 || h.Get(320) != 0) {
      app.normal_cursor_file = PairText(file, h.Get(316), h.Get(320));
      if (ScriptStateLink.cursor_restore) ScriptStateLink.cursor_restore(app.normal_cursor_file, false);
    }
    if (h.Get(324) != 0 || h.Get(328) != 0) {
      app.select_cursor_file = PairText(file, h.Get(324), h.Get(328));
      if (ScriptStateLink.cursor_restore) ScriptStateLink.cursor_restore(app.select_cursor_file, true);
    }
  }
  app.saved_state_bytes[0] = uint8_t(h.Get(332));
  app.saved_state_bytes[1] = uint8_t(h.Get(336));
  // Comes last, after no_redraw_after_load is set.
  KeptBlockRestore(e, file, h.Get(kKeptBlockAt));
  return true;
}

void ScriptTimersResume(classScriptEngine& e) {
  // Runs once per load. Later calls return at once until the next load sets the flag again.
  if (!e.timers_resume_pending) return;
  e.timers_resume_pending = false;
  // Unsigned subtraction copes with the tick count wrapping. Loaded at 1000 and called at 1500
  // gives 500, which moves a timer of 12000 to 12500.
  const uint32_t passed = TickMs() - e.timers_loaded_at;
  for (uint32_t& t : theAppState.timers)
    if (t != 0) t = TimerFromSave(t, passed);  // a started timer stays non-zero
}
