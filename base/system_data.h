// System.dat: what survives from one run of the game to the next outside
// the save slots (GlobalFlag, GlobalString, the hero name, the faces of the
// 16 font slots, display and text settings, the play time). It lies in the
// save folder ("System.dat" in the working folder when none is set).
//
// Layout (u32/i32 little-endian, offsets absolute): a 116-byte header
//   0 16 reserved bytes, 16 header size (116), 20 reserved,
//   24/28 GlobalFlag block offset/size (40,000), 32/36 font block offset/size,
//   40 full screen, 44 text speed, 48 screen-effect mode, 52/56 stored words,
//   60/64 selection bytes, 68/72 hero-name offset/length (with its zero),
//   76 key-in sound stop, 80/84 GlobalString index offset/size (80,000),
//   88 play time (s), 92 chosen drawing mode, 96 display flag,
//   100 vertical-blank flag, 104/108 chosen screen width/height, 112 size mode;
// then the GlobalFlag block (10,000 i32), the GlobalString texts (each with
// two zero bytes), the GlobalString index (10,000 × {offset, length}, {0, 0}
// for no text), the font block (u32 record size 76, 16 records of a 60-byte
// LOGFONT, cell width, cell height, 8 zero bytes; an unused slot is 76 zero
// bytes) and the hero name. The reader also takes the earlier font block of
// exactly 600 bytes: 10 LOGFONT records for slots 0 to 9.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "platform/sync.h"

// A font slot's LOGFONT as the file keeps it (face name: Shift-JIS, at most
// 32 bytes, without its zero byte).
struct LogFontRecord {
  int32_t height = 0;  // 0: the slot is unused
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;
  uint8_t italic = 0, underline = 0, strike_out = 0, char_set = 0;
  uint8_t out_precision = 0, clip_precision = 0, quality = 0, pitch_and_family = 0;
  std::string face_name;
};

// What System.dat keeps of one font slot; the font code fills these before a
// save and takes them back after a load.
struct SystemFontRecord {
  LogFontRecord logfont;
  int32_t cell_width = 0;
  int32_t cell_height = 0;
};
constexpr int kSystemFontSlots = 16;
using SystemFontSlots = std::array<SystemFontRecord, kSystemFontSlots>;

// Serialises SystemDataLoad and SystemDataSave.
extern CriticalSection SystemDataLock;
// Set once SystemDataLoad has run; SystemDataSave writes nothing before.
extern std::atomic<bool> SystemDataLoaded;
// Set when System.dat exists but could not be read (the box was answered
// Ignore, or FileWriteFalseContinue gave up at once): the file is then kept
// as it is for the rest of the run, so the defaults never replace it.
extern std::atomic<bool> SystemDataReadFailed;

// The file's name for the state's save folder.
std::string SystemDataFileName(const AppState& state);

// Reads System.dat into state and fonts; false (with GlobalFlag all 0) when
// there is no usable file. A file that is missing or damaged is replaced by
// its ".bak" copy when that one is usable. An existing file that cannot be
// read is tried 10 times, 100 ms apart, then the "File Access Error" box
// (Abort ends the process, Retry tries again, Ignore gives up); none of that
// with FileWriteFalseContinue.
bool SystemDataLoad(AppState& state, SystemFontSlots& fonts);

// Writes System.dat: a ".bak" copy of the old file is made first and removed
// once the new file has replaced the old one whole. On failure: 10 tries,
// 100 ms apart, then the "File Access Error" box with Retry and Cancel (none
// with FileWriteFalseContinue); the ".bak" copy stays. True when written,
// and when nothing may be written (before SystemDataLoad, or after a read
// that failed: the unread file is kept).
bool SystemDataSave(AppState& state, const SystemFontSlots& fonts);

// The bytes of System.dat for the state (play time as of now).
std::vector<uint8_t> SystemDataSerialize(const AppState& state, const SystemFontSlots& fonts);
// Takes a file's bytes into state and fonts; false, changing nothing, when
// they are too short for their header or their GlobalString texts together
// would take more bytes than the file holds (entries that overlap).
bool SystemDataParse(std::span<const uint8_t> bytes, AppState& state, SystemFontSlots& fonts);
