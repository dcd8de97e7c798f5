/*
 * Tests the file helpers: classFileReader, whole-file reads and writes that retry, the
 * access-error box, text helpers that know double-byte characters, folder, time and existence
 * checks, and a per-thread random generator. Relative names resolve inside a ScratchDir, and
 * BoxCapture answers message boxes from a queue, which decides whether a helper retries, gives up,
 * ignores or aborts. Throughout, file names match regardless of case, and a double-byte character
 * whose trail byte is 0x5C is never split at that byte as a separator.
 */
#include "base/file_access.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// A sparse file one byte above the limit of OpenLimited and of whole-file reads.
void MakeHugeFile(const ScratchDir& dir, const char* name) {
  dir.Write(name, "x");
  // 0x80000000 is 2^31 bytes; resize_file grows the one-byte file without writing the added bytes.
  fs::resize_file(dir.path() / name, 0x80000000ull);
}

TEST(FileReader, OpenReadSeekSize) {
  ScratchDir dir;
  dir.Write("Data.BIN", "0123456789");
  classFileReader r;
  // A closed reader reports size 0 and reads 0 bytes, and does not fail in any other way.
  EXPECT_EQ(r.GetSize(), 0);  // closed
  char buf[8] = {};
  EXPECT_EQ(r.Read(buf, 4), 0u);
  // The file was written as Data.BIN, so the open finds it regardless of case.
  ASSERT_TRUE(r.Open("data.bin", true));
  EXPECT_FALSE(r.Open("data.bin", false));  // already open: the open file stays
  EXPECT_TRUE(r.IsOpen());
  EXPECT_EQ(r.GetSize(), 10);
  // Seeking -3 from the end of a 10-byte file leaves the position at 7, so only "789" is left to
  // read.
  ASSERT_TRUE(r.Seek(-3, classFileReader::SeekOrigin::kEnd));
  EXPECT_EQ(r.Read(buf, 8), 3u);  // a short read gives its count
  EXPECT_EQ(std::string(buf, 3), "789");
  // 2 from the start, then 1 more from the current position, puts the reader at 3. ReadExact of 2
  // gives "34" and leaves it at 5, so 5 bytes remain.
  ASSERT_TRUE(r.Seek(2, classFileReader::SeekOrigin::kBegin));
  ASSERT_TRUE(r.Seek(1, classFileReader::SeekOrigin::kCurrent));
  EXPECT_TRUE(r.ReadExact(buf, 2));
  EXPECT_EQ(std::string(buf, 2), "34");
  EXPECT_FALSE(r.ReadExact(buf, 8));  // only 5 bytes left
  r.Close();
  EXPECT_FALSE(r.IsOpen());
}

// When the box flag is set, each failed open shows a box. Retry opens again and Cancel gives up,
// so two identical boxes come up; with the flag off, no box appears.
TEST(FileReader, BoxOnFailureRetryThenCancel) {
  ScratchDir dir;
  BoxCapture boxes({win::IDRETRY, win::IDCANCEL});
  classFileReader r;
  EXPECT_FALSE(r.Open("none.bin", true));
  ASSERT_EQ(boxes.Count(), 2u);
  for (const BoxRecord& b : boxes.Boxes()) {
    EXPECT_EQ(b.caption, "ReadFile Access Error");
    EXPECT_EQ(b.text,
              "filename:none.bin\nerrorcode:2\n\nerrorcomment:The system cannot find the file specified.\r\n\n");
    EXPECT_EQ(b.type, win::MB_RETRYCANCEL | win::MB_ICONEXCLAMATION);
  }
  boxes.Clear();
  EXPECT_FALSE(r.Open("none.bin", false));
  EXPECT_EQ(boxes.Count(), 0u);
}

// OpenLimited refuses a 2 GiB file, sets ERROR_OUTOFMEMORY as the last error and shows its code in
// decimal (14). A plain Open accepts the file and reports its full size as a 64-bit value.
TEST(FileReader, OpenLimitedRefusesFilesAbove2GiB) {
  ScratchDir dir;
  MakeHugeFile(dir, "big.bin");
  BoxCapture boxes({win::IDCANCEL});
  classFileReader r;
  EXPECT_FALSE(r.OpenLimited("big.bin", true));
  EXPECT_EQ(GetLastFileError(), win::ERROR_OUTOFMEMORY);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text,
            "filename:big.bin\nerrorcode:14\n\nerrorcomment:Not enough memory resources are available to complete "
            "this operation.\r\n\n");
  classFileReader unlimited;
  EXPECT_TRUE(unlimited.Open("big.bin", false));
  EXPECT_EQ(unlimited.GetSize(), 0x80000000ll);
}

// FileAccessErrorBox returns the button pressed and writes the code in lowercase hex with no
// prefix, so 0x3E9 appears as 3e9. With no comment, the system's text for the code is used, with
// its own \r\n and then one more \n; the decode case, with final_newline false, ends right at its
// given comment.
TEST(FileAccessErrorBox, TextsAndAnswers) {
  struct Case {
    uint32_t code, type;
    bool final_newline;
    std::optional<std::string_view> comment;
    int answer;
    const char* text;
  } cases[] = {
      {2, win::MB_ABORTRETRYIGNORE | win::MB_ICONEXCLAMATION, true, std::nullopt, win::IDRETRY,
       "filename:a\\b.dat\nerrorcode:2\n\nerrorcomment:The system cannot find the file specified.\r\n\n"},
      {0x3E9, win::MB_ABORTRETRYIGNORE | win::MB_ICONERROR, false,
       " graphic format decode error(data broken or file read error)", win::IDIGNORE,
       "filename:a\\b.dat\nerrorcode:3e9\n\nerrorcomment: graphic format decode error(data broken or file read "
       "error)"},
      {5, win::MB_RETRYCANCEL | win::MB_ICONEXCLAMATION, true, std::nullopt, win::IDCANCEL,
       "filename:a\\b.dat\nerrorcode:5\n\nerrorcomment:Access is denied.\r\n\n"},
  };
  for (const Case& c : cases) {
    BoxCapture boxes({c.answer});
    EXPECT_EQ(FileAccessErrorBox("a\\b.dat", c.code, c.type, c.final_newline, c.comment), c.answer);
    ASSERT_EQ(boxes.Count(), 1u);
    const BoxRecord b = boxes.Boxes()[0];
    EXPECT_EQ(b.caption, "File Access Error");
    EXPECT_EQ(b.text, c.text);
    EXPECT_EQ(b.type, c.type);
  }
}

TEST(FileAccessErrorBoxDeathTest, AbortEndsTheProcessWithCode3) {
  // Under the threadsafe style, the child process runs the test again, so the capture made inside
  // the statement is the one that answers Abort there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        BoxCapture boxes({win::IDABORT});
        FileAccessErrorBox("x", 2, win::MB_ABORTRETRYIGNORE | win::MB_ICONEXCLAMATION);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(RetryingFiles, ReadFailureRetriesThenAsks) {
  ScratchDir dir;
  // The virtual clock starts at 1000 ms, so the waits between tries can be measured exactly.
  VirtualClock clock(1000);
  MakeHugeFile(dir, "state.dat");
  std::vector<uint8_t> out = {1};
  {
    BoxCapture boxes({win::IDRETRY, win::IDIGNORE});
    // Each round makes 10 tries and then asks. Retry starts a second round and Ignore ends it,
    // returning false with out cleared from its old {1}.
    EXPECT_FALSE(ReadFileRetrying("state.dat", false, out));
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(boxes.Count(), 2u);  // 10 tries, box, 10 more tries, box
    EXPECT_EQ(boxes.Boxes()[1].caption, "File Access Error");
    // This box shows the code in hex as e, which is the 14 that OpenLimited shows in decimal.
    EXPECT_EQ(boxes.Boxes()[1].text,
              "filename:state.dat\nerrorcode:e\n\nerrorcomment:Not enough memory resources are available to "
              "complete this operation.\r\n\n");
    EXPECT_EQ(boxes.Boxes()[1].type, win::MB_ABORTRETRYIGNORE | win::MB_ICONEXCLAMATION);
    // 2 rounds of 10 tries have 9 gaps each, so 2 × 9 × 100 = 1800 ms pass.
    EXPECT_EQ(clock.Now() - 1000, 2u * 9u * 100u);  // 100 ms between tries
  }
  {
    BoxCapture boxes;
    EXPECT_FALSE(ReadFileRetrying("state.dat", true, out));  // silent: no retry, no box
    EXPECT_EQ(boxes.Count(), 0u);
  }
  dir.Write("good.dat", "abc");
  // GOOD.dat finds good.dat, and out is replaced with the file's bytes.
  EXPECT_TRUE(ReadFileRetrying("GOOD.dat", false, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "abc");
}

TEST(RetryingFiles, WriteFailureRetriesThenAsksAndKeepsOldFile) {
  ScratchDir dir;
  VirtualClock clock;
  const std::vector<uint8_t> bytes = {'n', 'e', 'w'};
  {
    BoxCapture boxes({win::IDCANCEL});
    // Writing into a folder that does not exist fails with code 2. The box offers only Retry and
    // Cancel, and Cancel ends with false.
    EXPECT_FALSE(WriteFileRetrying("nofolder\\state.dat", false, bytes));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "File Access Error");
    EXPECT_EQ(boxes.Boxes()[0].text,
              "filename:nofolder\\state.dat\nerrorcode:2\n\nerrorcomment:The system cannot find the file "
              "specified.\r\n\n");
    EXPECT_EQ(boxes.Boxes()[0].type, win::MB_RETRYCANCEL | win::MB_ICONEXCLAMATION);
  }
  {
    BoxCapture boxes;
    EXPECT_FALSE(WriteFileRetrying("nofolder\\state.dat", true, bytes));
    EXPECT_EQ(boxes.Count(), 0u);
  }
  dir.Write("state.dat", "old");
  // A name in a different case reaches the existing file, and its old bytes are fully replaced.
  EXPECT_TRUE(WriteFileRetrying("State.dat", false, bytes));
  EXPECT_EQ(dir.Read("state.dat"), "new");
}

TEST(TextUtilities, GetSeparatedField) {
  // 表 is 0x95 0x5C: its trail byte is a backslash.
  struct Case {
    const char* text;
    char separator;
    uint32_t n;
    uint32_t result;
    const char* field;
  } cases[] = {
      {"a.wav,bb.ogg,c", ',', 0, 6, "a.wav"},
      {"a.wav,bb.ogg,c", ',', 1, 7, "bb.ogg"},
      {"a.wav,bb.ogg,c", ',', 2, 2, "c"},
      {"a.wav,bb.ogg,c", ',', 3, 0, ""},
      {"a,,b", ',', 1, 1, ""},
      {"a,", ',', 1, 0, ""},
      {"", ',', 0, 0, ""},
      {"\x95\x5C\\x\\y", '\\', 0, 3, "\x95\x5C"},
      {"\x95\x5C\\x\\y", '\\', 1, 2, "x"},
      {"ab\x95", ',', 0, 4, "ab\x95"},  // a lead byte at the end stays one byte
  };
  for (const Case& c : cases) {
    // out starts as "junk" to show that it is overwritten even when the result is 0; a null out
    // only counts.
    std::string out = "junk";
    EXPECT_EQ(GetSeparatedField(c.text, &out, c.separator, c.n), c.result) << c.text << " " << c.n;
    EXPECT_EQ(out, c.field) << c.text << " " << c.n;
    EXPECT_EQ(GetSeparatedField(c.text, nullptr, c.separator, c.n), c.result);
  }
  EXPECT_EQ(GetSeparatedField(nullptr, nullptr, ',', 0), 0u);
}

TEST(TextUtilities, ReadTextLine) {
  // ReadTextLine copies one line and returns the point after its ending. "\r\n", a lone "\r" and
  // "\n\r" each count as one ending, but "\n\n" leaves an empty line. max_chars counts characters,
  // so a longer line splits, and the rest comes back as the next line.
  struct Case {
    const char* text;
    size_t max_chars;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\rc\n", 100, {"a", "b", "c"}},
      {"one\n\rtwo\n\nthree", 100, {"one", "two", "", "three"}},
      {"abcdef\ngh", 4, {"abcd", "ef", "gh"}},
      {"abcd\nef", 4, {"abcd", "ef"}},  // the line end right at the limit is stepped over
      {"\x82\xA0\x82\xA2x\n", 2, {"\x82\xA0\x82\xA2", "x"}},  // a double-byte character counts as one
      {"\x82\n", 10, {"\x82\n"}},                             // a lead byte takes the next byte whole
      {"z\x82", 10, {"z\x82"}},                               // a lead byte at the end stands alone
      {"ab", 0, {"a", "b"}},                                  // a maximum of 0 still moves on
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    const char* p = c.text;
    std::string line;
    // The cap of 10 lines ends the loop even if a call does not move p forward.
    while (*p != '\0' && got.size() < 10) {
      p = ReadTextLine(p, &line, c.max_chars);
      got.push_back(line);
    }
    EXPECT_EQ(got, c.lines) << c.text;
  }
  const char* end = "";
  std::string line = "junk";
  // At the end of the text, the same pointer comes back and line is emptied.
  EXPECT_EQ(ReadTextLine(end, &line, 5), end);
  EXPECT_EQ(line, "");
}

TEST(TextUtilities, FindCharDbcs) {
  const char* text = "\x95\x5C\\a";
  // The 0x5C trail byte at index 1 is skipped, so the backslash found is the one at index 2.
  EXPECT_EQ(FindCharDbcs(text, '\\'), text + 2);
  EXPECT_EQ(FindCharDbcs(text, 'a'), text + 3);
  EXPECT_EQ(FindCharDbcs(text, 'b'), nullptr);
  EXPECT_EQ(FindCharDbcs("", 'a'), nullptr);
  EXPECT_EQ(FindCharDbcs(nullptr, 'a'), nullptr);
}

TEST(FileUtilities, MakeDirectories) {
  ScratchDir dir;
  // Each missing level is created; a trailing backslash is accepted but not required.
  EXPECT_TRUE(MakeDirectories("one\\Two\\three\\"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "one/Two/three"));
  // Existing levels are found whatever their case, so ONE\two reuses one/Two.
  EXPECT_TRUE(MakeDirectories("ONE\\two\\four"));  // existing levels found in any case; no final separator
  EXPECT_TRUE(fs::is_directory(dir.path() / "one/Two/four"));
  const std::string absolute = (dir.path() / "abs").string() + "\\x\\y\\";
  EXPECT_TRUE(MakeDirectories(absolute));
  EXPECT_TRUE(fs::is_directory(dir.path() / "abs/x/y"));
  EXPECT_TRUE(MakeDirectories("\x95\x5C\\sub\\"));  // 表\sub: the trail byte does not split the name
  EXPECT_TRUE(fs::is_directory(dir.path() / "表/sub"));
  dir.Write("file", "x");
  // A file standing where a folder is needed makes the call fail, and so does an empty path.
  EXPECT_FALSE(MakeDirectories("file\\sub\\"));
  EXPECT_FALSE(MakeDirectories(""));
}

TEST(FileUtilities, FileTimesAndExistence) {
  ScratchDir dir;
  dir.Write("Save.dat", "x");
  LocalTime write{}, creation{};
  // Only the times asked for are filled; a null pointer skips that time.
  ASSERT_TRUE(GetFileLocalTimes("save.dat", &creation, nullptr, &write));
  LocalTime now;
  ASSERT_TRUE(GetLocalDateTime(now));
  EXPECT_EQ(write.year, now.year);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.weekday, 0);
  EXPECT_LE(now.weekday, 6);
  EXPECT_GE(creation.year, 2000);
  write.year = 99;
  // write.year is set to 99 first, so the 0 that follows shows that a failed call zeroes its
  // outputs.
  EXPECT_FALSE(GetFileLocalTimes("missing.dat", nullptr, nullptr, &write));
  EXPECT_EQ(write.year, 0);  // zeroed
  EXPECT_TRUE(FileExists("SAVE.DAT"));
  fs::create_directory(dir.path() / "folder");
  // FileExists is false for a folder. DirectoryExists accepts a trailing backslash and is false
  // for a file.
  EXPECT_FALSE(FileExists("folder"));
  EXPECT_TRUE(DirectoryExists("Folder\\"));
  EXPECT_FALSE(DirectoryExists("save.dat"));
}

TEST(Random, KnownSequenceAndPerThreadState) {
  // The values after seed 1 are pinned so that a change to the generator shows up here.
  RandomSeed(1);
  EXPECT_EQ(RandomNext(), 41);
  EXPECT_EQ(RandomNext(), 18467);
  EXPECT_EQ(RandomNext(), 6334);
  RandomSeed(12345);
  const int a = RandomNext(), b = RandomNext();
  RandomSeed(12345);
  EXPECT_EQ(RandomNext(), a);
  EXPECT_EQ(RandomNext(), b);
  int other_first = -1;
  std::thread([&] { other_first = RandomNext(); }).join();
  EXPECT_EQ(other_first, 41);  // a new thread starts as if seeded with 1
}

TEST(Random, RangeForEveryPairOfBounds) {
  RandomSeed(7);
  // When both bounds are equal, that value comes back; the reversed pairs shown return 3 and
  // INT_MIN.
  EXPECT_EQ(RandomRange(5, 5), 5);
  EXPECT_EQ(RandomRange(7, 3), 3);
  EXPECT_EQ(RandomRange(INT_MAX, INT_MIN), INT_MIN);
  struct Case {
    int32_t a, b;
  } cases[] = {{-1, 2}, {0, 1}, {0, 65535}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MIN + 1}, {INT_MAX - 2, INT_MAX},
               {-1000000000, 1000000000}};
  for (const Case& c : cases) {
    std::set<int32_t> seen;
    int64_t top = INT64_MIN;
    for (int i = 0; i < 2000; ++i) {
      const int32_t r = RandomRange(c.a, c.b);
      ASSERT_GE(r, c.a);
      ASSERT_LE(r, c.b);
      seen.insert(r);
      top = std::max<int64_t>(top, r);
    }
    // The span is worked out in 64 bits because INT_MIN..INT_MAX spans 2^32 values. For 0..65535,
    // the check needs a draw above 0 + 65536 × 3 / 4 = 49152.
    const int64_t span = int64_t(c.b) - c.a + 1;
    if (span <= 4) EXPECT_EQ(int64_t(seen.size()), span) << c.a << ".." << c.b;  // every value comes up
    else EXPECT_GT(top, c.a + span * 3 / 4) << c.a << ".." << c.b;             // the top quarter is reached
  }
}

}  // namespace
