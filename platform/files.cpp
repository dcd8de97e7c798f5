#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/sjis.h"
#include "platform/win_codes.h"

namespace {

thread_local uint32_t t_last_error = 0;

uint32_t ErrorFromErrno(int e) {
  switch (e) {
    case 0: return win::ERROR_SUCCESS;
    case ENOENT: return win::ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return win::ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return win::ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return win::ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return win::ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return win::ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY: return win::ERROR_SHARING_VIOLATION;
    case EEXIST: return win::ERROR_ALREADY_EXISTS;
    case EINVAL: return win::ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return win::ERROR_DISK_FULL;
    case ENAMETOOLONG: return win::ERROR_FILENAME_EXCED_RANGE;
    case EFBIG: return win::ERROR_FILE_TOO_LARGE;
    case EBADF: return win::ERROR_INVALID_HANDLE;
    case ELOOP: return win::ERROR_CANT_RESOLVE_FILENAME;
    default: return win::ERROR_INVALID_FUNCTION;
  }
}

void SetErrorFromErrno() { t_last_error = ErrorFromErrno(errno); }

bool IsAsciiLetterFoldEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool HasHighBytes(std::string_view s) {
  for (char c : s)
    if (static_cast<uint8_t>(c) >= 0x80) return true;
  return false;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const std::string& element) {
  if (dir.empty()) return element;
  if (dir == "/") return "/" + element;
  return dir + "/" + element;
}

// Splits a game-file name into its elements: '\' and '/' separate them,
// except where a '\' is the trail byte of a double-byte character.
std::vector<std::string> SplitName(std::string_view name, bool& absolute) {
  std::vector<std::string> parts;
  std::string cur;
  absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
  size_t i = 0;
  while (i < name.size()) {
    size_t len = SjisCharLength(name, i);
    if (len == 1 && (name[i] == '\\' || name[i] == '/')) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.append(name.substr(i, len));
    }
    i += len;
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Finds one element in a folder: the raw bytes, their UTF-8 form, then any
// entry equal to either without regard to ASCII case.
std::optional<std::string> FindElement(const std::string& dir, const std::string& element) {
  if (element == "." || element == "..") return element;
  std::string utf8 = HasHighBytes(element) ? SjisToUtf8(element) : element;
  if (Exists(Join(dir, element))) return element;
  if (utf8 != element && Exists(Join(dir, utf8))) return utf8;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view entry(e->d_name);
    if (SjisEqualNoCase(entry, element) || IsAsciiLetterFoldEqual(entry, utf8)) {
      found = std::string(entry);
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Resolves the elements that exist; `rest` receives the index of the first
// element that does not.
std::string Resolve(std::string_view name, size_t& rest, std::vector<std::string>& parts) {
  bool absolute = false;
  parts = SplitName(name, absolute);
  std::string path = absolute ? "/" : "";
  rest = 0;
  for (; rest < parts.size(); ++rest) {
    std::optional<std::string> e = FindElement(path, parts[rest]);
    if (!e) break;
    path = Join(path, *e);
  }
  return path;
}

bool IsWildcard(char c) { return c == '*' || c == '?'; }

bool HasWildcard(std::string_view text) {
  for (size_t i = 0; i < text.size(); i += SjisCharLength(text, i))
    if (IsWildcard(text[i])) return true;
  return false;
}

// '*' and '?' over Shift-JIS characters; on a mismatch the last '*' takes
// one character more.
bool WildcardMatchPlain(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star_p = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star_p = ++p;
      star_n = n;
      continue;
    }
    const size_t pl = SjisCharLength(pattern, p), nl = SjisCharLength(name, n);
    if (p < pattern.size() && (pattern[p] == '?' || SjisEqualNoCase(pattern.substr(p, pl), name.substr(n, nl)))) {
      p += pl;
      n += nl;
      continue;
    }
    if (star_p == std::string_view::npos) return false;
    star_n += SjisCharLength(name, star_n);
    n = star_n;
    p = star_p;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Whether a folder holds a file (not a folder) whose name, in its raw bytes
// or converted to Shift-JIS, matches the pattern.
bool FolderHasMatchingFile(const std::string& dir, std::string_view pattern) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool found = false;
  while (struct dirent* e = ::readdir(d)) {
    const std::string entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (!WildcardMatch(pattern, entry) && !(HasHighBytes(entry) && WildcardMatch(pattern, Utf8ToSjis(entry))))
      continue;
    struct stat st;
    if (::stat(Join(dir, entry).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// FileExists for a name whose last element holds wildcards; wildcards in a
// folder element match nothing.
bool MatchingFileExists(std::string_view name) {
  bool absolute = false;
  std::vector<std::string> parts = SplitName(name, absolute);
  if (parts.empty()) return false;
  std::string dir = absolute ? "/" : "";
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (HasWildcard(parts[i])) return false;
    std::optional<std::string> e = FindElement(dir, parts[i]);
    if (!e) return false;
    dir = Join(dir, *e);
  }
  return FolderHasMatchingFile(dir, parts.back());
}

void FillLocal(time_t t, long nsec, LocalTime& out) {
  struct tm tmv;
  if (!::localtime_r(&t, &tmv)) return;
  out.year = tmv.tm_year + 1900;
  out.month = tmv.tm_mon + 1;
  out.day = tmv.tm_mday;
  out.hour = tmv.tm_hour;
  out.minute = tmv.tm_min;
  out.second = tmv.tm_sec;
  out.millisecond = static_cast<int>(nsec / 1000000);
  out.weekday = tmv.tm_wday;
}

}  // namespace

uint32_t GetLastFileError() { return t_last_error; }
void SetLastFileError(uint32_t code) { t_last_error = code; }

std::string SystemErrorText(uint32_t code) {
  switch (code) {
    case win::ERROR_SUCCESS: return "The operation completed successfully.\r\n";
    case win::ERROR_INVALID_FUNCTION: return "Incorrect function.\r\n";
    case win::ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.\r\n";
    case win::ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.\r\n";
    case win::ERROR_TOO_MANY_OPEN_FILES: return "The system cannot open the file.\r\n";
    case win::ERROR_ACCESS_DENIED: return "Access is denied.\r\n";
    case win::ERROR_INVALID_HANDLE: return "The handle is invalid.\r\n";
    case win::ERROR_NOT_ENOUGH_MEMORY: return "Not enough memory resources are available to process this command.\r\n";
    case win::ERROR_OUTOFMEMORY: return "Not enough memory resources are available to complete this operation.\r\n";
    case win::ERROR_WRITE_PROTECT: return "The media is write protected.\r\n";
    case win::ERROR_SHARING_VIOLATION: return "The process cannot access the file because it is being used by another process.\r\n";
    case win::ERROR_HANDLE_EOF: return "Reached the end of the file.\r\n";
    case win::ERROR_FILE_EXISTS: return "The file exists.\r\n";
    case win::ERROR_INVALID_PARAMETER: return "The parameter is incorrect.\r\n";
    case win::ERROR_DISK_FULL: return "There is not enough space on the disk.\r\n";
    case win::ERROR_INVALID_NAME: return "The filename, directory name, or volume label syntax is incorrect.\r\n";
    case win::ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.\r\n";
    case win::ERROR_FILENAME_EXCED_RANGE: return "The filename or extension is too long.\r\n";
    case win::ERROR_FILE_TOO_LARGE: return "The file size exceeds the limit allowed and cannot be saved.\r\n";
    case win::ERROR_FILE_CORRUPT: return "The file or directory is corrupted and unreadable.\r\n";
    case win::ERROR_BAD_FILE_TYPE: return "The file is a pipe, a device or a socket, not a file that can be read.\r\n";
    case win::ERROR_PIPE_NOT_CONNECTED: return "No process is on the other end of the pipe.\r\n";
    case win::ERROR_CANT_RESOLVE_FILENAME:
      return "The name of the file cannot be resolved: its symbolic links form a loop.\r\n";
  }
  return "Unknown error.\r\n";
}

std::optional<std::string> FindLooseFile(std::string_view name) {
  if (name.empty()) return std::nullopt;
  size_t rest = 0;
  std::vector<std::string> parts;
  std::string path = Resolve(name, rest, parts);
  if (rest != parts.size() || path.empty()) return std::nullopt;
  return path;
}

std::string HostPathFor(std::string_view name) {
  size_t rest = 0;
  std::vector<std::string> parts;
  std::string path = Resolve(name, rest, parts);
  for (size_t i = rest; i < parts.size(); ++i) path = Join(path, HasHighBytes(parts[i]) ? SjisToUtf8(parts[i]) : parts[i]);
  return path.empty() ? std::string(".") : path;
}

HostFile::~HostFile() { Close(); }

HostFile::HostFile(HostFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool HostFile::Open(std::string_view name, Mode mode) {
  if (mode == Mode::kRead || mode == Mode::kReadWrite) {
    std::optional<std::string> path = FindLooseFile(name);
    if (!path) {
      size_t rest = 0;
      std::vector<std::string> parts;
      Resolve(name, rest, parts);
      t_last_error = rest + 1 < parts.size() ? win::ERROR_PATH_NOT_FOUND : win::ERROR_FILE_NOT_FOUND;
      return false;
    }
    return OpenHostPath(*path, mode);
  }
  return OpenHostPath(HostPathFor(name), mode);
}

bool HostFile::OpenHostPath(const std::string& path, Mode mode) {
  Close();
  // Never waits in the open: a FIFO waits there for its other end, which
  // may never come.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case Mode::kRead: flags |= O_RDONLY; break;
    case Mode::kWriteNew: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::kReadWrite: flags |= O_RDWR; break;
    case Mode::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
  }
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ < 0) {
    if (errno == ENXIO) t_last_error = win::ERROR_PIPE_NOT_CONNECTED;  // a FIFO nobody reads
    else SetErrorFromErrno();
    return false;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    SetErrorFromErrno();
    Close();
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    Close();
    t_last_error = win::ERROR_ACCESS_DENIED;
    return false;
  }
  // What is read is a file: a FIFO, a device or a socket could hold the
  // reader forever, and none of them is a file the game or the player keeps.
  const bool reads = mode == Mode::kRead || mode == Mode::kReadWrite;
  if (reads && !S_ISREG(st.st_mode)) {
    Close();
    t_last_error = win::ERROR_BAD_FILE_TYPE;
    return false;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);  // a writer's reader sets the pace
  t_last_error = 0;
  return true;
}

void HostFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

size_t HostFile::Read(void* buffer, size_t n) {
  if (fd_ < 0) return 0;
  ssize_t r;
  do {
    r = ::read(fd_, buffer, n);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    SetErrorFromErrno();
    return 0;
  }
  return static_cast<size_t>(r);
}

size_t HostFile::Write(const void* buffer, size_t n) {
  if (fd_ < 0) return 0;
  ssize_t r;
  do {
    r = ::write(fd_, buffer, n);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    SetErrorFromErrno();
    return 0;
  }
  return static_cast<size_t>(r);
}

bool HostFile::ReadExact(void* buffer, size_t n) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    size_t r = Read(p, n);
    if (r == 0) {
      if (t_last_error == 0) t_last_error = win::ERROR_HANDLE_EOF;
      return false;
    }
    p += r;
    n -= r;
  }
  return true;
}

bool HostFile::WriteAll(const void* buffer, size_t n) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (n > 0) {
    size_t w = Write(p, n);
    if (w == 0) {
      if (t_last_error == 0) t_last_error = win::ERROR_DISK_FULL;
      return false;
    }
    p += w;
    n -= w;
  }
  return true;
}

bool HostFile::Seek(int64_t offset, Origin origin) {
  if (fd_ < 0) {
    t_last_error = win::ERROR_INVALID_HANDLE;
    return false;
  }
  int whence = origin == Origin::kBegin ? SEEK_SET : origin == Origin::kCurrent ? SEEK_CUR : SEEK_END;
  if (::lseek(fd_, static_cast<off_t>(offset), whence) < 0) {
    SetErrorFromErrno();
    return false;
  }
  return true;
}

int64_t HostFile::Tell() const {
  if (fd_ < 0) return -1;
  return static_cast<int64_t>(::lseek(fd_, 0, SEEK_CUR));
}

int64_t HostFile::Size() const {
  if (fd_ < 0) return -1;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool HostFile::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool ReadWholeFile(std::string_view name, std::vector<uint8_t>& out) {
  HostFile f;
  if (!f.Open(name, HostFile::Mode::kRead)) return false;
  int64_t size = f.Size();
  if (size < 0) {
    SetErrorFromErrno();
    return false;
  }
  if (static_cast<uint64_t>(size) > 0x7FFFFFFFu) {
    t_last_error = win::ERROR_OUTOFMEMORY;
    return false;
  }
  out.assign(static_cast<size_t>(size), 0);
  if (!out.empty() && !f.ReadExact(out.data(), out.size())) {
    out.clear();
    return false;
  }
  return true;
}

// How many letters and digits after kReplacingTemporaryMark make a
// temporary file's name unique.
constexpr size_t kReplacingUniqueChars = 6;

namespace {

// How many symbolic links a write follows before it gives up, as the
// system's own lookup does.
constexpr int kMaxLinkHops = 40;

// Turns a path into the end of its chain of symbolic links (a relative
// target counts from the link's folder), so that a file kept elsewhere
// through a link is written where it lies and the link stays. The end need
// not exist. False, with the last error set, on a loop or an unreadable link.
bool FollowLinks(std::string& path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::vector<char> target(PATH_MAX);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || size_t(n) >= target.size()) {
      if (n < 0) SetErrorFromErrno();
      else t_last_error = win::ERROR_FILENAME_EXCED_RANGE;
      return false;
    }
    std::string next(target.data(), size_t(n));
    const size_t slash = path.rfind('/');
    if (!next.empty() && next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = std::move(next);
  }
  errno = ELOOP;
  SetErrorFromErrno();
  return false;
}

// Holds back, for the calling thread, the signal a write into a FIFO whose
// reader has gone raises with its EPIPE, so that it cannot end the game; a
// signal raised meanwhile is taken out before the old mask comes back.
class PipeSignalHold {
 public:
  PipeSignalHold() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~PipeSignalHold() {
    const struct timespec now {};
    if (!was_pending_)
      while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
      }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeSignalHold(const PipeSignalHold&) = delete;
  PipeSignalHold& operator=(const PipeSignalHold&) = delete;

 private:
  sigset_t pipe_, old_;
  bool was_pending_ = false;
};

// Writes all bytes to a descriptor; false, with the last error set, on a
// short write.
bool WriteAllTo(int fd, std::span<const uint8_t> data) {
  for (size_t done = 0; done < data.size();) {
    const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w < 0) SetErrorFromErrno();
      else t_last_error = win::ERROR_DISK_FULL;
      return false;
    }
    done += size_t(w);
  }
  return true;
}

// Writes into a node that is not a regular file (a FIFO, a device) in place:
// a file renamed over it would cut it off from whoever reads it. A FIFO that
// nobody reads is refused (ERROR_PIPE_NOT_CONNECTED) rather than waited on,
// since its reader may never come.
bool WriteInPlace(const std::string& path, const struct stat& node, std::span<const uint8_t> data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENXIO && S_ISFIFO(node.st_mode)) t_last_error = win::ERROR_PIPE_NOT_CONNECTED;
    else SetErrorFromErrno();
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // the reader sets the pace
  PipeSignalHold hold;
  const bool ok = WriteAllTo(fd, data);
  ::close(fd);
  if (ok) t_last_error = 0;
  return ok;
}

// Letters and digits for the unique part of a temporary file's name.
void FillUnique(char* out, size_t n) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint32_t> counter{0};
  uint8_t random[kReplacingUniqueChars] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
    // Without the system's randomness the time, the process and a count
    // still differ between every two attempts.
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t x = uint64_t(ts.tv_nsec) ^ (uint64_t(::getpid()) << 20) ^ (uint64_t(counter.fetch_add(1)) << 40);
    for (uint8_t& r : random) {
      r = uint8_t(x);
      x = x * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  for (size_t i = 0; i < n; ++i) out[i] = kAlphabet[random[i % sizeof random] % (sizeof kAlphabet - 1)];
}

// How many names a new temporary file tries before it gives up.
constexpr int kTemporaryNameTries = 100;

// Creates the temporary file of a write to `path`, beside it; its mode
// follows the umask (and the folder's default permissions), as a new file's
// does. The descriptor, or -1 with the last error set.
int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    temporary = path;
    temporary += kReplacingTemporaryMark;
    temporary.append(kReplacingUniqueChars, 'X');
    FillUnique(temporary.data() + temporary.size() - kReplacingUniqueChars, kReplacingUniqueChars);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  SetErrorFromErrno();
  return -1;
}

// Flushes a folder's entries, so that a rename in it lasts through a power
// cut. Some file systems cannot flush a folder; the rename stands anyway.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // ignored on purpose: see above
  ::close(fd);
}

// Replaces a regular file (or makes a new one) through a temporary file in
// its folder, renamed over it once the bytes are on the disk. The new file
// keeps the replaced file's permissions, and its group where the system
// lets this user give it.
bool ReplaceRegularFile(const std::string& path, std::span<const uint8_t> data) {
  std::string temporary;
  const int fd = CreateTemporaryBeside(path, temporary);
  if (fd < 0) return false;
  struct stat old_file;
  if (::stat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    // The group first: a change of group may clear permission bits.
    if (::fchown(fd, uid_t(-1), old_file.st_gid) != 0) {
      // Not a group of this user: the new file keeps the user's group.
    }
    ::fchmod(fd, old_file.st_mode & 0777);
  }
  // The new bytes must be on the disk before the rename takes the old
  // copy's place, or a power cut could leave neither.
  bool ok = WriteAllTo(fd, data);
  if (ok && ::fsync(fd) != 0) {
    SetErrorFromErrno();
    ok = false;
  }
  const uint32_t error = t_last_error;
  ::close(fd);
  if (!ok) {
    ::unlink(temporary.c_str());
    t_last_error = error ? error : win::ERROR_DISK_FULL;
    return false;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    SetErrorFromErrno();
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolderOf(path);
  t_last_error = 0;
  return true;
}

}  // namespace

bool WriteFileReplacing(std::string_view name, std::span<const uint8_t> data) {
  std::string path = HostPathFor(name);
  if (!FollowLinks(path)) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return WriteInPlace(path, st, data);
  return ReplaceRegularFile(path, data);
}

bool AppendToFile(std::string_view name, std::string_view bytes) {
  HostFile f;
  if (!f.Open(name, HostFile::Mode::kAppend)) return false;
  return f.WriteAll(bytes.data(), bytes.size());
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  constexpr std::string_view kAnyExtension = ".*";
  if (WildcardMatchPlain(pattern, name)) return true;
  // "name.*" also matches "name", which has no extension at all.
  return pattern.size() >= kAnyExtension.size() && pattern.substr(pattern.size() - kAnyExtension.size()) == kAnyExtension &&
         WildcardMatchPlain(pattern.substr(0, pattern.size() - kAnyExtension.size()), name);
}

bool FileExists(std::string_view name) {
  if (HasWildcard(name)) return MatchingFileExists(name);
  std::optional<std::string> p = FindLooseFile(name);
  if (!p) return false;
  struct stat st;
  return ::stat(p->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(std::string_view name) {
  std::optional<std::string> p = FindLooseFile(name);
  if (!p) return false;
  struct stat st;
  return ::stat(p->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateOneDirectory(std::string_view name) {
  if (::mkdir(HostPathFor(name).c_str(), 0755) != 0) {
    SetErrorFromErrno();
    return false;
  }
  return true;
}

bool RemoveFile(std::string_view name) {
  std::optional<std::string> p = FindLooseFile(name);
  if (!p) {
    t_last_error = win::ERROR_FILE_NOT_FOUND;
    return false;
  }
  if (::unlink(p->c_str()) != 0) {
    SetErrorFromErrno();
    return false;
  }
  return true;
}

bool RenameFile(std::string_view from, std::string_view to) {
  std::optional<std::string> src = FindLooseFile(from);
  if (!src) {
    t_last_error = win::ERROR_FILE_NOT_FOUND;
    return false;
  }
  if (::rename(src->c_str(), HostPathFor(to).c_str()) != 0) {
    SetErrorFromErrno();
    return false;
  }
  return true;
}

bool CopyFileReplacing(std::string_view from, std::string_view to) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(from, bytes)) return false;
  return WriteFileReplacing(to, bytes);
}

bool KeepFileAs(std::string_view from, std::string_view to) {
  std::optional<std::string> source = FindLooseFile(from);
  if (!source) {
    t_last_error = win::ERROR_FILE_NOT_FOUND;
    return false;
  }
  if (!FollowLinks(*source)) return false;
  struct stat st;
  if (::stat(source->c_str(), &st) != 0) {
    SetErrorFromErrno();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    t_last_error = win::ERROR_BAD_FILE_TYPE;
    return false;
  }
  const std::string target = HostPathFor(to);
  // A name that is already a link to this very file stays one.
  struct stat old;
  if (::lstat(target.c_str(), &old) == 0 && old.st_dev == st.st_dev && old.st_ino == st.st_ino) return true;
  if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
    SetErrorFromErrno();
    return false;
  }
  if (::link(source->c_str(), target.c_str()) == 0) {
    t_last_error = 0;
    return true;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EXDEV && errno != EMLINK) {
    SetErrorFromErrno();
    return false;
  }
  return CopyFileReplacing(*source, to);  // a file system without such links
}

bool GetFileTimes(std::string_view name, LocalTime* creation, LocalTime* access, LocalTime* write) {
  if (creation) *creation = {};
  if (access) *access = {};
  if (write) *write = {};
  std::optional<std::string> p = FindLooseFile(name);
  if (!p) {
    t_last_error = win::ERROR_FILE_NOT_FOUND;
    return false;
  }
  struct stat st;
  if (::stat(p->c_str(), &st) != 0) {
    SetErrorFromErrno();
    return false;
  }
  if (creation) FillLocal(st.st_ctim.tv_sec, st.st_ctim.tv_nsec, *creation);
  if (access) FillLocal(st.st_atim.tv_sec, st.st_atim.tv_nsec, *access);
  if (write) FillLocal(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, *write);
  return true;
}

FileStamp GetFileStamp(std::string_view name) {
  FileStamp stamp;
  std::optional<std::string> p = FindLooseFile(name);
  struct stat st;
  if (!p || ::stat(p->c_str(), &st) != 0) return stamp;
  constexpr int64_t kNsPerSecond = 1000000000;
  stamp.exists = true;
  stamp.regular = S_ISREG(st.st_mode);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.write_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * kNsPerSecond + st.st_mtim.tv_nsec;
  stamp.change_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * kNsPerSecond + st.st_ctim.tv_nsec;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  return stamp;
}

bool GetLocalNow(LocalTime& out) {
  struct timespec ts;
  if (::clock_gettime(CLOCK_REALTIME, &ts) != 0) return false;
  out = {};
  struct tm tmv;
  if (!::localtime_r(&ts.tv_sec, &tmv)) return false;
  FillLocal(ts.tv_sec, ts.tv_nsec, out);
  return true;
}

std::string WorkingFolder() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return ".";
  return buf;
}

uint64_t FileSizeLimit() {
  struct rlimit r;
  if (::getrlimit(RLIMIT_FSIZE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 0;
  return uint64_t(r.rlim_cur);
}

bool SetFileSizeLimit(uint64_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
  struct rlimit r;
  if (::getrlimit(RLIMIT_FSIZE, &r) != 0) return false;
  r.rlim_cur = bytes == 0 ? r.rlim_max : rlim_t(bytes);
  return ::setrlimit(RLIMIT_FSIZE, &r) == 0;
}

namespace {

bool IsUniqueChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The name of the file whose replacing write left the entry behind; empty
// when the entry is no such temporary file.
std::string_view ReplacedFileOf(std::string_view entry) {
  const std::string_view mark = kReplacingTemporaryMark;
  if (entry.size() < mark.size() + kReplacingUniqueChars) return {};
  const size_t at = entry.size() - kReplacingUniqueChars - mark.size();
  if (entry.substr(at, mark.size()) != mark) return {};
  for (char c : entry.substr(at + mark.size()))
    if (!IsUniqueChar(c)) return {};
  return entry.substr(0, at);
}

bool HasPrefix(std::string_view name, std::span<const std::string_view> prefixes) {
  for (std::string_view p : prefixes)
    if (!p.empty() && name.substr(0, p.size()) == p) return true;
  return false;
}

// Removes a temporary file left behind; only a regular file is one.
bool RemoveLeftover(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0;
}

// Removes the temporary files of the file at `path` left in its folder.
size_t RemoveLeftoversOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  const std::string_view leaf = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
  if (!d) return 0;
  size_t removed = 0;
  while (struct dirent* e = ::readdir(d))
    if (ReplacedFileOf(e->d_name) == leaf && RemoveLeftover(dir + "/" + e->d_name)) ++removed;
  ::closedir(d);
  return removed;
}

}  // namespace

size_t RemoveReplacingLeftovers(std::string_view folder, std::span<const std::string_view> prefixes) {
  const std::string dir = folder.empty() ? std::string(".") : HostPathFor(folder);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  size_t removed = 0;
  std::vector<std::string> link_ends;  // swept once this folder is read
  while (struct dirent* e = ::readdir(d)) {
    const std::string_view entry = e->d_name;
    const std::string path = dir + "/" + std::string(entry);
    const std::string_view replaced = ReplacedFileOf(entry);
    if (!replaced.empty()) {
      if (HasPrefix(replaced, prefixes) && RemoveLeftover(path)) ++removed;
      continue;
    }
    struct stat st;
    std::string end = path;
    if (HasPrefix(entry, prefixes) && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && FollowLinks(end))
      link_ends.push_back(end);
  }
  ::closedir(d);
  for (const std::string& end : link_ends) removed += RemoveLeftoversOf(end);
  return removed;
}

std::string FileNameBeside(std::string_view name, std::string_view suffix) {
  const std::string host = HostPathFor(name);
  std::string end = host;
  if (!FollowLinks(end) || end == host) return std::string(name) + std::string(suffix);
  // The end is a host path; its last element becomes a game-file name again
  // (Shift-JIS), which HostPathFor turns back into the same bytes.
  const size_t slash = end.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : end.substr(0, slash + 1);
  std::string leaf = end.substr(slash == std::string::npos ? 0 : slash + 1) + std::string(suffix);
  if (HasHighBytes(leaf)) {
    const std::string sjis = Utf8ToSjis(leaf);
    if (SjisToUtf8(sjis) == leaf) leaf = sjis;
  }
  return folder + leaf;
}
