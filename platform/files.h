// Files on disk. Names from game data are Shift-JIS, use '\' (or '/') as the
// separator and any ASCII letter case; they are relative to the working
// folder unless absolute. A name is resolved element by element, each
// matched case-insensitively (ASCII) against the folder's entries, trying
// the name converted to UTF-8 as well as its raw bytes.
//
// Errors are reported as system error codes (win::ERROR_*) through a
// per-thread last-error value, as the file boxes show them.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The host path of an existing file or folder, or nothing.
std::optional<std::string> FindLooseFile(std::string_view name);
// The host path to use for a name: the existing entry's path where there is
// one; otherwise the existing folders resolved and the rest converted to
// UTF-8 (for creating it).
std::string HostPathFor(std::string_view name);

uint32_t GetLastFileError();
void SetLastFileError(uint32_t code);
// The system's message text for an error code (ends with CR LF), as the
// file boxes show it.
std::string SystemErrorText(uint32_t code);

class HostFile {
 public:
  enum class Mode { kRead, kWriteNew /* create or truncate */, kReadWrite /* open existing */, kAppend };
  enum class Origin { kBegin, kCurrent, kEnd };

  HostFile() = default;
  ~HostFile();
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  HostFile(HostFile&& other) noexcept;
  HostFile& operator=(HostFile&& other) noexcept;

  // Opens a game-file name (resolved as above). Sets the last error on
  // failure. Never waits: only a regular file is opened for reading
  // (anything else fails with ERROR_BAD_FILE_TYPE), and a FIFO nobody reads
  // is not opened for writing (ERROR_PIPE_NOT_CONNECTED).
  bool Open(std::string_view name, Mode mode);
  // Opens a host path as it stands.
  bool OpenHostPath(const std::string& path, Mode mode);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // One read or write call of at most n bytes; answers the count (0 at the
  // end, on error or when closed).
  size_t Read(void* buffer, size_t n);
  size_t Write(const void* buffer, size_t n);
  // Reads or writes exactly n bytes (looping); false on a short transfer.
  bool ReadExact(void* buffer, size_t n);
  bool WriteAll(const void* buffer, size_t n);
  bool Seek(int64_t offset, Origin origin);
  int64_t Tell() const;
  // The file's size; -1 when it cannot be read.
  int64_t Size() const;
  // Flushes the written bytes to the disk.
  bool Sync();

 private:
  int fd_ = -1;
};

// Whether a file name matches a pattern of '*' (any run of characters, also
// none) and '?' (exactly one character), ASCII letter case ignored and
// double-byte characters taken whole; a pattern ending in ".*" also matches
// the name without an extension ("save.*" matches "save").
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Reads a whole file; false (with the last error) when it cannot.
bool ReadWholeFile(std::string_view name, std::vector<uint8_t>& out);
// The mark between a file's name and the six letters and digits that make
// the name of WriteFileReplacing's temporary file unique: "savedata.001" is
// written as "savedata.001~zuvorun-unfinished-a1B2c3" first. No player names
// a file like that, so the start-up sweep removes only the engine's own.
inline constexpr std::string_view kReplacingTemporaryMark = "~zuvorun-unfinished-";
// Replaces a file with new contents without ever destroying the old copy:
// the bytes go to a temporary file in the same folder, are flushed to the
// disk, and the temporary file is renamed over the old one; the folder is
// flushed after the rename. The new file keeps the permissions of the file
// it replaces (and its group where this user may give it); a new file
// follows the umask. A symbolic link is followed to its end, which is
// replaced in its own folder, so the link stays (a file kept in another
// folder through a link is written there); a loop of links is refused
// (ERROR_CANT_RESOLVE_FILENAME). Anything at the end that is neither a
// regular file nor a folder (a FIFO, a device) is written in place; a FIFO
// nobody reads is refused (ERROR_PIPE_NOT_CONNECTED). False, with the last
// error set, when the file cannot be written.
bool WriteFileReplacing(std::string_view name, std::span<const uint8_t> data);
// Removes the temporary files that WriteFileReplacing leaves behind when the
// process dies in the middle of a write (regular files named with
// kReplacingTemporaryMark): in `folder` (a game-file name; empty: the
// working folder), those of files whose names begin with one of `prefixes`,
// and, for such a file that is a symbolic link, those of the file at the
// end of its links in that file's folder (where its writes make them).
// Answers how many were removed. Only one process may write into those
// folders while this runs.
size_t RemoveReplacingLeftovers(std::string_view folder, std::span<const std::string_view> prefixes);
// The name of a copy kept beside a file: the name with `suffix` added, or,
// when the name is a symbolic link, the file at the end of its links with
// the suffix, in that file's folder, so that the copy lies where the file's
// writes land. Usable with the functions here. A link that cannot be
// followed (a loop) gives the name with the suffix.
std::string FileNameBeside(std::string_view name, std::string_view suffix);
// Appends bytes to a file, creating it when missing.
bool AppendToFile(std::string_view name, std::string_view bytes);

// An existing entry that is not a folder. The last element of the name may
// hold the wildcards '*' (any run of characters) and '?' (one character):
// then any file of that folder that matches counts.
bool FileExists(std::string_view name);
bool DirectoryExists(std::string_view name);  // an existing folder
bool CreateOneDirectory(std::string_view name);
bool RemoveFile(std::string_view name);
bool RenameFile(std::string_view from, std::string_view to);  // replaces `to`
bool CopyFileReplacing(std::string_view from, std::string_view to);
// Keeps the bytes a regular file holds now under a second name, `to`
// (replaced), without a second copy on the disk: `to` becomes another link
// to the same file, which a later WriteFileReplacing of `from` leaves
// alone. Where the file system has no such links, `to` is a copy. A name
// that is a symbolic link keeps the file at its end. False, with the last
// error set, when `from` is not a regular file or neither way works.
bool KeepFileAs(std::string_view from, std::string_view to);

// Local calendar time of a file's creation (the status change time here),
// last access and last write.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0, weekday = 0;
};
bool GetFileTimes(std::string_view name, LocalTime* creation, LocalTime* access, LocalTime* write);

// What changes when a file is written or replaced, read without opening it:
// whether it is there and is a regular file (not a folder, FIFO or device),
// its size, the times of its last write and status change (nanoseconds),
// and where it lies (device and inode). Two equal stamps mean the file was
// neither written nor replaced in between, as far as the system tells.
struct FileStamp {
  bool exists = false;
  bool regular = false;
  uint64_t size = 0;
  int64_t write_ns = 0;
  int64_t change_ns = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of a file (links followed); an empty stamp (exists false) when
// there is none.
FileStamp GetFileStamp(std::string_view name);
// The current local time; false when it cannot be computed.
bool GetLocalNow(LocalTime& out);

// The working folder as a host path.
std::string WorkingFolder();

// The largest file this process may write (the system refuses to grow a
// file past it, ERROR_FILE_TOO_LARGE, the way a full disk refuses with
// ERROR_DISK_FULL); 0 means no limit. Setting it also makes such a write an
// error instead of a signal that ends the process. False when the system
// refuses the limit. Tests use it for a write that really fails.
uint64_t FileSizeLimit();
bool SetFileSizeLimit(uint64_t bytes);
