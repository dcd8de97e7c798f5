// The interpreter's state section of a save file: the state header, the
// Flag table, the String texts and table, the sound section, every layer,
// every frame (with its script image unless the configuration leaves it
// out) and a few names.
//
// State header, 348 bytes (little-endian, absolute file positions):
//   0 size 348   4 kept block   8 text-window layer   12/16 CD track, mode
//  20/24 Flag position, size 0x40000   28/32 sound records position, count
//  36/40 first layer record, layer count   44/48 first frame record, count
//  52/56 save allowed, load allowed   68/72 choice transition type, parameter
//  76/80 particle image name position, length + 1   84..99 particle area
// 100 particle mode   104..143 the ten particle layers   144/148 particle
// interval, countdown   152/156 SelectMode words 1, 2   160/164/168 words
// 5, 6, 7   172..191 SelectPosition   192/196 Select and MouseSelect masks
// 200..263 16 timers, each minus the tick count of the moment of saving (a
// timer never started is 0)   264 TTE value   272/276 String table
// position, size 0x80000   288 transition running (0/1)   292/296 history
// voice name position, length + 1   300 key-wait icon on (byte)
// 304/308 SelectMode words 3, 4   312 key-wait icon number   316/320,
// 324/328 normal and select cursor names   332/336 two application bytes
// 340 click-wait mask   344 name-window layer.   60/64/268/280/284 the
// top frame's StrOut progress, its first five texts (0: none under way).
//   4 the kept block (0: none): what the header has no words for.
// Unused words are 0.
//
// Kept block, 56 bytes (a reader takes min(size, 56) over zeros):
//   0 size 56   4 "Kept"   8 flags (1 a text box is open, 2 a held picture)
//  12/16/20/24 the text box's x, y, width, height   28 its colour
//  32 its caret   36 the selection's other end (byte offsets)
//  40/44 its text position, length with zero
//  48/52 the picture shown while the screen was held (a PNG file's bytes).
// A block that does not check out is taken as none, as in older saves.
//
// String table: 65,536 x {u32 position, u32 length}; {0, 0} is null; a text
// is stored as its bytes, a zero and one more zero (length = text + 2).
//
// Frame record, 80 bytes, bottom frame first, each followed by its parts:
//   0 size 80   4 position after this frame's parts   8/12 name position,
//   length + 1   16/20 code words   24/28 operands (16 bytes each)
//  32/36 data block   40 current line   44 next line   48 pending target
//  52 pending (byte)   56 skip mode   60 the byte after it   64/68 slot
//  records position, count   72 select-number flag   76 select number.
// Slot record, 12 bytes: {type 0/1/2, value or text position, text length}.
//
// The file is untrusted: ScriptStateCheck walks the whole section first
// (every position, length and count against the file), and the reader
// refuses a section that fails it before changing anything.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "script/engine.h"

constexpr uint32_t kScriptStateHeaderSize = 348;
constexpr uint32_t kScriptFrameSaveHeaderSize = 80;

// ---- Links to state kept outside the interpreter ----

// The sound section. The writer appends its records at the file's end and
// answers the position of the first one and their count (both 0 when it
// writes none); the reader rebuilds the sound slots from the records (it is
// given the whole file; every sound slot playing then is to be faded out
// and replaced). The defaults write nothing (position 0, count 0) and
// restore nothing, which is what a manager without slots does. The sound
// manager installs its own pair.
using SaveSoundSectionWriter = bool (*)(ByteWriter& file, uint32_t* first, uint32_t* count);
using SaveSoundSectionReader = bool (*)(std::span<const uint8_t> file, uint32_t first, uint32_t count);
bool SaveSoundSectionWriteNone(ByteWriter& file, uint32_t* first, uint32_t* count);
bool SaveSoundSectionReadNone(std::span<const uint8_t> file, uint32_t first, uint32_t count);
extern SaveSoundSectionWriter SaveSoundSectionWrite;
extern SaveSoundSectionReader SaveSoundSectionRead;

// The text box a save keeps (TextBoxSet, game/text_box.h).
struct SavedTextBox {
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint32_t colour = 0;
  std::string text;                // Shift-JIS
  uint32_t caret = 0, anchor = 0;  // byte offsets: the caret and the selection's other end
};

constexpr size_t kSelectModeWords = 7;
constexpr size_t kSelectPositionWords = 5;
// Selection modes a save may hold: coloured texts, nothing drawn, text and a sprite.
constexpr uint32_t kSelectModeCount = 3;

// The rest of what the header keeps from other units; each null link is
// written as 0 and ignored on reading.
struct ScriptStateLinks {
  uint32_t* tte_value = nullptr;                       // the time TTE tests, measured by the timed waits
  std::string* history_voice = nullptr;                // voice of the history page being recorded
  // The words SelectMode sets (normal, pointed, chosen-before normal and
  // chosen-before pointed colour, mode, sprite layer, sprite pattern) and
  // those SelectPosition sets (Case layer, offset x, offset y, step x, step y).
  std::array<int32_t*, kSelectModeWords> select_mode{};
  std::array<int32_t*, kSelectPositionWords> select_position{};
  bool (*drawing_held)() = nullptr;                    // the main window's drawing is held
  // Loads a cursor file, makes it current and tells the window (cursors
  // restored with SaveDataIntoMouseCursor); select: the selection cursor.
  void (*cursor_restore)(const std::string& file, bool select) = nullptr;
  // The text box open now (false: none is open); and opening the box of a
  // loaded game in place of any open one (null: the loaded game has none,
  // and an open box closes). Game thread, or the UI thread while the game
  // thread is held at the PauseGate; without LayerLock.
  bool (*text_box_get)(SavedTextBox* box) = nullptr;
  void (*text_box_set)(const SavedTextBox* box) = nullptr;
  // The picture on the screen while it is held (DrawStop), as a PNG file's
  // bytes (false: the screen is not held); and showing a loaded game's held
  // picture, the screen staying held (empty: none was kept, so the loaded
  // layers are composed once instead). Without LayerLock.
  bool (*held_picture_get)(std::vector<uint8_t>* png) = nullptr;
  void (*held_picture_show)(std::span<const uint8_t> png) = nullptr;
};
extern ScriptStateLinks ScriptStateLink;

// ---- The section ----

// Appends the section to the file being built (its bytes so far are the
// file from position 0): the engine's tables, the layers of its layer
// manager, its frames from the bottom up.
void ScriptEngineWriteState(classScriptEngine& engine, ByteWriter& file);

// Whether the section whose header starts at pos lies whole inside the
// file: header, Flag table, String table and texts, layer sections, frame
// records with their names, images (which must pass the image checks),
// slot records and texts, and the names the header points at.
bool ScriptStateCheck(std::span<const uint8_t> file, uint64_t pos);

// How many frames the section at pos holds (0 when its header does not lie
// inside the file or is too short to hold the count).
uint32_t ScriptStateFrameCount(std::span<const uint8_t> file, uint64_t pos);

// Restores the engine from the section at pos. Refuses (false, nothing
// changed) a section that fails ScriptStateCheck. The engine's frames are
// expected to have been popped.
bool ScriptEngineReadState(classScriptEngine& engine, std::span<const uint8_t> file, uint64_t pos);

// Rebuilds one frame just pushed from its record (checked already).
void ScriptFrameReadState(classScriptEngine& engine, classScriptFrame& f, std::span<const uint8_t> file,
                          uint64_t pos);

// Moves the timers that the last ScriptEngineReadState restored on by the
// time passed since then (the dissolve that shows the loaded game), so that
// they go on from where they were saved once the game goes on. Nothing when
// no load has restored them since the last call.
void ScriptTimersResume(classScriptEngine& engine);
