// File access shared by every subsystem: the read-only file object used for
// whole-file reads, the two file error boxes, and small file, text, time and
// random-number utilities.
//
// FileExists(name) and DirectoryExists(name) come from platform/files.h
// (included here): they resolve game-file names ('\' separators, any ASCII
// letter case) and answer whether a file (not a folder) or a folder exists.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// Largest file OpenLimited accepts.
constexpr uint64_t kFileReaderLimitedSize = 0x7FFFFFFF;

// A file opened for reading. Closed when constructed and when destroyed.
class classFileReader {
 public:
  enum class SeekOrigin { kBegin, kCurrent, kEnd };

  classFileReader() = default;
  ~classFileReader() { Close(); }
  classFileReader(const classFileReader&) = delete;
  classFileReader& operator=(const classFileReader&) = delete;

  // Opens a game-file name for reading. Fails when a file is already open
  // (that file stays open). A file larger than the maximum size (when one is
  // set) fails with ERROR_OUTOFMEMORY. With show_box, each failure shows the
  // "ReadFile Access Error" box (Retry tries again, Cancel answers false).
  bool Open(std::string_view name, bool show_box);
  // Open with the maximum size set to kFileReaderLimitedSize.
  bool OpenLimited(std::string_view name, bool show_box);
  // One read of at most n bytes; answers the count (0 when closed).
  uint32_t Read(void* buffer, uint32_t n);
  // Reads exactly n bytes; false on a short read or when closed.
  bool ReadExact(void* buffer, size_t n);
  bool Seek(int64_t offset, SeekOrigin origin);
  // 0 when closed, -1 when the size cannot be read.
  int64_t GetSize() const;
  bool IsOpen() const { return file_.IsOpen(); }
  void Close() { file_.Close(); }

  uint64_t max_size = 0;  // 0: no limit

 private:
  HostFile file_;
};

// The "File Access Error" box of every reader or writer that must have its
// file: caption "File Access Error", text "filename:%s\nerrorcode:%x\n\n
// errorcomment:%s\n" (without the last "\n" when final_newline is false)
// with the name, the code in hexadecimal and the comment (by default the
// system's message text for the code). type holds the buttons and the icon:
// MB_ABORTRETRYIGNORE for a read, MB_RETRYCANCEL for a write.
// Answers IDRETRY, IDIGNORE or IDCANCEL; Abort ends the process at once with
// exit code 3 and does not return.
int FileAccessErrorBox(std::string_view file_name, uint32_t error_code, uint32_t type,
                       bool final_newline = true,
                       std::optional<std::string_view> comment = std::nullopt);

// Local times of a file's creation, last access and last write; every
// non-null output is zeroed first. False when the times cannot be read.
bool GetFileLocalTimes(std::string_view path, LocalTime* creation, LocalTime* last_access,
                       LocalTime* last_write);

// Creates a folder with every missing folder above it ('\' or '/'
// separators, scanned double-byte-aware). True when the folder exists at the end.
bool MakeDirectories(std::string_view path);

// The first single-byte character ch in a zero-terminated text, stepping
// over double-byte characters whole; null for a null or empty text or when
// not found.
const char* FindCharDbcs(const char* text, char ch);

// Field n (from 0) of a zero-terminated text whose fields are separated by
// the single-byte separator (scanned double-byte-aware). Stores the field in
// out (when not null) and answers its length + 1; 0 when the text is null or
// the field starts at the end of the text.
uint32_t GetSeparatedField(const char* text, std::string* out, char separator, uint32_t n);

// Copies the line at text into out (up to CR, LF, the end of the text or
// max_chars characters, a double-byte character counting as one) and answers
// where the next line starts: CR LF, LF CR, CR or LF count as one line end.
// A line longer than max_chars goes on as the next line. A max_chars of 0
// counts as 1, so that a reading loop always moves on.
const char* ReadTextLine(const char* text, std::string* out, size_t max_chars);

// The current local date and time (month 1-12, weekday 0 = Sunday).
bool GetLocalDateTime(LocalTime& out);

// The engine's own 15-bit random generator, the same on every system. Like
// the C runtime's, each thread has its own, which starts as if seeded with 1.
void RandomSeed(uint32_t seed);
// 0 to 32767.
int RandomNext();
// A value from a to b inclusive; b when b <= a. Defined for every pair.
int32_t RandomRange(int32_t a, int32_t b);

// Reading and writing the files that keep the game's state between runs
// (System.dat, Already.dat). A read that fails is tried 10 times, 100 ms
// apart, then the "File Access Error" box with Abort, Retry and Ignore is
// shown (Abort ends the process, Retry starts 10 more tries, Ignore answers
// false). A write replaces the file only once the new contents are complete
// (temporary file renamed over the old one) and on failure is tried the same
// way with Retry and Cancel. With silent, the first failure answers false.
bool ReadFileRetrying(const std::string& name, bool silent, std::vector<uint8_t>& out);
bool WriteFileRetrying(const std::string& name, bool silent, std::span<const uint8_t> bytes);
