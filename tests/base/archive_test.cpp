#include "base/archive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "scratch_dir.h"
#include "zvc_builder.h"

namespace {

std::string AsText(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A scratch working folder with the archive indexes forgotten before and after.
class ArchiveTest : public ::testing::Test {
 protected:
  ArchiveTest() { ArchiveResetForTests(); }
  ~ArchiveTest() override { ArchiveResetForTests(); }
  void Put(const std::string& file, const ZvcArchive& a) { dir.Write(file, a.bytes); }
  std::string Read(const char* name) {
    std::vector<uint8_t> buffer;
    uint32_t size = 0;
    if (!ArchiveReadFile(name, &buffer, &size)) return "<absent>";
    EXPECT_EQ(buffer.size(), size_t(size) + 1);
    EXPECT_EQ(buffer.back(), 0);
    buffer.pop_back();
    return AsText(buffer);
  }

  ScratchDir dir;
  BoxCapture boxes;
};

TEST_F(ArchiveTest, SearchOrderThenLooseFile) {
  Put("data01.zvc", BuildZvc({{"both.txt", "from 01"}, {"one.txt", "only 01"}}));
  Put("data05.zvc", BuildZvc({{"both.txt", "from 05"}}));
  Put("data03.zvc", BuildZvc({{"one.txt", "from 03"}, {"three.txt", "only 03"}}));
  Put("data04.zvc", BuildZvc({{"three.txt", "from 04"}}));
  dir.Write("both.txt", "loose");
  dir.Write("loose.txt", "loose only");

  EXPECT_EQ(Read("both.txt"), "from 05");
  EXPECT_EQ(Read("one.txt"), "only 01");     // data01 before data03
  EXPECT_EQ(Read("three.txt"), "from 04");   // data04 before data03
  EXPECT_EQ(Read("loose.txt"), "<absent>");  // the archives never read loose files

  std::vector<uint8_t> data;
  ASSERT_TRUE(ReadGameFile("both.txt", data));
  EXPECT_EQ(AsText(data), "from 05");  // an archive wins over a loose file
  ASSERT_TRUE(ReadGameFile("LOOSE.TXT", data));
  EXPECT_EQ(AsText(data), "loose only");
  EXPECT_GE(data.capacity(), data.size() + 1);  // room for a terminating zero
  EXPECT_FALSE(ReadGameFile("missing.txt", data));
  EXPECT_EQ(GetLastFileError(), win::ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(data.empty());
  dir.Write("huge.bin", "x");
  std::filesystem::resize_file(dir.path() / "huge.bin", 0x80000000ull);  // one byte above the limit
  EXPECT_FALSE(ReadGameFile("huge.bin", data));
  EXPECT_EQ(GetLastFileError(), win::ERROR_OUTOFMEMORY);
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ArchiveTest, NamesIgnoreLetterCase) {
  Put("DATA02.ZVC", BuildZvc({{"Script\\Start.zvs", "lower"}, {"SYSTEM.ZVG", "upper"}}));
  EXPECT_EQ(Read("script\\START.ZVS"), "lower");
  EXPECT_EQ(Read("system.zvg"), "upper");
  EXPECT_EQ(Read("script/start.zvs"), "<absent>");  // member names are compared as they stand
}

// Names kept close together are read at once; names spread further apart
// than that block are read one by one: both find every member.
TEST_F(ArchiveTest, NamesNearOrFarApart) {
  const std::string big(size_t(17) << 20, 'z');  // pushes the next name 17 MiB away
  struct Case {
    const char* what;
    std::string first_data;
  } cases[] = {{"near", "first"}, {"far", big}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveResetForTests();
    Put("data01.zvc", BuildZvc({{"a.txt", c.first_data}, {"b.txt", "second"}, {"c.txt", "third"}}));
    EXPECT_EQ(Read("c.txt"), "third");
    EXPECT_EQ(Read("b.txt"), "second");
    EXPECT_EQ(Read("a.txt").size(), c.first_data.size());
  }
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ArchiveTest, ZeroSizeMemberAndPresenceTest) {
  Put("data01.zvc", BuildZvc({{"empty.bin", ""}, {"x.bin", "xyz"}}));
  std::vector<uint8_t> buffer;
  uint32_t size = 99;
  ASSERT_TRUE(ArchiveReadFile("empty.bin", &buffer, &size));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(buffer, std::vector<uint8_t>{0});

  std::vector<uint8_t> vec = {1, 2, 3};
  ASSERT_TRUE(ArchiveReadFileToVector("empty.bin", vec));
  EXPECT_TRUE(vec.empty());
  ASSERT_TRUE(ArchiveReadFileToVector("X.BIN", vec));
  EXPECT_EQ(AsText(vec), "xyz");

  EXPECT_TRUE(ArchiveReadFile("x.bin", nullptr, nullptr));
  EXPECT_FALSE(ArchiveReadFile("y.bin", nullptr, nullptr));
  EXPECT_FALSE(ArchiveReadFile(nullptr, &buffer, &size));
  EXPECT_FALSE(ArchiveReadFileToVector(nullptr, vec));
}

TEST_F(ArchiveTest, IndexBeforeMembersAndRemainderOfIndexSize) {
  Put("data01.zvc", BuildZvc({{"a", "first"}, {"b", "second"}, {"c", "third"}}, true));
  Put("data02.zvc", BuildZvc({{"d", "1"}, {"e", "2"}, {"f", "3"}}, false, 45));  // 45 / 20 = 2 members
  EXPECT_EQ(Read("a"), "first");
  EXPECT_EQ(Read("c"), "third");
  EXPECT_EQ(Read("d"), "1");
  EXPECT_EQ(Read("e"), "2");
  EXPECT_EQ(Read("f"), "<absent>");
  EXPECT_EQ(theArchiveList[3]->count, 2);  // data02 is fourth in the search
}

TEST_F(ArchiveTest, NoArchivesNoBoxes) {
  for (const char* name : {"start.zvs", "default.ini", "", "data01.zvc"}) {
    std::vector<uint8_t> buffer;
    EXPECT_FALSE(ArchiveReadFile(name, &buffer, nullptr)) << name;
    EXPECT_FALSE(ArchiveReadFileToVector(name, buffer)) << name;
  }
  EXPECT_EQ(boxes.Count(), 0u);
  for (classArchive* const* a = theArchiveList; *a; ++a) EXPECT_EQ((*a)->count, 0);
}

// Each case spoils the second of three entries; the others stay readable.
TEST_F(ArchiveTest, HostileEntriesAreAbsent) {
  struct Case {
    const char* what;
    void (*spoil)(ZvcIndexEntry& e, uint32_t file_size);
  } cases[] = {
      {"data offset beyond the file", [](ZvcIndexEntry& e, uint32_t n) { e.data_offset = n + 1; }},
      {"data end beyond the file", [](ZvcIndexEntry& e, uint32_t n) { e.data_size = n - e.data_offset + 1; }},
      {"data offset + size wraps", [](ZvcIndexEntry& e, uint32_t) { e.data_offset = 0xFFFFFFF0u, e.data_size = 0x20; }},
      {"data size 0xFFFFFFFF", [](ZvcIndexEntry& e, uint32_t) { e.data_size = 0xFFFFFFFFu; }},
      {"name offset beyond the file", [](ZvcIndexEntry& e, uint32_t n) { e.name_offset = n; }},
      {"name offset + length wraps", [](ZvcIndexEntry& e, uint32_t) { e.name_offset = 0xFFFFFFFFu, e.name_length = 2; }},
      {"name length 0", [](ZvcIndexEntry& e, uint32_t) { e.name_length = 0; }},
      {"name length beyond the file", [](ZvcIndexEntry& e, uint32_t n) { e.name_length = n; }},
  };
  for (const Case& c : cases) {
    ArchiveResetForTests();
    ZvcArchive a = BuildZvc({{"good1", "one"}, {"bad", "two"}, {"good2", "three"}});
    const uint32_t file_size = uint32_t(a.bytes.size());
    ZvcIndexEntry e = a.index[1];
    c.spoil(e, file_size);
    const size_t at = a.index_offset + 20;
    ZvcPutU32(a.bytes, at, e.name_offset);
    ZvcPutU32(a.bytes, at + 4, e.name_length);
    ZvcPutU32(a.bytes, at + 8, e.data_offset);
    ZvcPutU32(a.bytes, at + 12, e.data_size);
    Put("data01.zvc", a);
    EXPECT_EQ(Read("bad"), "<absent>") << c.what;
    EXPECT_EQ(Read("good1"), "one") << c.what;
    EXPECT_EQ(Read("good2"), "three") << c.what;
  }
}

// An archive tool may store names without their zero byte: the stated
// length then ends the name, and a game packed so finds its files.
TEST_F(ArchiveTest, NameWithoutZeroByteIsTakenAtItsLength) {
  const struct {
    const char* what;
    int length_change;  // against the name's length with its zero byte
    const char* found;
    const char* absent;
  } cases[] = {
      {"zero byte left out", -1, "start.zvs", "start.zv"},
      {"length cuts the name", -3, "start.z", "start.zvs"},
      {"zero byte inside the length", 0, "START.ZVS", "start.zvs\x01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveResetForTests();
    ZvcArchive a = BuildZvc({{"first", "one"}, {"start.zvs", "two"}, {"last", "three"}});
    ZvcPutU32(a.bytes, a.index_offset + 20 + 4, uint32_t(int(a.index[1].name_length) + c.length_change));
    // The zero byte after the name becomes a letter, so only the length can end it.
    if (c.length_change < 0) a.bytes[a.index[1].name_offset + a.index[1].name_length - 1] = 'x';
    Put("data01.zvc", a);
    EXPECT_EQ(Read(c.found), "two");
    EXPECT_EQ(Read(c.absent), "<absent>");
    EXPECT_EQ(Read("first"), "one");
    EXPECT_EQ(Read("last"), "three");
  }
  EXPECT_EQ(boxes.Count(), 0u);
}

// An index whose entries all name the same long name would hold that name
// once per entry, many times the archive: the archive is refused as if it
// were missing, and the search goes on to the next one.
TEST_F(ArchiveTest, AnIndexOfOverlappingNamesIsRefused) {
  const std::string long_name(3000, 'n');
  ZvcArchive a = BuildZvc({{long_name, "x"}});
  const uint32_t name_offset = a.index[0].name_offset, name_length = a.index[0].name_length;
  constexpr uint32_t kEntries = 2000;
  const uint32_t index_offset = uint32_t(a.bytes.size());
  for (uint32_t i = 0; i < kEntries; ++i) {
    const size_t at = a.bytes.size();
    a.bytes.resize(at + 20);
    ZvcPutU32(a.bytes, at, name_offset);
    ZvcPutU32(a.bytes, at + 4, name_length);
    ZvcPutU32(a.bytes, at + 8, 0);
    ZvcPutU32(a.bytes, at + 12, 1);
  }
  ZvcPutU32(a.bytes, 16, index_offset);
  ZvcPutU32(a.bytes, 20, kEntries * 20);
  Put("data05.zvc", a);
  Put("data01.zvc", BuildZvc({{"other", "found"}}));
  EXPECT_EQ(Read("other"), "found");
  EXPECT_EQ(Read(long_name.c_str()), "<absent>");
  EXPECT_EQ(theArchiveList[0]->path, "data05.zvc");
  EXPECT_EQ(theArchiveList[0]->count, 0);
}

TEST_F(ArchiveTest, HostileHeadersGiveEmptyArchives) {
  struct Case {
    const char* what;
    uint32_t index_offset, index_size;
    size_t truncate_to;  // 0: keep
  } cases[] = {
      {"index offset beyond the file", 0x7FFFFFF0u, 60, 0},
      {"index size beyond the file", 24, 0xFFFFFFF0u, 0},
      {"index offset + size wraps", 0xFFFFFFFFu, 40, 0},
      {"file shorter than the header", 24, 60, 20},
      {"index cut short", 0, 0, 50},
  };
  for (const Case& c : cases) {
    ArchiveResetForTests();
    ZvcArchive a = BuildZvc({{"m1", "one"}, {"m2", "two"}, {"m3", "three"}}, true);
    if (c.index_size) {
      ZvcPutU32(a.bytes, 16, c.index_offset);
      ZvcPutU32(a.bytes, 20, c.index_size);
    }
    if (c.truncate_to) a.bytes.resize(c.truncate_to);
    Put("data01.zvc", a);
    EXPECT_EQ(Read("m1"), "<absent>") << c.what;
    EXPECT_EQ(theArchiveList[2]->count, 0) << c.what;
  }
}

TEST_F(ArchiveTest, ShortReadFailsAndSearchGoesOn) {
  Put("data05.zvc", BuildZvc({{"m", "from 05 and long"}}));
  Put("data01.zvc", BuildZvc({{"m", "from 01"}}));
  EXPECT_EQ(Read("m"), "from 05 and long");
  // The archive shrinks after its index was read: its member no longer reads whole.
  ZvcArchive a = BuildZvc({{"m", "from 05 and long"}});
  a.bytes.resize(a.index[0].data_offset + 4);
  Put("data05.zvc", a);
  EXPECT_EQ(Read("m"), "from 01");
  std::vector<uint8_t> vec;
  ASSERT_TRUE(ArchiveReadFileToVector("m", vec));
  EXPECT_EQ(AsText(vec), "from 01");
  // An archive that disappears counts as holding nothing.
  std::filesystem::remove(dir.path() / "data01.zvc");
  EXPECT_EQ(Read("m"), "<absent>");
}

TEST_F(ArchiveTest, FirstLookupsFromManyThreads) {
  std::vector<ZvcMember> members;
  for (int i = 0; i < 300; ++i) members.push_back({"file" + std::to_string(i), std::to_string(i * 7)});
  Put("data03.zvc", BuildZvc(members));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < 300; i += 8) {
        std::vector<uint8_t> v;
        if (!ArchiveReadFileToVector(("FILE" + std::to_string(i)).c_str(), v) || AsText(v) != std::to_string(i * 7)) {
          ++wrong;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(theArchiveList[4]->count, 300);
}

TEST_F(ArchiveTest, ClearEmptiesAnArchive) {
  Put("data04.zvc", BuildZvc({{"a", "1"}}));
  EXPECT_EQ(Read("a"), "1");
  ArchiveClear(*theArchiveList[1]);
  EXPECT_EQ(theArchiveList[1]->count, 0);
  EXPECT_TRUE(theArchiveList[1]->entries.empty());
  EXPECT_EQ(Read("a"), "<absent>");  // the index is not read again
}

}  // namespace
