// The command reference in docs/commands/ and the command table: every
// command has exactly one entry, every entry names a command, and every
// entry opens with the command's call form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "script/command_table.h"

namespace {

namespace fs = std::filesystem;

// The folder of the reference, set by the build.
const fs::path kReferenceDir = fs::path(ZUVO_DOCS_DIR) / "commands";
// The index of the reference, which links every group file.
const char kIndexFile[] = "README.md";
// An entry starts with this heading mark followed by the command's name.
const std::string kEntryMark = "### ";

// Commands known to have no entry yet; each is written, then struck off.
const std::set<std::string> kNotYetWritten = {
    "PF",
    "GraphicScroll",
    "GraphicScrollLoop",
    "GraphicScrollWait",
    "GraphicCopy",
    "GraphicCopy2",
    "GraphicLoadHide",
    "GraphicLoadHideADD",
    "GraphicLoadHideSUB",
    "GraphicLoad",
    "GraphicLoadADD",
    "GraphicLoadSUB",
    "GraphicMove",
    "GraphicFilter",
    "GraphicTransmittance",
    "GraphicTransmittanceScroll",
    "GraphicTransmittanceScrollWait",
    "GraphicDelete",
    "GraphicShow",
    "GraphicHide",
    "GraphicSwap",
    "GraphicCache",
    "GraphicCacheDelete",
    "GraphicTextRect",
    "GraphicVisible",
    "GraphicRefresh",
    "GraphicTextNoWait",
    "GraphicPositionX",
    "GraphicPositionY",
    "GraphicAddColor",
    "GraphicSubColor",
    "GraphicSepia",
    "GraphicMonochrome",
    "GraphicNegaposi",
    "GraphicScale",
    "GraphicScaleCenter",
    "GraphicScaleScroll",
    "GraphicRotate",
    "GraphicRotateCenter",
    "GraphicRotateScroll",
    "GraphicRotateScrollLoop",
    "GraphicRasterScroll",
    "FontSet",
    "DrawStop",
    "DrawStart",
    "Transition",
    "UserTransition",
    "HistoryMode",
    "Effect",
    "SnowEffect",
    "SakuraEffect",
    "Snow",
    "ScriptSkipMode",
    "ScriptSkipReset",
    "AllSkipModeReset",
    "SkipModeReset",
    "AutoModeReset",
    "AlreadySkipModeReset",
    "SkipModeSet",
    "AutoModeSet",
    "AlreadySkipModeSet",
    "SkipModeCheck",
    "AutoModeCheck",
    "AlreadySkipModeCheck",
    "ModeExclusive",
    "SkipNoDrawReset",
    "SkipNoDrawSet",
    "SkipNoDrawCheck",
    "SkipModeCancelLKey",
    "AutoModeCancelLKey",
    "AlreadySkipModeCancelLKey",
    "SaveEnableMode",
    "LoadEnableMode",
    "SavePopMenu",
    "LoadPopMenu",
    "SaveDataCheck",
    "SaveDataDelete",
    "GraphicCreateSaveData",
    "SaveDataSave",
    "SaveDataLoad",
    "SaveDataCopy",
    "SaveDataThumbnailChange",
    "SaveDataCommentChange",
    "FontPopMenu",
    "TextSpeedSet",
    "TextSpeedGet",
    "AutoSpeedSet",
    "AutoSpeedGet",
    "AutoModeCharactorWaitSet",
    "AutoModeCharactorWaitGet",
    "TransitionMode",
    "TransitionModeSet",
    "TransitionModeGet",
    "TransitionSkip",
    "TransitionSkipSet",
    "TransitionSkipGet",
    "FullScreenMode",
    "FullScreenModeSet",
    "FullScreenModeGet",
    "SkipScrollSpeed",
    "HistoryTextColor",
    "HistoryReset",
    "HistoryRecord",
    "HistoryWindowSet",
    "HistorySoundGroupSet",
    "HistorySoundIconSet",
    "HistorySoundNumberSet",
    "HistoryExitToNext",
    "SpriteCreate",
    "SpriteCreateHide",
    "SpriteShow",
    "SpriteHide",
    "SpriteMove",
    "SpriteDelete",
    "SpriteMotionWait",
    "SpriteIs",
    "AreaSetHistoryMode",
    "AreaSetSkip",
    "AreaSetAlreadySkip",
    "AreaSetAutoMode",
    "AreaSetAutoModeExecute",
    "AreaSetWindowErase",
    "AreaSetHistoryNext",
    "AreaSetHistoryPrev",
    "AreaSetHistoryPageNext",
    "AreaSetHistoryPagePrev",
    "AreaSetHistoryPageSize",
    "AreaSetHistoryLast",
    "AreaSetHistoryHead",
    "AreaSetHistoryExit",
    "AreaSetHistoryMouseR",
    "AreaSetHistoryIndicate",
    "AreaSetHistoryScrollBarH",
    "AreaSetHistoryScrollBarV",
    "AreaSetSkipCheck",
    "AreaSetAlreadySkipCheck",
    "AreaSetMouseLeftScript",
    "AreaSetIndicate",
    "AreaSetMouseAreaScript",
    "AreaSetKeyInScript",
    "KeySetScript",
    "SystemKeySetDecide",
    "SystemKeySetSelectPrev",
    "SystemKeySetSelectNext",
    "SystemKeySetWindowErase",
    "SystemKeySetAutoMode",
    "SystemKeySetHistoryMode",
    "SystemKeySetKeyInSkip",
    "SystemKeySetSkip",
    "IconSetAutoMode",
    "IconSetAlreadySkip",
    "IconSetSkip",
    "IconSetAlready",
    "SubMenuScript",
    "SubMenuEnableMode",
    "DefaultFontSet",
    "DefaultKeyinSoundStopSet",
    "DefaultKeyinSoundStopGet",
    "AlreadyNoWaitModeSet",
    "AlreadyNoWaitModeGet",
    "SaveDataDisplaySetToFont",
    "SaveDataDisplaySetToGraphic",
    "SaveDataDisplaySetToDate",
    "SaveDataDisplaySetToComment1",
    "SaveDataDisplaySetToComment2",
    "SaveDataDisplaySetToComment1Font",
    "SaveDataDisplaySetToComment2Font",
    "GamePart_PlayMusic",
};

struct Entry {
  std::string file;
  std::string call_form;  // the first non-blank line after the heading
};

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<fs::path> GroupFiles() {
  std::vector<fs::path> files;
  for (const auto& item : fs::directory_iterator(kReferenceDir))
    if (item.path().extension() == ".md" && item.path().filename() != kIndexFile) files.push_back(item.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every entry of every group file, by name; a name met twice is a failure.
std::map<std::string, Entry> ReadEntries() {
  std::map<std::string, Entry> entries;
  for (const fs::path& path : GroupFiles()) {
    std::vector<std::string> lines = ReadLines(path);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(kEntryMark, 0) != 0) continue;
      std::string name = lines[i].substr(kEntryMark.size());
      Entry entry{path.filename().string(), ""};
      for (size_t j = i + 1; j < lines.size() && entry.call_form.empty(); ++j) entry.call_form = lines[j];
      auto [it, added] = entries.emplace(name, entry);
      EXPECT_TRUE(added) << name << " has entries in " << it->second.file << " and " << entry.file;
    }
  }
  return entries;
}

std::set<std::string> TableNames() {
  std::set<std::string> names;
  for (const CommandEntry& c : CommandTable()) names.insert(c.name);
  return names;
}

TEST(CommandReference, EveryCommandHasOneEntryAndEveryEntryIsACommand) {
  ASSERT_TRUE(fs::is_directory(kReferenceDir)) << kReferenceDir;
  std::map<std::string, Entry> entries = ReadEntries();
  std::set<std::string> table = TableNames();
  ASSERT_EQ(table.size(), static_cast<size_t>(kCommandCount));
  for (const std::string& name : table) {
    bool listed = kNotYetWritten.count(name) != 0;
    EXPECT_EQ(entries.count(name) != 0, !listed)
        << name << (listed ? " has an entry now: strike it off the list" : " has no entry in docs/commands/");
  }
  for (const auto& [name, entry] : entries)
    EXPECT_TRUE(table.count(name)) << entry.file << " describes " << name << ", which is not a command";
}

// "`Name(arguments)`", optionally followed by " → result"; the assignment's
// form is "`target = expression`".
TEST(CommandReference, EveryEntryOpensWithItsCallForm) {
  for (const auto& [name, entry] : ReadEntries()) {
    SCOPED_TRACE(entry.file + ": " + name);
    std::string call = name == "=" ? " = " : name + "(";
    EXPECT_EQ(entry.call_form.rfind("`", 0), 0u) << "first line: " << entry.call_form;
    EXPECT_NE(entry.call_form.find(call), std::string::npos) << "first line: " << entry.call_form;
  }
}

TEST(CommandReference, TheIndexLinksEveryGroupFile) {
  std::string index;
  for (const std::string& line : ReadLines(kReferenceDir / kIndexFile)) index += line + "\n";
  for (const fs::path& path : GroupFiles()) {
    std::string link = "(" + path.filename().string() + ")";
    EXPECT_NE(index.find(link), std::string::npos) << "the index does not link " << path.filename();
  }
}

}  // namespace
