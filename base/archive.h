// The game's archives (.zvc) and the one way every game file is read by
// name: the archives first, in the order data05, data04, data01, data02,
// data03, then the loose file in the working folder.
//
// An archive file: a 24-byte header (16 identification bytes the reader
// ignores, the index offset, the index size), an index of 20-byte entries
// (name offset, name length with its zero byte, data offset, data size, one
// unused word) and the members stored as they are. Names are Shift-JIS paths
// compared without regard to ASCII letter case. Entries whose name or data
// do not lie inside the file, or whose name has no zero byte within its
// length, are absent.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class classFileReader;

struct ArchiveEntry {
  uint32_t offset = 0;  // of the member's bytes
  uint32_t size = 0;
  std::string name;
};

class classArchive {
 public:
  explicit classArchive(const char* file_name) : path(file_name) {}

  std::vector<ArchiveEntry> entries;
  std::string path;  // the archive's file name, relative to the working folder
  // Set once the index has been read (or found missing); the index never
  // changes afterwards, so lookups read it without a lock.
  std::atomic<bool> index_loaded{false};
  int32_t count = 0;
};

// The archives in search order, ended by a null pointer.
extern classArchive* const theArchiveList[];

// Reads the member called name from the first archive that holds it. With a
// buffer, the buffer gets size + 1 bytes: the member and one zero byte (so a
// text member is a C string), and *size (when size is not null) the member's
// size. With a null buffer it only reports whether an archive holds a
// readable member of that name. False for a null name.
bool ArchiveReadFile(const char* name, std::vector<uint8_t>* buffer, uint32_t* size);
// The same search; the vector gets exactly the member's bytes.
bool ArchiveReadFileToVector(const char* name, std::vector<uint8_t>& data);

// The per-archive steps of the two calls above.
bool ArchiveFindMember(classArchive& archive, std::string_view name, std::vector<uint8_t>* buffer,
                       uint32_t* size);
bool ArchiveFindMemberToVector(classArchive& archive, std::string_view name, std::vector<uint8_t>& data);

// Reads the archive's header and index (the first lookup does this; the
// call does nothing once the index is loaded).
void ArchiveLoadIndex(classArchive& archive);
// Frees the index; the archive is then empty.
void ArchiveClear(classArchive& archive);

// Reads a game file whole: the member of the first archive that holds the
// name, else the loose file of that name in the working folder (at most
// 0x7FFFFFFF bytes). data gets exactly the file's bytes (with room for one
// more, so a caller may append a terminating zero without copying). On
// failure data is empty and the last file error (GetLastFileError) tells why.
bool ReadGameFile(std::string_view name, std::vector<uint8_t>& data);

// Opens a game file for reading where it lies, in the same search order as
// ReadGameFile: the archive that holds the member (its bytes start at
// *offset and are *size long), else the loose file (offset 0, its whole
// size). False when neither can be opened; the file is then closed.
bool OpenGameFileInPlace(std::string_view name, classFileReader& file, uint64_t* offset, uint64_t* size);

// For tests only: forgets every archive index, so that the next lookup reads
// the archive files of the current working folder again. Must not run while
// another thread looks files up.
void ArchiveResetForTests();
