/*
 * A file reader with an optional size limit, the text of the file error boxes, retrying whole-file
 * reads and writes, Shift-JIS text walking and a per-thread random generator. classFileReader
 * wraps a HostFile: OpenLimited sets max_size before Open, and Open then refuses bigger files.
 * Open, ReadFileRetrying and WriteFileRetrying show a box on failure and repeat while the answer
 * is Retry. The text helpers step one character at a time, so a Shift-JIS trail byte is never
 * taken for a separator or a line break.
 */
#include "base/file_access.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/sjis.h"
#include "platform/win_codes.h"

namespace {

// The character length at p in a zero-terminated text: 2 for a lead byte
// followed by a byte that is not the terminator, else 1.
size_t CharLength(const char* p) {
  // A lead byte just before the terminator counts as one byte, so a walk never steps past the
  // zero.
  return SjisIsLeadByte(uint8_t(p[0])) && p[1] != '\0' ? 2 : 1;
}

// The code is printed with code_format, "%d" for the ReadFile box and "%x" for the File Access
// Error box; name "a.dat" and code 2 with "%d" give "filename:a.dat\nerrorcode:2\n\nerrorcomment:"
// followed by the comment.
std::string FileBoxText(std::string_view name, const char* code_format, uint32_t code,
                        std::string_view comment, bool final_newline) {
  char number[16];
  std::snprintf(number, sizeof number, code_format, code);
  std::string text = "filename:";
  text.append(name);
  text += "\nerrorcode:";
  text += number;
  text += "\n\nerrorcomment:";
  text.append(comment);
  if (final_newline) text += '\n';
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// classFileReader

bool classFileReader::Open(std::string_view name, bool show_box) {
  // A reader that is already open is not opened again.
  if (file_.IsOpen()) return false;
  for (;;) {
    // With a limit set, a file whose size is unknown or above max_size is closed and reported as
    // ERROR_OUTOFMEMORY, so the box shows that code.
    if (file_.Open(name, HostFile::Mode::kRead) && max_size != 0) {
      const int64_t size = file_.Size();
      if (size < 0 || uint64_t(size) > max_size) {
        file_.Close();
        SetLastFileError(win::ERROR_OUTOFMEMORY);
      }
    }
    // Without a box, one attempt decides; with one, the loop repeats until the file opens or the
    // answer is not Retry.
    if (file_.IsOpen() || !show_box) return file_.IsOpen();
    const uint32_t code = GetLastFileError();
    const std::string text = FileBoxText(name, "%d", code, SystemErrorText(code), true);
    if (ShowMessageBox("ReadFile Access Error", text, win::MB_RETRYCANCEL | win::MB_ICONEXCLAMATION) !=
        win::IDRETRY) {
      return false;
    }
  }
}

bool classFileReader::OpenLimited(std::string_view name, bool show_box) {
  // The limit stays on this reader for every later Open.
  max_size = kFileReaderLimitedSize;
  return Open(name, show_box);
}

uint32_t classFileReader::Read(void* buffer, uint32_t n) {
  if (!file_.IsOpen()) return 0;
  return uint32_t(file_.Read(buffer, n));
}

bool classFileReader::ReadExact(void* buffer, size_t n) {
  if (!file_.IsOpen()) return false;
  return file_.ReadExact(buffer, n);
}

bool classFileReader::Seek(int64_t offset, SeekOrigin origin) {
  // Any origin other than kBegin or kCurrent seeks from the end.
  const HostFile::Origin o = origin == SeekOrigin::kBegin     ? HostFile::Origin::kBegin
                             : origin == SeekOrigin::kCurrent ? HostFile::Origin::kCurrent
                                                              : HostFile::Origin::kEnd;
  return file_.Seek(offset, o);
}

int64_t classFileReader::GetSize() const {
  // A closed reader reports size 0, not a negative size.
  if (!file_.IsOpen()) return 0;
  return file_.Size();
}

// ---------------------------------------------------------------------------
// The "File Access Error" box

int FileAccessErrorBox(std::string_view file_name, uint32_t error_code, uint32_t type,
                       bool final_newline, std::optional<std::string_view> comment) {
  // When a comment is given, the system's text for the code is not looked up.
  const std::string system_text = comment ? std::string() : SystemErrorText(error_code);
  const std::string text =
      FileBoxText(file_name, "%x", error_code, comment ? *comment : std::string_view(system_text), final_newline);
  const int answer = ShowMessageBox("File Access Error", text, type);
  // Abort ends the process at once with code 3, without running destructors or exit handlers.
  if (answer == win::IDABORT) std::_Exit(3);
  return answer;
}

// ---------------------------------------------------------------------------
// Files kept between runs

namespace {
constexpr int kTriesPerRound = 10;
constexpr uint32_t kRetryDelayMs = 100;
}  // namespace

bool ReadFileRetrying(const std::string& name, bool silent, std::vector<uint8_t>& out) {
  for (;;) {
    // A round is ten tries 100 ms apart, about 900 ms of waiting before the box; a silent call
    // gives up after the first failure without sleeping.
    for (int attempt = 0; attempt < kTriesPerRound; ++attempt) {
      if (ReadWholeFile(name, out)) return true;
      if (silent) return false;
      if (attempt + 1 < kTriesPerRound) SleepMs(kRetryDelayMs);
    }
    // Retry starts a new round; Ignore leaves out empty; Abort never returns here.
    const int answer = FileAccessErrorBox(name, GetLastFileError(), win::MB_ABORTRETRYIGNORE | win::MB_ICONEXCLAMATION);
    if (answer != win::IDRETRY) {
      out.clear();
      return false;
    }
  }
}

bool WriteFileRetrying(const std::string& name, bool silent, std::span<const uint8_t> bytes) {
  for (;;) {
    for (int attempt = 0; attempt < kTriesPerRound; ++attempt) {
      if (WriteFileReplacing(name, bytes)) return true;
      if (silent) return false;
      if (attempt + 1 < kTriesPerRound) SleepMs(kRetryDelayMs);
    }
    // The error is taken before the box is shown, which may change the last file error, and it is
    // set again before returning.
    const uint32_t error = GetLastFileError();
    const int answer = FileAccessErrorBox(name, error, win::MB_RETRYCANCEL | win::MB_ICONEXCLAMATION);
    if (answer != win::IDRETRY) {
      SetLastFileError(error);  // the caller may report the cause again
      return false;
    }
  }
}

// ---------------------------------------------------------------------------
// Utilities

bool GetFileLocalTimes(std::string_view path, LocalTime* creation, LocalTime* last_access,
                       LocalTime* last_write) {
  // The outputs are zeroed first, so a failed call leaves zero times.
  if (creation) *creation = LocalTime{};
  if (last_access) *last_access = LocalTime{};
  if (last_write) *last_write = LocalTime{};
  LocalTime c, a, w;
  if (!GetFileTimes(path, &c, &a, &w)) return false;
  if (creation) *creation = c;
  if (last_access) *last_access = a;
  if (last_write) *last_write = w;
  return true;
}

bool MakeDirectories(std::string_view path) {
  if (path.empty()) return false;
  if (DirectoryExists(path) || CreateOneDirectory(path)) return true;
  // The first element that may need creating: after a drive prefix such as
  // "C:\", after a leading separator, else the first.
  size_t pos = 0;
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) {
    pos = 3;
  } else {
    while (pos < path.size() && (path[pos] == '\\' || path[pos] == '/')) ++pos;
  }
  while (pos < path.size()) {
    // Stepping by whole characters keeps a trail byte that has a separator's value from cutting
    // the path. For "a\b\c", "a\" and "a\b\" are made here and "a\b\c" below.
    const size_t len = SjisCharLength(path, pos);
    const char c = path[pos];
    pos += len;
    if (len == 1 && (c == '\\' || c == '/')) {
      const std::string_view prefix = path.substr(0, pos);
      if (!DirectoryExists(prefix) && !CreateOneDirectory(prefix)) return false;
    }
  }
  // A path without a final separator names one more level.
  return DirectoryExists(path) || CreateOneDirectory(path);
}

const char* FindCharDbcs(const char* text, char ch) {
  if (text == nullptr) return nullptr;
  for (const char* p = text; *p != '\0'; p += CharLength(p)) {
    // A ch that is itself a lead-byte value is never matched.
    if (*p == ch && !SjisIsLeadByte(uint8_t(*p))) return p;
  }
  return nullptr;
}

// Field n counts from 0; the result is its length + 1, or 0 when the text ends first. With ',' and
// "ab,cd", n = 1 gives "cd" and 3; "ab,,cd" with n = 1 gives 1 (an empty field); "ab," with n = 1
// gives 0.
uint32_t GetSeparatedField(const char* text, std::string* out, char separator, uint32_t n) {
  if (out) out->clear();
  if (text == nullptr) return 0;
  const char* p = text;
  for (uint32_t skipped = 0; skipped < n && *p != '\0';) {
    const size_t len = CharLength(p);
    if (len == 1 && *p == separator) ++skipped;
    p += len;
  }
  if (*p == '\0') return 0;
  const char* start = p;
  while (*p != '\0') {
    const size_t len = CharLength(p);
    if (len == 1 && *p == separator) break;
    p += len;
  }
  if (out) out->assign(start, size_t(p - start));
  return uint32_t(p - start) + 1;
}

// Copies at most max_chars characters and then takes one line break of CR LF, LF CR, CR or LF. A
// line longer than max_chars keeps its remainder for the next call, and no break is taken then.
const char* ReadTextLine(const char* text, std::string* out, size_t max_chars) {
  if (out) out->clear();
  if (text == nullptr) return nullptr;
  const char* p = text;
  if (max_chars == 0) max_chars = 1;  // every call moves on
  for (size_t count = 0; count < max_chars && *p != '\0' && *p != '\r' && *p != '\n'; ++count) {
    const size_t len = CharLength(p);
    if (out) out->append(p, len);
    p += len;
  }
  if (*p == '\r') {
    ++p;
    if (*p == '\n') ++p;
  } else if (*p == '\n') {
    ++p;
    if (*p == '\r') ++p;
  }
  return p;
}

bool GetLocalDateTime(LocalTime& out) {
  out = LocalTime{};
  return GetLocalNow(out);
}

// ---------------------------------------------------------------------------
// Random numbers: the classic linear congruential generator with 15-bit
// results, one state per thread.

namespace {
thread_local uint32_t random_state = 1;
}

void RandomSeed(uint32_t seed) { random_state = seed; }

int RandomNext() {
  // From state 1 the next state is 2745024, and bits 16 to 30 give 41.
  random_state = random_state * 214013u + 2531011u;
  return int((random_state >> 16) & 0x7FFF);
}

int32_t RandomRange(int32_t a, int32_t b) {
  // An empty or reversed range returns b.
  if (b <= a) return b;
  const int64_t range = int64_t(b) - int64_t(a) + 1;  // 2 .. 2^32
  if (range <= 0x8000) {
    // Two draws as one 31-bit value; the rejection limit stays far above the range.
    for (;;) {
      // r is at most 0x7FFF7FFF; for a = 1 and b = 6 a draw is kept when r < 0x7FFF7FFF - 6 and
      // gives 1 + r % 6.
      const int64_t r = (int64_t(RandomNext()) << 16) + RandomNext();
      if (r < 0x7FFF7FFF - range) return int32_t(a + r % range);
    }
  }
  // Wider ranges: three draws give 45 uniform bits; values at and above the
  // largest multiple of the range are drawn again (probability below 2^-13).
  const uint64_t span = uint64_t(1) << 45;
  // A range of 2^32 (INT32_MIN to INT32_MAX) divides 2^45, so limit equals span and no draw is
  // rejected.
  const uint64_t limit = span - span % uint64_t(range);
  for (;;) {
    // The three 15-bit draws fill bits 30-44, 15-29 and 0-14.
    const uint64_t r = uint64_t(RandomNext()) << 30 | uint64_t(RandomNext()) << 15 | uint64_t(RandomNext());
    if (r < limit) return int32_t(int64_t(a) + int64_t(r % uint64_t(range)));
  }
}
