/*
 * Tests a store of zero-filled byte blocks keyed by a name compared without letter case and by a
 * size, and the Already.dat file it saves and loads. The file has a 20-byte header (a 12-byte
 * magic, the entry count at 12, the directory offset at 16), then each entry's zero-ended name and
 * data, then a directory of 16-byte records holding name offset, name length, data size and data
 * offset. Tests save and load through a scratch folder, or serialize and parse in memory. They
 * spoil header or directory fields and check which entries still load, while BoxCapture records
 * and answers the error boxes a failed read or write shows. A script's marks come from the store
 * as a bit view, which the file still writes as one byte a mark.
 */
#include "base/already.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "byte_fields.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "scratch_dir.h"
#include "zvc_builder.h"

namespace fs = std::filesystem;

namespace {

// A refusal is reported as a test failure; callers use the pointer as returned.
uint8_t* Buffer(classAlreadyStore& store, const std::string& name, uint32_t size) {
  uint8_t* data = nullptr;
  EXPECT_TRUE(AlreadyStoreGetBuffer(store, name, size, &data));
  return data;
}

TEST(AlreadyStore, GetBufferByNameAndSize) {
  classAlreadyStore store;
  uint8_t* a = Buffer(store, "a.zvs", 4);
  ASSERT_NE(a, nullptr);
  // A new block starts zero-filled.
  EXPECT_EQ(std::vector<uint8_t>(a, a + 4), std::vector<uint8_t>(4, 0));
  a[2] = 1;
  EXPECT_EQ(Buffer(store, "A.ZVS", 4), a);      // letter case ignored
  EXPECT_NE(Buffer(store, "a.zvs", 5), a);      // another size: another entry
  for (int i = 0; i < 100; ++i) Buffer(store, "s" + std::to_string(i), 8);
  EXPECT_EQ(Buffer(store, "a.zvs", 4), a);      // blocks never move
  EXPECT_EQ(a[2], 1);
  // 102 entries: a.zvs at sizes 4 and 5, plus the 100 added names.
  EXPECT_EQ(store.entries.size(), 102u);
  AlreadyStoreClear(store);
  EXPECT_TRUE(store.entries.empty());
}

TEST(AlreadyStore, FileLayoutAndRoundTrip) {
  ScratchDir dir;
  classAlreadyStore store;
  uint8_t* a = Buffer(store, "a.zvs", 10);
  for (int i = 0; i < 10; ++i) a[i] = uint8_t(i + 1);
  // This zero-size block and the next block with an empty name are not written, so the file's
  // count below is 1.
  Buffer(store, "b.zvs", 0);
  Buffer(store, "", 3);
  ASSERT_TRUE(AlreadyStoreSave(store));
  const std::string f = dir.Read("Already.dat");
  // 52 bytes = a 20-byte header + 6 for "a.zvs" and its zero + 10 data bytes + one 16-byte
  // directory record.
  ASSERT_EQ(f.size(), 52u);
  EXPECT_EQ(f.substr(0, 12), std::string("ZVALREADY01\0", 12));
  EXPECT_EQ(U32(f, 12), 1u);   // count
  EXPECT_EQ(U32(f, 16), 36u);  // directory offset
  EXPECT_EQ(f.substr(20, 6), std::string("a.zvs\0", 6));
  EXPECT_EQ(f.substr(26, 10), "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A");
  EXPECT_EQ(U32(f, 36), 20u);  // name offset
  EXPECT_EQ(U32(f, 40), 6u);   // name length
  EXPECT_EQ(U32(f, 44), 10u);  // data size
  EXPECT_EQ(U32(f, 48), 26u);  // data offset

  classAlreadyStore loaded;
  ASSERT_TRUE(AlreadyStoreLoad(loaded));
  // The lookup ignores case, so the saved a.zvs comes back under A.ZVS.
  uint8_t* back = Buffer(loaded, "A.ZVS", 10);
  EXPECT_EQ(std::memcmp(back, a, 10), 0);
  // Only a.zvs at size 10 was in the file, so size 12 is a new, zeroed block.
  uint8_t* fresh = Buffer(loaded, "a.zvs", 12);
  EXPECT_EQ(std::vector<uint8_t>(fresh, fresh + 12), std::vector<uint8_t>(12, 0));
  EXPECT_TRUE(AlreadyStoreLoad(loaded));  // holds entries: true at once
}

// A script's marks are held as bits once the script takes them, and the
// file keeps holding one byte a mark: marks read from the file come back,
// set ones are written as 1, and the other entries stay as they were.
TEST(AlreadyStore, AScriptsMarksAreBitsInMemoryAndBytesInTheFile) {
  ScratchDir dir;
  {
    classAlreadyStore store;
    uint8_t* a = Buffer(store, "big.zvs", 130);
    // Marks 0 and 129 are the first and last; 63 and 64 are neighbours in the middle.
    for (int i : {0, 63, 64, 129}) a[i] = 1;
    uint8_t* choice = Buffer(store, ".SELECT:1", 5);
    // A byte other than 0 or 1 shows whether this entry is written back untouched.
    choice[4] = 7;
    ASSERT_TRUE(AlreadyStoreSave(store));
  }
  classAlreadyStore store;
  ASSERT_TRUE(AlreadyStoreLoad(store));
  const AlreadyMarks marks = AlreadyStoreGetMarks(store, "BIG.ZVS", 130);
  ASSERT_TRUE(marks);
  // Indexes -1 and 130 fall outside the 130 marks and read false.
  for (int i = -1; i <= 130; ++i) EXPECT_EQ(marks.Get(i), i == 0 || i == 63 || i == 64 || i == 129) << i;
  marks.Set(1);
  marks.Set(130);  // past the marks: nothing
  marks.Set(-1);
  const AlreadyMarks again = AlreadyStoreGetMarks(store, "big.zvs", 130);
  // A second request for the same name and size returns a view over the same storage.
  EXPECT_EQ(again.words, marks.words);  // the same marks, where they were
  EXPECT_TRUE(again.Get(1));
  uint8_t* bytes = nullptr;
  // Once the entry is held as bits, byte access to it is refused and the pointer stays null.
  EXPECT_FALSE(AlreadyStoreGetBuffer(store, "big.zvs", 130, &bytes));  // held as bits now
  EXPECT_EQ(bytes, nullptr);
  // A size of 0 gives an empty view that tests false.
  EXPECT_FALSE(AlreadyStoreGetMarks(store, "big.zvs", 0));
  const AlreadyMarks fresh = AlreadyStoreGetMarks(store, "new.zvs", 70);
  for (int i = 0; i < 70; ++i) EXPECT_FALSE(fresh.Get(i));
  fresh.Set(69);

  classAlreadyStore written;
  // Serializing and then parsing into a new store shows what the file would hold.
  ASSERT_TRUE(AlreadyStoreParse(written, AlreadyStoreSerialize(store)));
  std::vector<uint8_t> want(130, 0);
  // Mark 1, set after loading, joins the four read from the file.
  for (int i : {0, 1, 63, 64, 129}) want[size_t(i)] = 1;
  uint8_t* big = Buffer(written, "big.zvs", 130);
  EXPECT_EQ(std::vector<uint8_t>(big, big + 130), want);
  uint8_t* choice = Buffer(written, ".SELECT:1", 5);
  // .SELECT:1 was never taken as marks, so its bytes, the 7 included, pass through unchanged.
  EXPECT_EQ(std::vector<uint8_t>(choice, choice + 5), (std::vector<uint8_t>{0, 0, 0, 0, 7}));
  uint8_t* added = Buffer(written, "new.zvs", 70);
  EXPECT_EQ(added[69], 1);
  // A marks entry created fresh is also written as one byte a mark, with only mark 69 set.
  EXPECT_EQ(std::count(added, added + 70, 0), 69);
}

TEST(AlreadyStore, SaveDirectoryAndEmptyStore) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "Save");
  classAlreadyStore store;
  // The save directory is given with a backslash and in lower case; the file still lands in the
  // existing Save folder.
  store.save_directory = "save\\";
  dir.Write("Save/Already.dat", "untouched");
  EXPECT_TRUE(AlreadyStoreSave(store));  // empty: the file stays
  EXPECT_EQ(dir.Read("Save/Already.dat"), "untouched");
  Buffer(store, "x", 1)[0] = 7;
  EXPECT_TRUE(AlreadyStoreSave(store));
  // A 20-byte header + "x" and its zero + 1 data byte + one 16-byte record.
  EXPECT_EQ(dir.Read("Save/Already.dat").size(), 20u + 2 + 1 + 16);
  EXPECT_FALSE(dir.Exists("Already.dat"));
}

TEST(AlreadyStore, ForeignShortOrMissingFilesGiveAnEmptyStore) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"other magic", std::string("ZVALREADY02\0\0\0\0\0\0\0\0\0", 20)},
      {"shorter than 20 bytes", std::string("ZVALREADY01\0\0\0\0\0", 16)},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    BoxCapture boxes;
    dir.Write("Already.dat", c.bytes);
    classAlreadyStore store;
    // A foreign magic or a file too short for the header loads nothing and shows no box.
    EXPECT_FALSE(AlreadyStoreLoad(store)) << c.what;
    EXPECT_TRUE(store.entries.empty()) << c.what;
    Buffer(store, "n", 2)[1] = 1;
    EXPECT_TRUE(AlreadyStoreSave(store));  // the foreign file is replaced
    EXPECT_EQ(dir.Read("Already.dat").substr(0, 11), "ZVALREADY01") << c.what;
    EXPECT_EQ(boxes.Count(), 0u);
  }
  ScratchDir dir;
  BoxCapture boxes;
  classAlreadyStore store;
  // A missing file also loads nothing, without a box.
  EXPECT_FALSE(AlreadyStoreLoad(store));
  EXPECT_EQ(boxes.Count(), 0u);
}

// A good file with one entry "good" and one spoilt entry "bad".
TEST(AlreadyStore, HostileDirectoryEntriesAreSkipped) {
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>& f, size_t bad_dir);
  } cases[] = {
      {"data beyond the end", [](std::vector<uint8_t>& f, size_t d) { ZvcPutU32(f, d + 12, uint32_t(f.size())); }},
      {"data size beyond the end", [](std::vector<uint8_t>& f, size_t d) { ZvcPutU32(f, d + 8, 0xFFFFFFF0u); }},
      {"name beyond the end", [](std::vector<uint8_t>& f, size_t d) { ZvcPutU32(f, d, 0xFFFFFFFFu); }},
      {"name length beyond the end", [](std::vector<uint8_t>& f, size_t d) { ZvcPutU32(f, d + 4, 0x7FFFFFFFu); }},
      {"name offset 0", [](std::vector<uint8_t>& f, size_t d) { ZvcPutU32(f, d, 0); }},
      {"data size 0", [](std::vector<uint8_t>& f, size_t d) { ZvcPutU32(f, d + 8, 0); }},
      {"count beyond the directory", [](std::vector<uint8_t>& f, size_t) { ZvcPutU32(f, 12, 0xFFFFFFFFu); }},
      {"directory offset beyond the end", [](std::vector<uint8_t>& f, size_t) { ZvcPutU32(f, 16, 0xFFFFFFF8u); }},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    classAlreadyStore store;
    Buffer(store, "good", 3)[0] = 5;
    Buffer(store, "bad", 4)[0] = 6;
    std::vector<uint8_t> f = AlreadyStoreSerialize(store);
    // The file is small, so the low two bytes give the directory offset; the bad record follows
    // the good one, 16 bytes into the directory.
    const size_t dir_offset = f[16] | f[17] << 8;
    c.spoil(f, dir_offset + 16);
    classAlreadyStore loaded;
    // Parse succeeds in every case: spoilt records are dropped instead of failing the whole file.
    ASSERT_TRUE(AlreadyStoreParse(loaded, f)) << c.what;
    EXPECT_LE(loaded.entries.size(), 2u) << c.what;
    // A count past the directory spoils neither record, so both entries may stay.
    const bool count_only = std::string(c.what).find("count") != std::string::npos;  // both entries sound
    for (const AlreadyEntry& e : loaded.entries) {
      if (e.name == "bad" && !count_only) ADD_FAILURE() << c.what << ": bad entry kept";
    }
    // With the directory offset past the end, no record can be read, so good is not looked for.
    if (std::string(c.what).find("directory offset") == std::string::npos) {
      ASSERT_FALSE(loaded.entries.empty()) << c.what;
      EXPECT_EQ(loaded.entries.front().name, "good") << c.what;
      // good keeps its 3 bytes: the 5 set above and two zeros.
      EXPECT_EQ(loaded.entries.front().data, (std::vector<uint8_t>{5, 0, 0})) << c.what;
    }
  }
}

// A directory whose entries share bytes (the same long name and marks over
// and over) would make the store many times the file: the file is refused
// and the store stays empty. Names that differ only in case and size stay
// apart in a store of many entries.
TEST(AlreadyStore, OverlappingEntriesAreRefused) {
  struct Case {
    const char* what;
    uint32_t name_length, data_size;
  } cases[] = {
      {"one long name shared by every entry", 2000, 1},
      {"one block of marks shared by every entry", 2, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    constexpr uint32_t kEntries = 1000;
    // A 20-byte header, 2000 bytes of 'a' for names and data, and one more byte; the directory
    // starts right after, at 2021.
    std::vector<uint8_t> f(20 + 2000 + 1, 'a');
    std::memcpy(f.data(), "ZVALREADY01", 12);
    // The zero ends the shared name at name_length bytes, 2000 or 2.
    f[20 + c.name_length - 1] = 0;
    ZvcPutU32(f, 12, kEntries);
    ZvcPutU32(f, 16, uint32_t(f.size()));
    // All 1000 records point at offset 20 for both name and data, so they share the same bytes.
    for (uint32_t i = 0; i < kEntries; ++i) {
      const size_t d = f.size();
      f.resize(d + 16);
      ZvcPutU32(f, d, 20);
      ZvcPutU32(f, d + 4, c.name_length);
      ZvcPutU32(f, d + 8, c.data_size);
      ZvcPutU32(f, d + 12, 20);
    }
    classAlreadyStore loaded;
    // With the 2000-byte name, 1000 entries would need about 2 MB of names from a file of about
    // 18000 bytes, and the parse refuses it.
    EXPECT_FALSE(AlreadyStoreParse(loaded, f));
    EXPECT_TRUE(loaded.entries.empty());
  }
  classAlreadyStore store;
  // Sizes cycle through 1, 2 and 3, so s19999.zvs has size 1 + 19999 % 3 = 2.
  for (uint32_t i = 0; i < 20000; ++i) Buffer(store, "s" + std::to_string(i) + ".zvs", 1 + i % 3)[0] = 1;
  EXPECT_EQ(Buffer(store, "S19999.ZVS", 1 + 19999 % 3)[0], 1);
  EXPECT_EQ(Buffer(store, "S19999.ZVS", 4)[0], 0);  // another size: a new entry
  // The 20000 names plus the new size-4 entry.
  EXPECT_EQ(store.entries.size(), 20001u);
}

TEST(AlreadyStore, NameWithoutZeroIsCutAtItsLength) {
  classAlreadyStore store;
  Buffer(store, "abcdef", 2)[1] = 9;
  std::vector<uint8_t> f = AlreadyStoreSerialize(store);
  const size_t dir_offset = f[16];
  // The file is small enough for one byte to give the directory offset; the name length field lies
  // 4 bytes into the only record.
  ZvcPutU32(f, dir_offset + 4, 3);  // name length 3: "abc" with no zero byte
  classAlreadyStore loaded;
  ASSERT_TRUE(AlreadyStoreParse(loaded, f));
  ASSERT_EQ(loaded.entries.size(), 1u);
  EXPECT_EQ(loaded.entries.front().name, "abc");
  // The data is unaffected by the shorter name.
  EXPECT_EQ(loaded.entries.front().data, (std::vector<uint8_t>{0, 9}));
}

TEST(AlreadyStore, UnreadableFileAsksAndKeepsTheStoreEmpty) {
  ScratchDir dir;
  VirtualClock clock;
  dir.Write("Already.dat", "x");
  fs::resize_file(dir.path() / "Already.dat", 0x80000000ull);  // too large to read
  classAlreadyStore store;
  {
    // The box is answered Ignore, so the load gives up.
    BoxCapture boxes({win::IDIGNORE});
    EXPECT_FALSE(AlreadyStoreLoad(store));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "File Access Error");
    EXPECT_EQ(boxes.Boxes()[0].type, win::MB_ABORTRETRYIGNORE | win::MB_ICONEXCLAMATION);
    // The text gives the file name, an error code and the system's message for it.
    EXPECT_EQ(boxes.Boxes()[0].text,
              "filename:Already.dat\nerrorcode:e\n\nerrorcomment:Not enough memory resources are available to "
              "complete this operation.\r\n\n");
  }
  // silent suppresses the box; the load still fails and the store stays empty.
  store.silent = true;
  BoxCapture boxes;
  EXPECT_FALSE(AlreadyStoreLoad(store));
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_TRUE(store.entries.empty());
}

TEST(AlreadyStore, WriteFailureAsksRetryCancel) {
  ScratchDir dir;
  VirtualClock clock;
  classAlreadyStore store;
  // gone does not exist, so every write attempt fails.
  store.save_directory = "gone\\";
  Buffer(store, "a", 1);
  {
    // Retry makes one more attempt, whose failure shows the second box; Cancel then ends the save.
    BoxCapture boxes({win::IDRETRY, win::IDCANCEL});
    EXPECT_FALSE(AlreadyStoreSave(store));
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text,
              "filename:gone\\Already.dat\nerrorcode:2\n\nerrorcomment:The system cannot find the file "
              "specified.\r\n\n");
    EXPECT_EQ(boxes.Boxes()[1].type, win::MB_RETRYCANCEL | win::MB_ICONEXCLAMATION);
  }
  // With silent set, the failed save returns false without asking.
  store.silent = true;
  BoxCapture boxes;
  EXPECT_FALSE(AlreadyStoreSave(store));
  EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
