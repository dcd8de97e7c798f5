#include "game/save.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "audio/sound_save.h"
#include "base/app_state.h"
#include "base/file_access.h"
#include "game/click_wait.h"
#include "game/history.h"
#include "game/message.h"
#include "game/save_texts.h"
#include "graphics/blit.h"
#include "graphics/compose.h"
#include "graphics/frame_sync.h"
#include "graphics/layer.h"
#include "graphics/main_window.h"
#include "graphics/surface.h"
#include "graphics/window.h"
#include "platform/frame_png.h"
#include "platform/msgbox.h"
#include "platform/sjis.h"
#include "platform/win_codes.h"
#include "platform/window.h"
#include "script/services.h"
#include "script/state_save.h"

SlotCardLayoutRecord SlotCardLayout;

namespace {

void HistoryWriteNone(ByteWriter&) {}
void HistoryReadNone(std::span<const uint8_t>) {}
void HistoryClearNone() {}

constexpr uint8_t kMagic[7] = {'Z', 'u', 'v', 'o', ' ', ' ', 0};

// The header as readers see it: min(header size, 72) bytes over zeros.
struct SaveHeader {
  std::array<uint8_t, kSaveDataHeaderSize> b{};
  uint32_t Get(size_t at) const { return LoadU32(b.data() + at); }
  void Set(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  // False when the file is 72 bytes or shorter.
  bool ReadFrom(std::span<const uint8_t> file) {
    b.fill(0);
    if (file.size() <= kSaveDataHeaderSize) return false;
    const uint32_t size = LoadU32(file.data() + 8);
    std::memcpy(b.data(), file.data(), std::min<size_t>(size, kSaveDataHeaderSize));
    return true;
  }
  bool MagicOk() const { return std::memcmp(b.data(), kMagic, sizeof kMagic) == 0; }
};

// The text of a (position, length) pair, up to its first zero and at most
// limit bytes (whole characters); empty when the pair does not lie inside the file.
std::string SectionText(std::span<const uint8_t> file, uint32_t pos, uint32_t len, size_t limit = SIZE_MAX) {
  if (len == 0 || !RangeInside(pos, len, file.size())) return std::string();
  const uint8_t* p = file.data() + pos;
  const uint8_t* end = std::find(p, p + len, uint8_t(0));
  return SjisCut(std::string_view(reinterpret_cast<const char*>(p), size_t(end - p)), limit);
}

// The comment and the caption a save keeps: at most this many bytes,
// ending on a whole character.
constexpr size_t kSaveTextMaxBytes = 255;

// A 24-bit BMP of the surface stretched to the thumbnail size; a black
// picture when the source is empty; nothing when the size cannot be made.
std::vector<uint8_t> ThumbnailOf(const classSurface* source) {
  std::vector<uint8_t> bmp;
  classSurface thumb;
  if (!thumb.Create(SlotCardLayout.thumb_width, SlotCardLayout.thumb_height, 32)) return bmp;
  if (source && source->colourBits && source->width > 0 && source->height > 0)
    SurfaceStretchBlt(&thumb, 0, 0, thumb.width, thumb.height, source, 0, 0, source->width, source->height);
  thumb.ToBmp(bmp);
  return bmp;
}

// Whether two (position, length) sections share a byte.
bool SectionsOverlap(uint64_t a, uint64_t a_length, uint64_t b, uint64_t b_length) {
  return a_length != 0 && b_length != 0 && a < b + b_length && b < a + a_length;
}

// False with the last file error set when the file cannot be read.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  if (FileExists(path)) return ReadWholeFile(path, out);
  SetLastFileError(win::ERROR_FILE_NOT_FOUND);
  return false;
}

// A failed write of an automatic save removes the older file: a later copy
// must not take it for the game as it is now.
bool RemovedUnlessWritten(bool written, const std::string& path) {
  if (!written && FileExists(path)) {
    const uint32_t error = GetLastFileError();
    RemoveFile(path);
    SetLastFileError(error);
  }
  return written;
}

// Appends a block at the end of a whole save in memory and repoints a
// header pair. check_magic: refuse a file whose magic is wrong. False with
// the last file error set when the file cannot take the block.
bool AppendSectionTo(std::vector<uint8_t>& file, std::span<const uint8_t> block, size_t pair, bool check_magic) {
  if (file.size() < kSaveDataHeaderSize || (check_magic && std::memcmp(file.data(), kMagic, sizeof kMagic) != 0)) {
    SetLastFileError(win::ERROR_FILE_CORRUPT);
    return false;
  }
  if (file.size() + block.size() > 0xFFFFFFFFu) {
    SetLastFileError(win::ERROR_FILE_TOO_LARGE);
    return false;
  }
  const uint32_t pos = uint32_t(file.size());
  file.insert(file.end(), block.begin(), block.end());
  for (int i = 0; i < 4; ++i) {
    file[pair + size_t(i)] = uint8_t(pos >> (8 * i));
    file[pair + 4 + size_t(i)] = uint8_t(uint32_t(block.size()) >> (8 * i));
  }
  return true;
}

// The same on a file, which is replaced through a temporary file.
bool AppendSection(const std::string& path, std::span<const uint8_t> block, size_t pair, bool check_magic) {
  std::vector<uint8_t> file;
  return ReadFile(path, file) && AppendSectionTo(file, block, pair, check_magic) && WriteFileReplacing(path, file);
}

// A comment section: the text and its zero byte.
std::vector<uint8_t> CommentBlock(const std::string& text) {
  std::vector<uint8_t> block(text.begin(), text.end());
  block.push_back(0);
  return block;
}

bool ReadSlotForEngine(classScriptEngine&, int32_t slot) { return SaveDataReadSlot(slot); }
bool SaveBeforeMenu(classScriptEngine&) { return SaveDataWriteMenuTemp(); }
bool DrawingHeld() { return theMainWindow.drawing_held.load(); }

// What the player sees while DrawStop holds the screen: the window's
// present picture.
bool HeldPictureGet(std::vector<uint8_t>* png) {
  classMainWindow& w = theMainWindow;
  if (!w.drawing_held.load()) return false;
  CriticalSectionGuard lock(LayerLock);
  const classSurface& s = w.present_surface;
  if (!s.colourBits || s.width <= 0 || s.height <= 0) return false;
  const size_t count = size_t(s.width) * size_t(s.height);
  return EncodeFramePng(std::span<const uint32_t>(s.colourBits, count), s.width, s.height, png);
}

// A loaded game whose screen was held shows the picture it showed then;
// without one (or one of another size), its layers composed once, so that
// the screen is the game's own and never the one before the load. The
// screen stays held until the game's own DrawStart or Transition.
void HeldPictureShow(std::span<const uint8_t> png) {
  classMainWindow& w = theMainWindow;
  w.drawing_held = true;
  if (!w.exists) return;
  classSurface picture;
  const bool kept = !png.empty() && picture.LoadMemory(png.data(), png.size());
  CriticalSectionGuard lock(LayerLock);
  classSurface& present = w.present_surface;
  const SurfaceRect all{0, 0, present.width, present.height};
  if (kept && picture.width == present.width && picture.height == present.height) {
    SurfaceBlt(&present, 0, 0, &picture, 0, 0, all.right, all.bottom, 0);
  } else if (w.layer_manager) {
    WindowComposeLayers(w, *w.layer_manager, all, LayerWindowComposeFlags());
    SurfaceBlt(&present, 0, 0, &w.compose_surface, 0, 0, all.right, all.bottom, 0);
    if (w.child) w.child->ChildPaint(present, all);
  }
  WindowPresent(w, nullptr);
}

}  // namespace

void SaveDataErrorBox(const std::string& path) {
  ShowMessageBox("Save Data Error", std::string(kSaveDataDamagedText) + "\n\n[" + path + "]",
                 win::MB_OK | win::MB_ICONERROR);
}

SaveHistorySectionWriter SaveHistorySectionWrite = HistoryWriteNone;
SaveHistorySectionReader SaveHistorySectionRead = HistoryReadNone;
SaveHistoryClearer SaveHistoryClear = HistoryClearNone;

// ---- Names ----

std::string SaveSlotFileName(int32_t slot) {
  char name[32];
  // At least three digits after the sign: savedata.000, savedata.1000, savedata.-001.
  std::snprintf(name, sizeof name, "savedata.%.3d", static_cast<int>(slot));
  return theAppState.SaveDataDirectory + name;
}

std::string TemporarySaveFileName() { return theAppState.SaveDataDirectory + "savedata.---"; }

bool SaveSlotFileDelete(int32_t slot) {
  std::string name = SaveSlotFileName(slot);
  return FileExists(name) && RemoveFile(name);
}

std::string SaveDataFileName(int32_t n) { return SaveSlotFileName(n); }
std::string SaveDataNamedFileName(const std::string& name) { return theAppState.SaveDataDirectory + name; }

// ---- Writing ----

std::vector<uint8_t> SaveDataBuild(classScriptEngine& engine, const std::string& comment) {
  AppState& app = theAppState;
  ByteWriter file;
  SaveHeader h;
  std::memcpy(h.b.data(), kMagic, sizeof kMagic);
  h.Set(8, kSaveDataHeaderSize);
  file.Zeros(kSaveDataHeaderSize);

  const std::string c = SjisCut(comment, kSaveTextMaxBytes);
  h.Set(16, uint32_t(file.Position()));
  h.Set(20, uint32_t(c.size() + 1));
  file.Text(c);
  file.Zeros(1);

  if (engine.IndexText) {
    h.Set(24, uint32_t(file.Position()));
    h.Set(28, uint32_t(engine.IndexText->size() + 1));
    file.Text(*engine.IndexText);
    file.Zeros(1);
  }

  const std::string caption = SjisCut(HostWindowCaption(), kSaveTextMaxBytes);
  h.Set(64, uint32_t(file.Position()));
  h.Set(68, uint32_t(caption.size() + 1));
  file.Text(caption);
  file.Zeros(1);

  {
    CriticalSectionGuard lock(LayerLock);
    const std::vector<uint8_t> bmp = ThumbnailOf(&theMainWindow.compose_surface);
    h.Set(48, uint32_t(file.Position()));
    h.Set(52, uint32_t(bmp.size()));
    file.Bytes(bmp.data(), bmp.size());
  }

  h.Set(32, uint32_t(file.Position()));
  ScriptEngineWriteState(engine, file);
  h.Set(36, uint32_t(file.Position() - h.Get(32)));

  if (app.SaveDataIntoHistoryData) {
    h.Set(40, uint32_t(file.Position()));
    SaveHistorySectionWrite(file);
    h.Set(44, uint32_t(file.Position() - h.Get(40)));
  }
  std::vector<uint8_t> bytes(file.Data().begin(), file.Data().end());
  std::copy(h.b.begin(), h.b.end(), bytes.begin());  // the completed header over its placeholder
  return bytes;
}

// The slot-0 copy is appended after the rest (it needs the path).
static void AppendSelectPoint(std::vector<uint8_t>& bytes, const std::string& path) {
  if (!theAppState.SelectPointSaveDataEnable) return;
  std::vector<uint8_t> slot0;
  const std::string slot0_path = SaveDataFileName(0);
  const uint32_t pos = uint32_t(bytes.size());
  uint32_t len = 0;
  if (path != slot0_path && ReadFile(slot0_path, slot0)) {
    bytes.insert(bytes.end(), slot0.begin(), slot0.end());
    len = uint32_t(slot0.size());
  }
  for (int i = 0; i < 4; ++i) {
    bytes[56 + size_t(i)] = uint8_t(pos >> (8 * i));
    bytes[60 + size_t(i)] = uint8_t(len >> (8 * i));
  }
}

bool SaveDataWrite(const std::string& path, const std::string& comment) {
  classScriptEngine& e = MainScriptEngine;
  ModeIconHideAutoMode(e);
  ModeIconHideAlreadySkip(e);
  ModeIconHideSkip(e);
  ModeIconHideAlready(e);
  std::vector<uint8_t> bytes = SaveDataBuild(e, comment);
  AppendSelectPoint(bytes, path);
  const bool ok = WriteFileReplacing(path, bytes);
  const uint32_t error = GetLastFileError();  // the icons may read files
  const AppState& app = theAppState;
  ModeIconSync(e, app.auto_mode.load(), app.already_skip_mode.load(), app.skip_mode.load());
  SetLastFileError(error);
  return ok;
}

bool SaveDataWriteSlot(int32_t n) { return SaveDataWrite(SaveDataFileName(n), std::string()); }
bool SaveDataWriteSlotComment(int32_t n, const std::string& comment) {
  return SaveDataWrite(SaveDataFileName(n), comment);
}
bool SaveDataWriteNamed(const std::string& name) { return SaveDataWrite(SaveDataNamedFileName(name), std::string()); }
bool SaveDataWriteSelectPoint() { return RemovedUnlessWritten(SaveDataWriteSlot(0), SaveDataFileName(0)); }
bool SaveDataWriteMenuTemp() {
  return RemovedUnlessWritten(SaveDataWriteNamed(kSaveDataMenuFile), SaveDataNamedFileName(kSaveDataMenuFile));
}

bool SaveDataSlotWriteReported(int32_t n, const std::function<bool()>& write) {
  for (;;) {
    SetLastFileError(win::ERROR_SUCCESS);
    if (write()) return true;
    if (FileAccessErrorBox(SaveDataFileName(n), GetLastFileError(), win::MB_RETRYCANCEL | win::MB_ICONEXCLAMATION) !=
        win::IDRETRY)
      return false;
  }
}

// ---- Reading ----

bool SaveDataFileCheck(std::span<const uint8_t> file) {
  SaveHeader h;
  if (!h.ReadFrom(file) || !h.MagicOk()) return false;
  for (size_t pair : {16u, 24u, 40u, 48u, 56u, 64u}) {
    const uint32_t pos = h.Get(pair), len = h.Get(pair + 4);
    if (len != 0 && !RangeInside(pos, len, file.size())) return false;
  }
  const uint32_t state = h.Get(32), state_length = h.Get(36);
  if (state == 0 || !RangeInside(state, state_length, file.size())) return false;
  // The state header lies inside its own section, and no other section lies
  // over it: a state read from the history's bytes is no state.
  uint32_t header_size = 0;
  if (!ReadU32At(file, state, &header_size) || std::min(header_size, kScriptStateHeaderSize) > state_length)
    return false;
  for (size_t pair : {16u, 24u, 40u, 48u, 56u, 64u})
    if (SectionsOverlap(state, state_length, h.Get(pair), h.Get(pair + 4))) return false;
  // A save holds the script it was made in: without a frame, a load would
  // end the game at once.
  return ScriptStateCheck(file, state) && ScriptStateFrameCount(file, state) > 0;
}

bool SaveDataSlotLoadable(int32_t n) {
  std::vector<uint8_t> file;
  return ReadFile(SaveDataFileName(n), file) && SaveDataFileCheck(file);
}

bool SaveDataRead(const std::string& path) {
  classScriptEngine& e = MainScriptEngine;
  AppState& app = theAppState;
  app.auto_mode = false;
  app.already_skip_mode = false;
  e.script_skip = 0;
  ModeIconHideAutoMode(e);
  ModeIconHideAlreadySkip(e);
  ModeIconHideSkip(e);
  ModeIconHideAlready(e);
  if (e.layer_manager) LayerManagerReleaseWorkSurfaces(*e.layer_manager);

  std::vector<uint8_t> file;
  bool result = false;
  if (ReadFile(path, file) && file.size() > kSaveDataHeaderSize) {
    if (!SaveDataFileCheck(file)) {
      SaveDataErrorBox(path);
    } else {
      SaveHeader h;
      h.ReadFrom(file);
      if (h.Get(24) != 0)
        e.IndexText = SectionText(file, h.Get(24), h.Get(28));
      else
        e.IndexText.reset();
      HostWindowSetCaption(SectionText(file, h.Get(64), h.Get(68)));
      SaveHistoryClear();
      result = ScriptEngineReadState(e, file, h.Get(32));
      if (app.SaveDataIntoHistoryData && h.Get(44) != 0)
        SaveHistorySectionRead(std::span<const uint8_t>(file).subspan(h.Get(40), h.Get(44)));
      // Slot 0 becomes the selection point of the loaded game, or nothing.
      SaveSlotFileDelete(0);
      const std::string slot0 = SaveDataFileName(0);
      if (app.SelectPointSaveDataEnable && h.Get(56) > 0 && h.Get(60) > 0 && path != slot0)
        WriteFileReplacing(slot0, std::span<const uint8_t>(file).subspan(h.Get(56), h.Get(60)));
    }
  }
  if (e.layer_manager) {
    CriticalSectionGuard lock(LayerLock);
    LayerManagerInvalidateAll(*e.layer_manager);
  }
  if (theMainWindow.exists) WindowRenderLocked(theMainWindow);
  return result;
}

bool SaveDataReadSlot(int32_t n) { return SaveDataRead(SaveDataFileName(n)); }

bool SaveDataHeaderRead(const std::string& path, std::string* comment, size_t comment_size, std::string* text,
                        size_t text_size, LocalTime* time, std::vector<uint8_t>* thumbnail) {
  if (comment) comment->clear();
  if (text) text->clear();
  if (time) *time = LocalTime{};
  if (thumbnail) thumbnail->clear();
  std::vector<uint8_t> file;
  if (!ReadFile(path, file)) return false;
  SaveDataHeaderTexts(file, comment, comment_size, text, text_size, thumbnail);
  if (time) GetFileTimes(path, nullptr, nullptr, time);
  return true;
}

void SaveDataHeaderTexts(std::span<const uint8_t> file, std::string* comment, size_t comment_size,
                         std::string* text, size_t text_size, std::vector<uint8_t>* thumbnail) {
  if (comment) comment->clear();
  if (text) text->clear();
  if (thumbnail) thumbnail->clear();
  SaveHeader h;
  if (!h.ReadFrom(file)) return;
  const size_t climit = comment_size > 0 ? comment_size - 1 : 0;
  const size_t tlimit = text_size > 0 ? text_size - 1 : 0;
  if (comment && h.Get(20) > 0) *comment = SectionText(file, h.Get(16), h.Get(20), climit);
  if (text && h.Get(68) > 0) *text = SectionText(file, h.Get(64), h.Get(68), tlimit);
  if (text && h.Get(28) > 0) *text = SectionText(file, h.Get(24), h.Get(28), tlimit);
  if (thumbnail && h.Get(52) > 0 && RangeInside(h.Get(48), h.Get(52), file.size()))
    thumbnail->assign(file.begin() + h.Get(48), file.begin() + h.Get(48) + h.Get(52));
}

bool SaveDataFileTime(int32_t n, LocalTime* time) {
  const std::string path = SaveDataFileName(n);
  if (!FileExists(path)) return false;
  LocalTime t;
  if (!GetFileTimes(path, nullptr, nullptr, &t)) return false;
  if (time) *time = t;
  return true;
}

bool SaveDataCommentRead(int32_t n, std::string* comment, size_t size) {
  return SaveDataHeaderRead(SaveDataFileName(n), comment, size, nullptr, 0, nullptr, nullptr);
}

// ---- Edits ----

bool SaveDataCommentWrite(const std::string& path, const std::string& text) {
  return AppendSection(path, CommentBlock(text), 16, true);
}

bool SaveDataCommentWriteSlot(int32_t n, const std::string& text) {
  return SaveDataCommentWrite(SaveDataFileName(n), text);
}

bool SaveDataThumbnailWrite(const std::string& path, const std::string& image_file) {
  std::vector<uint8_t> file;
  if (!ReadFile(path, file) || file.size() < kSaveDataHeaderSize) return false;
  classSurface image;
  if (!image.LoadGraphic(image_file) || !image.colourBits) return false;
  const std::vector<uint8_t> bmp = ThumbnailOf(&image);
  if (bmp.empty()) return false;
  return AppendSection(path, bmp, 48, false);
}

bool SaveDataFileCopy(int32_t n, int32_t m) {
  if (n == m) return FileExists(SaveDataFileName(n));  // copying a file onto itself must not empty it
  std::vector<uint8_t> file;
  return ReadFile(SaveDataFileName(n), file) && WriteFileReplacing(SaveDataFileName(m), file);
}

bool SaveDataNamedFileCopy(const std::string& name, int32_t n) {
  std::vector<uint8_t> file;
  return ReadFile(SaveDataNamedFileName(name), file) && WriteFileReplacing(SaveDataFileName(n), file);
}

bool SaveDataCopyWithComment(const std::string& from, int32_t n, const std::string& comment) {
  std::vector<uint8_t> file;
  return ReadFile(from, file) && AppendSectionTo(file, CommentBlock(comment), 16, true) &&
         WriteFileReplacing(SaveDataFileName(n), file);
}

bool SaveDataFileDelete(int32_t n) { return SaveSlotFileDelete(n); }

bool SaveDataNamedFileDelete(const std::string& name) {
  const std::string path = SaveDataNamedFileName(name);
  return FileExists(path) && RemoveFile(path);
}

void SaveFilesInstall() {
  ScriptLoadSlotReader = ReadSlotForEngine;
  ClickWait.save_before_menu = SaveBeforeMenu;
  SaveSoundSectionWrite = [](ByteWriter& file, uint32_t* first, uint32_t* count) {
    return MainScriptEngine.sound_manager.Save(file, first, count);
  };
  SaveSoundSectionRead = [](std::span<const uint8_t> file, uint32_t first, uint32_t count) {
    return MainScriptEngine.sound_manager.Load(file, first, count);
  };
  SaveHistorySectionWrite = [](ByteWriter& file) { HistoryWrite(MainScriptEngine, file); };
  SaveHistorySectionRead = [](std::span<const uint8_t> section) { HistoryRead(MainScriptEngine, section); };
  SaveHistoryClear = [] { ClearHistory(MainScriptEngine); };
  ScriptStateLink.history_voice = &MessageOutput.pending_voice;
  ScriptStateLink.drawing_held = DrawingHeld;
  ScriptStateLink.held_picture_get = HeldPictureGet;
  ScriptStateLink.held_picture_show = HeldPictureShow;
}
