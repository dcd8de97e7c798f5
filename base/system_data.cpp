/*
 * Converts between AppState with the font slots and the bytes of System.dat, and loads and saves
 * that file under SystemDataLock. Load reads the file with retries, parses it, falls back to the
 * ".bak" copy and sets the two flags that Save checks first. Save copies the old file to ".bak",
 * serialises the state and writes it.
 */
#include "base/system_data.h"

#include <cstring>

#include "base/byte_io.h"
#include "base/file_access.h"
#include "platform/clock.h"
#include "platform/files.h"

CriticalSection SystemDataLock;
std::atomic<bool> SystemDataLoaded{false};
std::atomic<bool> SystemDataReadFailed{false};

namespace {

constexpr uint32_t kHeaderSize = 116;
constexpr uint32_t kMinHeaderSize = 20;  // up to and with the header-size word
// 10,000 flags of 4 bytes give the 40,000-byte block.
constexpr uint32_t kGlobalFlagBlockSize = kGlobalFlagCount * 4;
constexpr uint32_t kGlobalStringIndexSize = kGlobalStringCount * 8;
constexpr uint32_t kLogFontSize = 60;
// A LOGFONT, two 4-byte cell sizes and 8 zero bytes: 60 + 8 + 8.
constexpr uint32_t kFontRecordSize = 76;
constexpr uint32_t kLegacyFontBlockSize = 600;  // 10 LOGFONT records
constexpr uint32_t kFaceNameSize = 32;
// The copy of the last good file kept while a write runs (and after a
// failed one).
constexpr char kBackupSuffix[] = ".bak";

// Header field offsets.
enum : uint32_t {
  kHdrHeaderSize = 16,
  kHdrFlagOffset = 24,
  kHdrFlagSize = 28,
  kHdrFontOffset = 32,
  kHdrFontSize = 36,
  kHdrFullScreen = 40,
  kHdrTextSpeed = 44,
  kHdrTransitionMode = 48,
  kHdrStoredWord0 = 52,
  kHdrStoredWord1 = 56,
  kHdrSelection0 = 60,
  kHdrSelection1 = 64,
  kHdrHeroOffset = 68,
  kHdrHeroLength = 72,
  kHdrKeyinSoundStop = 76,
  kHdrStringIndexOffset = 80,
  kHdrStringIndexSize = 84,
  kHdrPlayTime = 88,
  kHdrChosenDrawMode = 92,
  kHdrDisplayFlag = 96,
  kHdrVblankFlag = 100,
  kHdrChosenWidth = 104,
  kHdrChosenHeight = 108,
  kHdrSizeMode = 112,
};

// The text at [offset, offset + length), cut at its first zero byte.
std::string TextAt(std::span<const uint8_t> bytes, uint32_t offset, uint32_t length) {
  const char* start = reinterpret_cast<const char*>(bytes.data() + offset);
  const void* zero = std::memchr(start, 0, length);
  return std::string(start, zero ? size_t(static_cast<const char*>(zero) - start) : size_t(length));
}

// p must hold a whole 60-byte record; a face name without a zero keeps all 32 bytes.
LogFontRecord ReadLogFont(const uint8_t* p) {
  LogFontRecord f;
  f.height = int32_t(LoadU32(p));
  f.width = int32_t(LoadU32(p + 4));
  f.escapement = int32_t(LoadU32(p + 8));
  f.orientation = int32_t(LoadU32(p + 12));
  f.weight = int32_t(LoadU32(p + 16));
  f.italic = p[20];
  f.underline = p[21];
  f.strike_out = p[22];
  f.char_set = p[23];
  f.out_precision = p[24];
  f.clip_precision = p[25];
  f.quality = p[26];
  f.pitch_and_family = p[27];
  const char* face = reinterpret_cast<const char*>(p + 28);
  const void* zero = std::memchr(face, 0, kFaceNameSize);
  f.face_name.assign(face, zero ? size_t(static_cast<const char*>(zero) - face) : size_t(kFaceNameSize));
  return f;
}

// Writes exactly 60 bytes in the layout ReadLogFont reads; a face name over 32 bytes is cut to 32,
// and a shorter one is padded with zeros.
void WriteLogFont(ByteWriter& out, const LogFontRecord& f) {
  out.I32(f.height);
  out.I32(f.width);
  out.I32(f.escapement);
  out.I32(f.orientation);
  out.I32(f.weight);
  const uint8_t flags[8] = {f.italic,        f.underline,      f.strike_out, f.char_set,
                            f.out_precision, f.clip_precision, f.quality,    f.pitch_and_family};
  out.Bytes(flags, sizeof flags);
  const size_t n = f.face_name.size() < kFaceNameSize ? f.face_name.size() : kFaceNameSize;
  out.Bytes(f.face_name.data(), n);
  out.Zeros(kFaceNameSize - n);
}

// A record whose height is 0 leaves its slot as it was, so no slot is ever cleared here.
void ParseFonts(std::span<const uint8_t> block, SystemFontSlots& fonts) {
  // The earlier layout has no record-size word and no cell sizes: records follow at a 60-byte
  // stride.
  if (block.size() == kLegacyFontBlockSize) {
    for (uint32_t i = 0; i < 10; ++i) {
      const uint8_t* rec = block.data() + i * kLogFontSize;
      if (LoadU32(rec) == 0) continue;
      fonts[i].logfont = ReadLogFont(rec);
    }
    return;
  }
  uint32_t record_size = 0;
  // A record must hold a LOGFONT and the two cell sizes.
  if (!ReadU32At(block, 0, &record_size) || record_size < kLogFontSize + 8) return;
  // The written block of 4 + 16 × 76 = 1,220 bytes gives (1,220 − 4) / 76 = 16 records; a larger
  // record size skips its extra bytes by the stride.
  const uint64_t count = (block.size() - 4) / record_size;
  for (uint64_t i = 0; i < count && i < kSystemFontSlots; ++i) {
    const uint8_t* rec = block.data() + 4 + i * record_size;
    if (LoadU32(rec) == 0) continue;
    fonts[i].logfont = ReadLogFont(rec);
    fonts[i].cell_width = int32_t(LoadU32(rec + kLogFontSize));
    fonts[i].cell_height = int32_t(LoadU32(rec + kLogFontSize + 4));
  }
}

// Whether the texts the GlobalString index names fit in the file together:
// a written file never stores two texts in the same bytes, and a file whose
// entries overlap would make many copies of its bytes. Entries the parser
// skips do not count.
bool StringTextsFit(std::span<const uint8_t> bytes, std::span<const uint8_t> index) {
  // Uses the same skip rule as the GlobalString loop of SystemDataParse, so it counts exactly the
  // entries that loop would copy.
  ReadBudget budget(bytes.size());
  const size_t count = index.size() / 8 < kGlobalStringCount ? index.size() / 8 : kGlobalStringCount;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t offset = LoadU32(index.data() + i * 8);
    const uint32_t length = LoadU32(index.data() + i * 8 + 4);
    if (offset == 0 || length == 0 || !RangeInside(offset, length, bytes.size())) continue;
    if (!budget.Take(length)) return false;
  }
  return true;
}

// Reads a whole file quietly (the ".bak" copy).
bool ReadQuietly(const std::string& name, std::vector<uint8_t>& bytes) {
  return FileExists(name) && ReadWholeFile(name, bytes);
}

}  // namespace

// The folder is joined as it stands, so it must be empty or end with a separator.
std::string SystemDataFileName(const AppState& state) { return state.SaveDataDirectory + "System.dat"; }

bool SystemDataParse(std::span<const uint8_t> bytes, AppState& state, SystemFontSlots& fonts) {
  uint32_t header_size = 0;
  // At least 20, so the header-size word lies inside the header it names, and no larger than the
  // file.
  if (!ReadU32At(bytes, kHdrHeaderSize, &header_size) || header_size < kMinHeaderSize ||
      header_size > bytes.size()) {
    return false;
  }
  // The header: as many bytes as it names, at most 116; later fields stay 0.
  uint8_t header[kHeaderSize] = {};
  // Field offsets end at 112 + 4 = 116, so field() never reads past this array; bytes of a longer
  // header beyond 116 are ignored.
  std::memcpy(header, bytes.data(), header_size < kHeaderSize ? header_size : kHeaderSize);
  auto field = [&](uint32_t offset) { return LoadU32(header + offset); };
  // A block counts when it lies wholly inside the file.
  auto block = [&](uint32_t offset_field, uint32_t size_field) -> std::span<const uint8_t> {
    const uint32_t offset = field(offset_field), size = field(size_field);
    if (offset == 0 || size == 0 || !RangeInside(offset, size, bytes.size())) return {};
    return bytes.subspan(offset, size);
  };

  const std::span<const uint8_t> index = block(kHdrStringIndexOffset, kHdrStringIndexSize);
  // Checked before the first change to state, so a false answer changes nothing.
  if (!StringTextsFit(bytes, index)) return false;

  state.GlobalFlag.fill(0);
  const std::span<const uint8_t> flags = block(kHdrFlagOffset, kHdrFlagSize);
  // A short block fills only the flags it covers: 400 bytes give flags 0 to 99, the rest staying
  // 0.
  for (size_t i = 0; i < kGlobalFlagCount && (i + 1) * 4 <= flags.size(); ++i) {
    state.GlobalFlag[i] = int32_t(LoadU32(flags.data() + i * 4));
  }

  // Without an index block the strings keep their values; with one, every string is reset, and
  // those without a usable entry stay empty.
  if (!index.empty()) {
    for (auto& s : state.GlobalString) s.reset();
    const size_t count = index.size() / 8 < kGlobalStringCount ? index.size() / 8 : kGlobalStringCount;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t offset = LoadU32(index.data() + i * 8);
      const uint32_t length = LoadU32(index.data() + i * 8 + 4);
      if (offset == 0 || length == 0 || !RangeInside(offset, length, bytes.size())) continue;
      // A stored length counts the two zero bytes written after the text, and TextAt cuts at the
      // first zero: "abc" stored with length 5 reads back as "abc".
      state.GlobalString[i] = TextAt(bytes, offset, length);
    }
  }

  const std::span<const uint8_t> font_block = block(kHdrFontOffset, kHdrFontSize);
  if (!font_block.empty()) ParseFonts(font_block, fonts);

  state.full_screen = field(kHdrFullScreen) != 0;
  state.text_speed = int32_t(field(kHdrTextSpeed));
  state.TransitionModeSetting = int32_t(field(kHdrTransitionMode));
  state.stored_words = {int32_t(field(kHdrStoredWord0)), int32_t(field(kHdrStoredWord1))};
  state.selection_flags = {field(kHdrSelection0) != 0, field(kHdrSelection1) != 0};
  state.keyin_sound_stop = field(kHdrKeyinSoundStop) != 0;
  state.play_time = int32_t(field(kHdrPlayTime));
  state.chosen_draw_mode = int32_t(field(kHdrChosenDrawMode));
  state.display_flag = field(kHdrDisplayFlag) != 0;
  state.vblank_flag = field(kHdrVblankFlag) != 0;
  state.chosen_screen_width = int32_t(field(kHdrChosenWidth));
  state.chosen_screen_height = int32_t(field(kHdrChosenHeight));
  state.size_mode = int32_t(field(kHdrSizeMode));
  const uint32_t hero_offset = field(kHdrHeroOffset), hero_length = field(kHdrHeroLength);
  // Unlike the blocks, offset 0 is accepted here; a length of 0 or a range outside the file keeps
  // the current hero name.
  if (hero_length > 0 && RangeInside(hero_offset, hero_length, bytes.size())) {
    state.hero_name = TextAt(bytes, hero_offset, hero_length);
  }
  return true;
}

std::vector<uint8_t> SystemDataSerialize(const AppState& state, const SystemFontSlots& fonts) {
  ByteWriter out;
  // Reserves the header, so the flag block starts at 116 and each offset is patched in once its
  // block's position is known.
  out.Zeros(kHeaderSize);
  out.PatchU32(kHdrHeaderSize, kHeaderSize);

  out.PatchU32(kHdrFlagOffset, uint32_t(out.Position()));
  out.PatchU32(kHdrFlagSize, kGlobalFlagBlockSize);
  for (int32_t v : state.GlobalFlag) out.I32(v);

  // Absent texts keep {0, 0}, which the parser skips; an empty text is stored with length 2 and
  // reads back as an empty text.
  std::vector<std::pair<uint32_t, uint32_t>> index(kGlobalStringCount, {0, 0});
  for (size_t i = 0; i < kGlobalStringCount; ++i) {
    const std::optional<std::string>& s = state.GlobalString[i];
    if (!s) continue;
    // The first text starts at 116 + 40,000 = 40,116: "abc" there gets {40,116, 5}.
    index[i] = {uint32_t(out.Position()), uint32_t(s->size() + 2)};
    out.Text(*s);
    out.Zeros(2);
  }
  out.PatchU32(kHdrStringIndexOffset, uint32_t(out.Position()));
  out.PatchU32(kHdrStringIndexSize, kGlobalStringIndexSize);
  for (const auto& [offset, length] : index) {
    out.U32(offset);
    out.U32(length);
  }

  out.PatchU32(kHdrFontOffset, uint32_t(out.Position()));
  out.PatchU32(kHdrFontSize, 4 + kSystemFontSlots * kFontRecordSize);
  out.U32(kFontRecordSize);
  for (const SystemFontRecord& f : fonts) {
    // Height 0 marks an unused slot; its 76 zero bytes have height 0 again, so ParseFonts skips
    // them.
    if (f.logfont.height == 0) {
      out.Zeros(kFontRecordSize);
      continue;
    }
    WriteLogFont(out, f.logfont);
    out.I32(f.cell_width);
    out.I32(f.cell_height);
    out.Zeros(8);
  }

  out.PatchU32(kHdrHeroOffset, uint32_t(out.Position()));
  // The length counts the zero written after the name: "abcd" gives 5.
  out.PatchU32(kHdrHeroLength, uint32_t(state.hero_name.size() + 1));
  out.Text(state.hero_name);
  out.Zeros(1);

  // Adds the whole seconds since play_time_start to the stored play time, leaving state as it is:
  // 3,600 with 90,500 ms since then writes 3,690.
  const uint32_t elapsed_s = (TickMs() - state.play_time_start) / 1000;
  out.PatchU32(kHdrFullScreen, state.full_screen ? 1 : 0);
  out.PatchU32(kHdrTextSpeed, uint32_t(state.text_speed.load()));
  out.PatchU32(kHdrTransitionMode, uint32_t(state.TransitionModeSetting.load()));
  out.PatchU32(kHdrStoredWord0, uint32_t(state.stored_words[0]));
  out.PatchU32(kHdrStoredWord1, uint32_t(state.stored_words[1]));
  out.PatchU32(kHdrSelection0, state.selection_flags[0] ? 1 : 0);
  out.PatchU32(kHdrSelection1, state.selection_flags[1] ? 1 : 0);
  out.PatchU32(kHdrKeyinSoundStop, state.keyin_sound_stop ? 1 : 0);
  out.PatchU32(kHdrPlayTime, uint32_t(state.play_time) + elapsed_s);
  out.PatchU32(kHdrChosenDrawMode, uint32_t(state.chosen_draw_mode));
  out.PatchU32(kHdrDisplayFlag, state.display_flag ? 1 : 0);
  out.PatchU32(kHdrVblankFlag, state.vblank_flag ? 1 : 0);
  out.PatchU32(kHdrChosenWidth, uint32_t(state.chosen_screen_width));
  out.PatchU32(kHdrChosenHeight, uint32_t(state.chosen_screen_height));
  out.PatchU32(kHdrSizeMode, uint32_t(state.size_mode));
  return out.Data();
}

bool SystemDataLoad(AppState& state, SystemFontSlots& fonts) {
  CriticalSectionGuard guard(SystemDataLock);
  const std::string name = SystemDataFileName(state);
  const std::string backup = FileNameBeside(name, kBackupSuffix);
  bool read = false;
  std::vector<uint8_t> bytes;
  if (FileExists(name)) {
    // A read that fails, unlike a file that fails to parse, sets SystemDataReadFailed, which
    // blocks the ".bak" fallback and every later save.
    if (ReadFileRetrying(name, state.FileWriteFalseContinue, bytes)) {
      read = SystemDataParse(bytes, state, fonts);
    } else {
      SystemDataReadFailed = true;
    }
  }
  // A missing or damaged file gives way to the copy left by a failed write.
  if (!read && !SystemDataReadFailed && ReadQuietly(backup, bytes)) read = SystemDataParse(bytes, state, fonts);
  // Parse changes nothing when it answers false, so only the flags are reset; the other fields
  // keep their values.
  if (!read) state.GlobalFlag.fill(0);
  // Set even when nothing was read, so that a later save can write.
  SystemDataLoaded = true;
  return read;
}

bool SystemDataSave(AppState& state, const SystemFontSlots& fonts) {
  // Checked before the lock is taken; the true answer lets callers treat a save that is not
  // allowed as done.
  if (!SystemDataLoaded || SystemDataReadFailed) return true;
  CriticalSectionGuard guard(SystemDataLock);
  const std::string name = SystemDataFileName(state);
  // Beside the file the writes replace: a System.dat kept elsewhere through
  // a link has its copy there too.
  const std::string backup = FileNameBeside(name, kBackupSuffix);
  // Made before the write so that, after a failed write, the next load can fall back to it.
  if (FileExists(name)) KeepFileAs(name, backup);
  const std::vector<uint8_t> bytes = SystemDataSerialize(state, fonts);
  if (!WriteFileRetrying(name, state.FileWriteFalseContinue, bytes)) return false;
  if (FileExists(backup)) RemoveFile(backup);
  return true;
}
