#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

// The permission bits of a file.
unsigned ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// Sets the umask while it lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

}  // namespace

// A replacing write keeps the permissions the player gave the file, whatever
// the umask says; a new file gets what the umask allows.
TEST(Files, ReplaceKeepsTheModeAndANewFileFollowsTheUmask) {
  ScratchDir dir;
  const std::vector<uint8_t> data = {'n', 'e', 'w'};
  struct Case {
    unsigned old_mode;  // 0: no file yet
    mode_t umask;
    unsigned expected;
  } cases[] = {
      {0600, 022, 0600},  // made private: stays private
      {0640, 077, 0640},
      {0444, 022, 0444},  // read-only for everyone, yet its folder lets it be replaced
      {0, 022, 0644},
      {0, 077, 0600},
      {0, 002, 0664},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.old_mode << " umask " << c.umask);
    fs::remove(dir.path() / "savedata.001");
    if (c.old_mode != 0) {
      dir.Write("savedata.001", "old");
      ASSERT_EQ(::chmod((dir.path() / "savedata.001").c_str(), c.old_mode), 0);
    }
    {
      ScopedUmask mask(c.umask);
      ASSERT_TRUE(WriteFileReplacing("savedata.001", data));
    }
    EXPECT_EQ(dir.Read("savedata.001"), "new");
    EXPECT_EQ(ModeOf(dir.path() / "savedata.001"), c.expected);
  }
}

// A file kept in a group the player shares stays in that group when it is
// replaced (shown by a user in more than one group, or by the superuser,
// who may give any group).
TEST(Files, ReplaceKeepsTheGroup) {
  constexpr gid_t kAnyGroup = 4242;
  std::vector<gid_t> groups(size_t(std::max(0, ::getgroups(0, nullptr))));
  if (!groups.empty()) groups.resize(size_t(std::max(0, ::getgroups(int(groups.size()), groups.data()))));
  if (::geteuid() == 0) groups.push_back(kAnyGroup);
  const gid_t own = ::getegid();
  const auto other = std::find_if(groups.begin(), groups.end(), [own](gid_t g) { return g != own; });
  if (other == groups.end()) GTEST_SKIP() << "this user has only one group";
  ScratchDir dir;
  dir.Write("System.dat", "old");
  ASSERT_EQ(::chown((dir.path() / "System.dat").c_str(), uid_t(-1), *other), 0);
  ASSERT_EQ(::chmod((dir.path() / "System.dat").c_str(), 0660), 0);
  ASSERT_TRUE(WriteFileReplacing("System.dat", std::vector<uint8_t>{'n'}));
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "System.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, *other);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// What a write refuses is told apart in the box's comment: a loop of links
// and a FIFO nobody reads each have their own reason.
TEST(Files, RefusedWritesNameTheirReason) {
  ScratchDir dir;
  fs::create_symlink("loop.b", dir.path() / "loop.a");
  fs::create_symlink("loop.a", dir.path() / "loop.b");
  ASSERT_EQ(::mkfifo((dir.path() / "unread.fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    uint32_t error;
    const char* comment;
  } cases[] = {
      {"loop.a", win::ERROR_CANT_RESOLVE_FILENAME,
       "The name of the file cannot be resolved: its symbolic links form a loop.\r\n"},
      {"unread.fifo", win::ERROR_PIPE_NOT_CONNECTED, "No process is on the other end of the pipe.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(WriteFileReplacing(c.name, std::vector<uint8_t>{'x'}));
    EXPECT_EQ(GetLastFileError(), c.error);
    EXPECT_EQ(SystemErrorText(GetLastFileError()), c.comment);
  }
}

// A kept copy is a second name of the same file: it takes no more room on
// the disk, and it still holds the old bytes once the file is replaced.
TEST(Files, KeepFileAsNamesTheSameBytesWithoutCopyingThem) {
  ScratchDir dir;
  dir.Write("far/system.bin", "old bytes");
  fs::create_symlink("far/system.bin", dir.path() / "System.dat");
  dir.Write("far/system.bin.bak", "an older copy");
  ASSERT_TRUE(KeepFileAs("System.dat", "far/system.bin.bak"));
  EXPECT_TRUE(fs::equivalent(dir.path() / "far/system.bin", dir.path() / "far/system.bin.bak"));
  EXPECT_EQ(fs::hard_link_count(dir.path() / "far/system.bin"), 2u);
  ASSERT_TRUE(KeepFileAs("System.dat", "far/system.bin.bak"));  // already kept: stays
  ASSERT_TRUE(WriteFileReplacing("System.dat", std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(dir.Read("far/system.bin"), "new");
  EXPECT_EQ(dir.Read("far/system.bin.bak"), "old bytes");

  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(KeepFileAs("pipe", "pipe.bak"));
  EXPECT_EQ(GetLastFileError(), win::ERROR_BAD_FILE_TYPE);
  EXPECT_FALSE(dir.Exists("pipe.bak"));
}
