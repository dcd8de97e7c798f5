// Save files: numbered slots "savedata.NNN" in the save folder, slot 0 the
// selection-point save, and "savedata.---" the save written before a menu
// script starts.
//
// Layout (little-endian, absolute positions). Header, 72 bytes:
//   0 "Zuvo"  4 two blanks  6 two zero bytes  8 u32 header size 72  12 u32 0
//  16/20 comment position, length with zero (1 for an empty comment)
//  24/28 Index text (0, 0 when unset)   32/36 interpreter state section
//  40/44 history section (0, 0 when not kept)   48/52 thumbnail (a whole
//  24-bit BMP)   56/60 embedded copy of slot 0 (0, 0 when not kept)
//  64/68 window caption.
// The sections follow in the order comment, Index text, caption, thumbnail,
// state, history, slot 0. A new comment or thumbnail is appended at the end
// and the header repointed.
//
// Every file is written whole to a temporary file and renamed over the old
// one, so a failed write leaves the last good copy. A file read back is
// untrusted: the reader checks the magic, the header and every section's
// position, length and count before it changes anything, and refuses a bad
// file with a box.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "platform/files.h"
#include "script/engine.h"

constexpr uint32_t kSaveDataHeaderSize = 72;
// The temporary save written before a menu script.
inline constexpr const char kSaveDataMenuFile[] = "savedata.---";

// The layout of the slot card, and the thumbnail size saves store.
struct SlotCardLayoutRecord {
  int32_t font_slot = 9;
  int32_t text_effect = 2;
  int32_t colour = 0x303030;
  uint32_t parts = 15;  // 1 thumbnail, 2 date, 4 comment 1, 8 comment 2
  int32_t thumb_x = 5, thumb_y = 5, thumb_width = 80, thumb_height = 60;
  int32_t date_x = 140, date_y = 5;
  std::string date_format;  // empty: the default "%4.4d/%2.2d/%2.2d %2.2d:%2.2d"
  std::vector<int32_t> date_fields{1, 3, 4, 12, 13};
  int32_t comment1_x = 140, comment1_y = 25;
  int32_t comment2_x = 140, comment2_y = 45;
  int32_t comment2_rect[4] = {0, 0, 0, 0};
  int32_t comment1_font[3] = {-1, -1, -1};  // slot, effect, colour; below 0 (colour: -1): the common value
  int32_t comment2_font[3] = {-1, -1, -1};
};
extern SlotCardLayoutRecord SlotCardLayout;

// ---- The save slots of the menus ----
// What the save files say about a slot.
struct SaveSlotInfo {
  bool exists = false;
  // A file that is no whole save: shown, with a mark in place of its
  // comment, but not offered for loading.
  bool damaged = false;
  bool time_known = false;
  LocalTime write_time;
  std::string comment;  // Shift-JIS
};

// The save-file functions the main window's menus use (SaveServicesInstall
// sets them). Unset entries act as if there
// were no save files: every slot is empty and nothing can be written.
struct SaveSlotService {
  // The state of slot n (1-999); false when it cannot be told (empty).
  bool (*info)(int32_t slot, SaveSlotInfo* out) = nullptr;
  // The stamp of slot n's file, read without opening it: `info` tells the
  // same while the stamp stays the same (null: ask `info` at every look).
  FileStamp (*stamp)(int32_t slot) = nullptr;
  // Writes the game into slot n with the comment.
  bool (*write)(classScriptEngine& engine, int32_t slot, const std::string& comment) = nullptr;
  // Copies slot `from` into slot `to` and gives it the comment (a save
  // during a selection keeps the selection point before it).
  bool (*copy_with_comment)(int32_t from, int32_t to, const std::string& comment) = nullptr;
  // Copies the save written when the running menu script started into slot
  // `to` with the comment (a save from a menu script keeps the game as it
  // was before the menu). False when that save is missing or the write
  // failed; the player has been told.
  bool (*copy_menu_point)(int32_t to, const std::string& comment) = nullptr;
  // Whether slot n can be loaded; when not, it has told the player why (an
  // empty slot, or a damaged save).
  bool (*loadable)(int32_t slot) = nullptr;
};

extern SaveSlotService SaveSlots;

// ---- Names ----
// The host file names of save slot n ("savedata.NNN") and of the temporary
// save "savedata.---" in the save folder.
std::string SaveSlotFileName(int32_t slot);
std::string TemporarySaveFileName();
bool SaveSlotFileDelete(int32_t slot);  // false when there was no file to remove

std::string SaveDataFileName(int32_t n);                  // slot n in the save folder
std::string SaveDataNamedFileName(const std::string& name);  // a named file in the save folder

// ---- Writing (game thread, or the UI thread with the PauseGate closed) ----

// Writes a whole save of the main engine. True when the file was written
// (a failed write leaves any old file as it was).
bool SaveDataWrite(const std::string& path, const std::string& comment);
bool SaveDataWriteSlot(int32_t n);
bool SaveDataWriteSlotComment(int32_t n, const std::string& comment);
bool SaveDataWriteNamed(const std::string& name);
// The selection-point save (slot 0), written at the start of a choice
// outside menu scripts and before MouseSelect when saving is enabled. The
// selections call this. When the write fails, the older slot 0 is removed,
// so that no later copy takes a stale selection point for the current one.
bool SaveDataWriteSelectPoint();
// "savedata.---", written before a menu script starts (click waits,
// selections, MouseSelect). A failed write removes the older file, as above.
bool SaveDataWriteMenuTemp();
// A save the player asked for (the save commands, the save menu) into slot
// n: `write` runs until it succeeds or the player gives up. Each failure
// shows the "File Access Error" box with Retry and Cancel, naming the slot's
// file and the system's reason (GetLastFileError after the failed write);
// whatever the slot held before stays as it was. False when the player
// gave up.
bool SaveDataSlotWriteReported(int32_t n, const std::function<bool()>& write);

// The bytes a save of the engine would hold (for writers and tests).
std::vector<uint8_t> SaveDataBuild(classScriptEngine& engine, const std::string& comment);

// ---- Reading ----

// Whether a file's bytes are a whole save: longer than 72 bytes, the magic
// "Zuvo  \0", every section inside, and the state section sound.
bool SaveDataFileCheck(std::span<const uint8_t> file);
// Whether slot n exists and is a whole save (a load menu asks this before
// requesting a load, so that a bad file never ends the running game).
bool SaveDataSlotLoadable(int32_t n);
// The box that refuses a damaged save (the game goes on).
void SaveDataErrorBox(const std::string& path);
// Restores the main engine from a save file. False when the file cannot be
// read (nothing changed) or is not a whole save (the "Save Data Error" box,
// nothing changed).
bool SaveDataRead(const std::string& path);
bool SaveDataReadSlot(int32_t n);
// Reads the header for the slot menus and the slot card. Any output may be
// null; texts are cut to size - 1 bytes. False when the file cannot be read.
bool SaveDataHeaderRead(const std::string& path, std::string* comment, size_t comment_size, std::string* text,
                        size_t text_size, LocalTime* time, std::vector<uint8_t>* thumbnail);
// The same from a file's bytes (a file of 72 bytes or less gives nothing).
void SaveDataHeaderTexts(std::span<const uint8_t> file, std::string* comment, size_t comment_size,
                         std::string* text, size_t text_size, std::vector<uint8_t>* thumbnail);
// The local last-write time of slot n; false when the slot does not exist.
bool SaveDataFileTime(int32_t n, LocalTime* time);
bool SaveDataCommentRead(int32_t n, std::string* comment, size_t size);

// ---- Edits ----
bool SaveDataCommentWrite(const std::string& path, const std::string& text);
bool SaveDataCommentWriteSlot(int32_t n, const std::string& text);
bool SaveDataThumbnailWrite(const std::string& path, const std::string& image_file);
// Copies slot n over slot m (n == m: nothing to do, true).
bool SaveDataFileCopy(int32_t n, int32_t m);
bool SaveDataNamedFileCopy(const std::string& name, int32_t n);
// Writes the save at path `from` as slot n with `comment` as its comment, in
// one write (a failure leaves slot n as it was). False, with the last file
// error set, when `from` cannot be read or is not a save, or the write fails.
bool SaveDataCopyWithComment(const std::string& from, int32_t n, const std::string& comment);
bool SaveDataFileDelete(int32_t n);
bool SaveDataNamedFileDelete(const std::string& name);

// ---- The history section ----
// The history ring writes its section at the file's end and reads it back
// from exactly the section's bytes; it clears the ring before a load. The
// defaults write nothing and restore nothing. The history unit installs its
// own three functions.
using SaveHistorySectionWriter = void (*)(ByteWriter& file);
using SaveHistorySectionReader = void (*)(std::span<const uint8_t> section);
using SaveHistoryClearer = void (*)();
extern SaveHistorySectionWriter SaveHistorySectionWrite;
extern SaveHistorySectionReader SaveHistorySectionRead;
extern SaveHistoryClearer SaveHistoryClear;

// ---- Slot cards ----

// The date text of a card: the format with the fields in order (codes 1
// year, 2 year mod 100, 3 month, 4 day, 11 hour mod 12, 12 hour, 13 minute,
// 14 second; other codes print 0). The format is the script's: only the
// integer conversions (d i u x X o, with flags, width and precision) take a
// field, "%%" is a percent sign, and anything else is copied as it stands.
std::string SaveDataDateText(const std::string& format, const std::vector<int32_t>& fields, const LocalTime& t);
// Draws slot n's card into a new layer `layer` at x, y (GraphicCreateSaveData):
// false when the slot does not exist or its header cannot be read.
bool SaveDataCardDraw(classScriptEngine& engine, int32_t layer, int32_t n, int32_t x, int32_t y);

// Installs the save files' links: the interpreter's load request, the
// click waits' save before a menu script, and the state the interpreter
// section keeps for other units.
void SaveFilesInstall();
// Registers the save-data commands (and installs the links above).
void SaveCommandsRegister();
// Gives the main window's save and load menus and the selections their
// save files (slot captions, writes, copies, the load check, and the
// selection-point save). Called once at start-up, before the window exists.
void SaveServicesInstall();
