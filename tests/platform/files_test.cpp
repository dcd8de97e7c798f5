#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/win_codes.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

TEST(Files, LooseLookupIgnoresCaseAndBackslashes) {
  ScratchDir dir;
  dir.Write("Data/BG/Room.png", "png");
  dir.Write("セーブ/save.txt", "sjis folder");  // stored under its UTF-8 name
  struct Case {
    const char* name;
    const char* found;  // nullptr: absent
  } cases[] = {
      {"data\\bg\\room.PNG", "Data/BG/Room.png"},
      {"DATA/bg/ROOM.png", "Data/BG/Room.png"},
      {"\x83\x5A\x81\x5B\x83\x75\\SAVE.txt", "セーブ/save.txt"},  // "セーブ": its 0x5B byte is a trail byte
      {"data\\bg\\missing.png", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    auto p = FindLooseFile(c.name);
    if (c.found) {
      ASSERT_TRUE(p.has_value()) << c.name;
      EXPECT_EQ(fs::path(*p), fs::path(c.found)) << c.name;
    } else {
      EXPECT_FALSE(p.has_value()) << c.name;
    }
  }
}

TEST(Files, ReadReportsSystemErrors) {
  ScratchDir dir;
  dir.Write("a.bin", std::string("\x01\x02\x03", 3));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile("A.BIN", bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(ReadWholeFile("nope.bin", bytes));
  EXPECT_EQ(GetLastFileError(), win::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SystemErrorText(GetLastFileError()), "The system cannot find the file specified.\r\n");
  EXPECT_FALSE(ReadWholeFile("nodir\\x.bin", bytes));
  EXPECT_EQ(GetLastFileError(), win::ERROR_PATH_NOT_FOUND);
}

TEST(Files, ReplaceWritesWholeFileAndLeavesNoTemporary) {
  ScratchDir dir;
  dir.Write("System.dat", "old contents");
  const std::vector<uint8_t> data = {'n', 'e', 'w'};
  ASSERT_TRUE(WriteFileReplacing("system.dat", data));  // replaces the file of another case
  EXPECT_EQ(dir.Read("System.dat"), "new");
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
  // A folder that does not exist: the write fails and nothing is created.
  EXPECT_FALSE(WriteFileReplacing("missing\\x.dat", data));
}

// A write through a chain of links lands in the file at its end, in that
// file's own folder (a relative target counts from its link's folder), and
// every link stays; a loop of links is refused and changes nothing.
TEST(Files, ReplaceFollowsLinksToTheFileAtTheirEnd) {
  ScratchDir dir;
  dir.Write("far/away/save.dat", "old");
  fs::create_symlink("away/save.dat", dir.path() / "far" / "inner.lnk");
  fs::create_symlink("far/inner.lnk", dir.path() / "save.dat");
  fs::create_symlink("missing/new.dat", dir.path() / "dangling.dat");
  fs::create_symlink("loop.b", dir.path() / "loop.a");
  fs::create_symlink("loop.a", dir.path() / "loop.b");
  const std::vector<uint8_t> data = {'n', 'e', 'w'};
  struct Case {
    const char* name;
    bool written;
    const char* target;  // where the bytes land (when written)
  } cases[] = {
      {"SAVE.DAT", true, "far/away/save.dat"},
      {"dangling.dat", false, nullptr},  // the target's folder does not exist
      {"loop.a", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteFileReplacing(c.name, data), c.written);
    if (c.written) {
      EXPECT_EQ(dir.Read(c.target), "new");
    }
  }
  for (const char* link : {"save.dat", "far/inner.lnk", "dangling.dat", "loop.a", "loop.b"})
    EXPECT_TRUE(fs::is_symlink(dir.path() / link)) << link;
  std::vector<std::string> away;
  for (const auto& e : fs::directory_iterator(dir.path() / "far" / "away")) away.push_back(e.path().filename());
  EXPECT_EQ(away, std::vector<std::string>{"save.dat"});  // no temporary file is left
}

TEST(Files, AppendCreatesThenExtends) {
  ScratchDir dir;
  ASSERT_TRUE(AppendToFile("error.log", "Graphic Access Error[a.png]\n"));
  ASSERT_TRUE(AppendToFile("ERROR.LOG", "Graphic Access Error[b.png]\n"));
  EXPECT_EQ(dir.Read("error.log"), "Graphic Access Error[a.png]\nGraphic Access Error[b.png]\n");
}

TEST(Files, ExistsAndFolders) {
  ScratchDir dir;
  dir.Write("save/slot.dat", "x");
  EXPECT_TRUE(FileExists("SAVE\\slot.dat"));
  EXPECT_FALSE(FileExists("save"));
  EXPECT_TRUE(DirectoryExists("Save"));
  EXPECT_TRUE(CreateOneDirectory("new"));
  EXPECT_TRUE(DirectoryExists("new"));
  EXPECT_TRUE(RenameFile("save\\SLOT.dat", "save\\other.dat"));
  EXPECT_TRUE(dir.Exists("save/other.dat"));
  EXPECT_TRUE(CopyFileReplacing("save\\other.dat", "copy.dat"));
  EXPECT_EQ(dir.Read("copy.dat"), "x");
  EXPECT_TRUE(RemoveFile("COPY.DAT"));
  EXPECT_FALSE(dir.Exists("copy.dat"));
  LocalTime c, a, w;
  EXPECT_TRUE(GetFileTimes("save\\other.dat", &c, &a, &w));
  EXPECT_GE(w.year, 2020);
  EXPECT_FALSE(GetFileTimes("none", nullptr, nullptr, &w));
  EXPECT_EQ(w.year, 0);
}

TEST(Files, WildcardMatch) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      // Plain names: ASCII case ignored.
      {"Start.ZVS", "start.zvs", true},
      {"start.zvs", "start.zv", false},
      // '*': any run, also an empty one; several stars backtrack.
      {"*", "", true},
      {"*", "anything", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*.zvs", ".zvs", true},
      // '?': exactly one character, a double-byte one whole.
      {"?", "", false},
      {"?", "ab", false},
      {"a?c", "abc", true},
      {"?\x8B\x4C", "\x93\xFA\x8B\x4C", true},
      {"??\x8B\x4C", "\x93\xFA\x8B\x4C", false},
      // A trail byte equal to an ASCII letter is not folded with it.
      {"\x83\x61", "\x83\x41", false},
      // ".*" at the end also matches no extension.
      {"readme.*", "readme", true},
      {"readme.*", "readme.txt", true},
      {"readme.*", "readmetxt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match);
  }
}
