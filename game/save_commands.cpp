// The save-data commands: test, delete, copy and save slots, request a
// load, edit a slot's comment or thumbnail, and the slot card's layout.
#include <optional>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "game/save.h"
#include "game/save_texts.h"
#include "game/select.h"
#include "graphics/main_window.h"
#include "graphics/window.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "script/command_table.h"
#include "script/services.h"

namespace {

using Result = std::optional<ScriptValue>;


// A save screen asks this before it offers a slot: a file there that is no
// whole save cannot be loaded, so it counts as no save.
Result CommandSaveDataCheck(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  return ScriptValue::Integer(SaveDataSlotLoadable(argv[0].Int()) ? 1 : 0);
}

Result CommandSaveDataDelete(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc >= 1 && SaveDataFileTime(argv[0].Int(), nullptr)) SaveDataFileDelete(argv[0].Int());
  return std::nullopt;
}

// A damaged slot counts as none, as SaveDataCheck says: copying it would
// put a file that cannot be loaded over whatever the target slot holds.
Result CommandSaveDataCopy(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc >= 2 && SaveDataSlotLoadable(argv[0].Int())) SaveDataFileCopy(argv[0].Int(), argv[1].Int());
  return std::nullopt;
}

Result CommandSaveDataSave(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  const int32_t n = argv[0].Int();
  const std::string comment = ScriptArgGiven(argc, argv, 1) && !argv[1].null_text ? argv[1].Text() : "";
  const bool menu = e.top && e.top->system_script;
  if (e.select_state == 0 && !menu) {
    SaveDataSlotWriteReported(n, [&] { return SaveDataWriteSlotComment(n, comment); });
    return std::nullopt;
  }
  // A menu script saves the game as it was when the menu started
  // ("savedata.---"); a save inside a selection's interrupt block takes the
  // selection point written when that selection started (slot 0), which a
  // "savedata.---" left by an earlier menu would not match. Without the
  // file nothing is copied, so no stale or missing save ends up in the slot
  // (and the box says the save was not made).
  const std::string from = menu ? SaveDataNamedFileName(kSaveDataMenuFile) : SaveDataFileName(0);
  SaveDataSlotWriteReported(n, [&] { return SaveDataCopyWithComment(from, n, comment); });
  return std::nullopt;
}

Result CommandSaveDataLoad(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  const int32_t n = ScriptArgGiven(argc, argv, 0) ? argv[0].Int() : 0;
  ModeIconHideAutoMode(e);
  ModeIconHideAlreadySkip(e);
  ModeIconHideSkip(e);
  ModeIconHideAlready(e);
  if (n < 0 || !SaveDataFileTime(n, nullptr)) return std::nullopt;
  // A damaged file is refused here, while the game can still go on.
  if (!SaveDataSlotLoadable(n)) {
    SaveDataErrorBox(SaveDataFileName(n));
    return std::nullopt;
  }
  theAppState.load_slot = n;
  theAppState.load_request = true;
  WindowNotifyHooks(theMainWindow, win::WM_DESTROY, 0, 0);
  return std::nullopt;
}

Result CommandSaveDataCommentChange(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 2 || !argv[1].IsText() || argv[1].null_text) return std::nullopt;
  const int32_t n = argv[0].Int();
  // A missing slot has no comment to change.
  if (SaveDataFileTime(n, nullptr))
    SaveDataSlotWriteReported(n, [&] { return SaveDataCommentWriteSlot(n, argv[1].Text()); });
  return std::nullopt;
}

Result CommandSaveDataThumbnailChange(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc >= 2 && argv[1].IsText() && !argv[1].null_text)
    SaveDataThumbnailWrite(SaveDataFileName(argv[0].Int()), argv[1].Text());
  return std::nullopt;
}

Result CommandGraphicCreateSaveData(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc != 4) return ScriptValue::Integer(0);
  return ScriptValue::Integer(
      SaveDataCardDraw(e, argv[0].Int(), argv[1].Int(), argv[2].Int(), argv[3].Int()) ? 1 : 0);
}

// [slot [effect [colour]]] into three values, as many as given.
void SetFontValues(int32_t argc, const ScriptArg* argv, int32_t* slot, int32_t* effect, int32_t* colour) {
  if (argc >= 1) *slot = argv[0].Int();
  if (argc >= 2) *effect = argv[1].Int();
  if (argc >= 3) *colour = argv[2].Int();
}

void SetPart(uint32_t bit, bool on) {
  if (on)
    SlotCardLayout.parts |= bit;
  else
    SlotCardLayout.parts &= ~bit;
}

Result CommandDisplayFont(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  SetFontValues(argc, argv, &SlotCardLayout.font_slot, &SlotCardLayout.text_effect, &SlotCardLayout.colour);
  return std::nullopt;
}

Result CommandDisplayGraphic(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  SetPart(1, argc >= 2);
  if (argc >= 2) {
    SlotCardLayout.thumb_x = argv[0].Int();
    SlotCardLayout.thumb_y = argv[1].Int();
  }
  if (argc >= 4) {
    SlotCardLayout.thumb_width = argv[2].Int();
    SlotCardLayout.thumb_height = argv[3].Int();
  }
  return std::nullopt;
}

Result CommandDisplayDate(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  SetPart(2, argc >= 2);
  if (argc >= 2) {
    SlotCardLayout.date_x = argv[0].Int();
    SlotCardLayout.date_y = argv[1].Int();
  }
  if (argc >= 3) SlotCardLayout.date_format = argv[2].Text();
  if (argc >= 4) {
    SlotCardLayout.date_fields.clear();
    for (int32_t i = 3; i < argc && SlotCardLayout.date_fields.size() < 16; ++i)
      SlotCardLayout.date_fields.push_back(argv[i].Int());
  }
  return std::nullopt;
}

Result CommandDisplayComment1(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  SetPart(4, argc >= 2);
  if (argc >= 2) {
    SlotCardLayout.comment1_x = argv[0].Int();
    SlotCardLayout.comment1_y = argv[1].Int();
  }
  return std::nullopt;
}

Result CommandDisplayComment2(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  SetPart(8, argc >= 2);
  if (argc >= 2) {
    SlotCardLayout.comment2_x = argv[0].Int();
    SlotCardLayout.comment2_y = argv[1].Int();
    if (argc >= 4) {
      const int32_t r[4] = {argv[0].Int(), argv[1].Int(), argv[2].Int(), argv[3].Int()};
      for (int i = 0; i < 4; ++i) SlotCardLayout.comment2_rect[i] = r[i];
    } else {
      for (int32_t& v : SlotCardLayout.comment2_rect) v = 0;
    }
  }
  return std::nullopt;
}

Result CommandDisplayComment1Font(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  int32_t* f = SlotCardLayout.comment1_font;
  SetFontValues(argc, argv, &f[0], &f[1], &f[2]);
  return std::nullopt;
}

Result CommandDisplayComment2Font(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  int32_t* f = SlotCardLayout.comment2_font;
  SetFontValues(argc, argv, &f[0], &f[1], &f[2]);
  return std::nullopt;
}

}  // namespace

void SaveCommandsRegister() {
  SaveFilesInstall();
  CommandTableSetHandler("SaveDataCheck", CommandSaveDataCheck);
  CommandTableSetHandler("SaveDataDelete", CommandSaveDataDelete);
  CommandTableSetHandler("SaveDataCopy", CommandSaveDataCopy);
  CommandTableSetHandler("SaveDataSave", CommandSaveDataSave);
  CommandTableSetHandler("SaveDataLoad", CommandSaveDataLoad);
  CommandTableSetHandler("SaveDataCommentChange", CommandSaveDataCommentChange);
  CommandTableSetHandler("SaveDataThumbnailChange", CommandSaveDataThumbnailChange);
  CommandTableSetHandler("GraphicCreateSaveData", CommandGraphicCreateSaveData);
  CommandTableSetHandler("SaveDataDisplaySetToFont", CommandDisplayFont);
  CommandTableSetHandler("SaveDataDisplaySetToGraphic", CommandDisplayGraphic);
  CommandTableSetHandler("SaveDataDisplaySetToDate", CommandDisplayDate);
  CommandTableSetHandler("SaveDataDisplaySetToComment1", CommandDisplayComment1);
  CommandTableSetHandler("SaveDataDisplaySetToComment2", CommandDisplayComment2);
  CommandTableSetHandler("SaveDataDisplaySetToComment1Font", CommandDisplayComment1Font);
  CommandTableSetHandler("SaveDataDisplaySetToComment2Font", CommandDisplayComment2Font);
}

SaveSlotService SaveSlots;

namespace {

// The comment of a slot as the menus show it: up to this many bytes.
constexpr size_t kMenuCommentSize = 256;

// A damaged file keeps its slot (nothing already saved is removed) but
// shows the mark instead of a comment that cannot be trusted. Anything that
// is not a regular file (a FIFO, a device) counts as damaged unopened: an
// open could wait for a writer that never comes.
bool MenuSlotInfo(int32_t slot, SaveSlotInfo* out) {
  const std::string path = SaveDataFileName(slot);
  if (!FileExists(path)) return false;
  std::vector<uint8_t> file;
  const bool regular = GetFileStamp(path).regular;
  if (regular && !ReadWholeFile(path, file)) return false;
  out->exists = true;
  out->damaged = !regular || !SaveDataFileCheck(file);
  if (out->damaged)
    out->comment = kSaveDataDamagedMark;
  else
    SaveDataHeaderTexts(file, &out->comment, kMenuCommentSize, nullptr, 0, nullptr);
  out->time_known = SaveDataFileTime(slot, &out->write_time);
  return true;
}

FileStamp MenuSlotStamp(int32_t slot) { return GetFileStamp(SaveDataFileName(slot)); }

bool MenuSlotWrite(classScriptEngine&, int32_t slot, const std::string& comment) {
  return SaveDataSlotWriteReported(slot, [&] { return SaveDataWriteSlotComment(slot, comment); });
}

bool MenuSlotCopy(int32_t from, int32_t to, const std::string& comment) {
  return SaveDataSlotWriteReported(
      to, [&] { return SaveDataCopyWithComment(SaveDataFileName(from), to, comment); });
}

bool MenuSlotCopyMenuPoint(int32_t to, const std::string& comment) {
  return SaveDataSlotWriteReported(
      to, [&] { return SaveDataCopyWithComment(SaveDataNamedFileName(kSaveDataMenuFile), to, comment); });
}

// An empty slot is no fault of the save: the player is only told that there
// is nothing to load.
bool MenuSlotLoadable(int32_t slot) {
  if (!SaveDataFileTime(slot, nullptr)) {
    ShowMessageBox(kEmptySlotCaption, kEmptySlotText, win::MB_OK | win::MB_ICONINFORMATION);
    return false;
  }
  if (SaveDataSlotLoadable(slot)) return true;
  SaveDataErrorBox(SaveDataFileName(slot));
  return false;
}

bool SelectPointSave(classScriptEngine&) { return SaveDataWriteSelectPoint(); }

}  // namespace

void SaveServicesInstall() {
  SaveSlots.info = MenuSlotInfo;
  SaveSlots.stamp = MenuSlotStamp;
  SaveSlots.write = MenuSlotWrite;
  SaveSlots.copy_with_comment = MenuSlotCopy;
  SaveSlots.copy_menu_point = MenuSlotCopyMenuPoint;
  SaveSlots.loadable = MenuSlotLoadable;
  SelectSaveSlotZero = SelectPointSave;
}
