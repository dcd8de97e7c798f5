/*
 * Finds named members in five packed archives and reads their bytes, and ReadGameFile falls back
 * to a plain file. Each archive's index is read once, on its first lookup, under a shared mutex
 * and an acquire/release flag. It is kept as a list of name, offset and size entries. A lookup
 * scans that list with a case-insensitive Shift-JIS comparison, then reopens the archive to read
 * the member. The ArchiveRead functions try the archives in theArchiveList order and stop at the
 * first hit.
 */
#include "shell/archive.h"

#include <cstring>
#include <mutex>

#include "platform/files.h"
#include "platform/sjis.h"
#include "platform/win_codes.h"
#include "shell/byte_io.h"
#include "shell/file_access.h"

namespace {

constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kIndexEntrySize = 20;
// Names are read up to this many bytes; a longer name counts as one without
// its zero byte.
constexpr uint32_t kMaxNameRead = 4096;

classArchive archive05("data05.zvc");
classArchive archive04("data04.zvc");
classArchive archive01("data01.zvc");
classArchive archive02("data02.zvc");
classArchive archive03("data03.zvc");

// Serialises the loading of indexes: the first lookup of each archive may
// come from any thread.
std::mutex index_lock;

void LoadIndexLocked(classArchive& archive) {
  archive.entries.clear();
  archive.count = 0;
  classFileReader file;
  if (!file.Open(archive.path, false)) return;
  const int64_t file_size = file.GetSize();
  uint8_t header[kHeaderSize];
  if (file_size < kHeaderSize || !file.ReadExact(header, sizeof header)) return;
  const uint32_t index_offset = LoadU32(header + 16);
  const uint32_t index_size = LoadU32(header + 20);
  // Only whole entries count: an index size of 47 gives 2 entries and 40 bytes, and the last 7
  // bytes are ignored.
  const uint64_t index_count = index_size / kIndexEntrySize;
  const uint64_t index_bytes = index_count * kIndexEntrySize;
  // An empty or out-of-file index leaves no entries. The caller still sets the loaded flag, so the
  // index is not read again.
  if (index_count == 0 || !RangeInside(index_offset, index_bytes, uint64_t(file_size))) return;

  std::vector<uint8_t> index(index_bytes);
  if (!file.Seek(index_offset, classFileReader::SeekOrigin::kBegin) || !file.ReadExact(index.data(), index.size())) {
    return;
  }
  std::vector<char> name_bytes;
  // A written archive stores each name once: names that together need more
  // than the file holds come from a hostile index, and the archive is
  // refused (as if it were missing).
  ReadBudget budget{uint64_t(file_size)};
  for (uint64_t i = 0; i < index_count; ++i) {
    const uint8_t* e = index.data() + i * kIndexEntrySize;
    const uint32_t name_offset = LoadU32(e);
    const uint32_t name_length = LoadU32(e + 4);
    const uint32_t data_offset = LoadU32(e + 8);
    const uint32_t data_size = LoadU32(e + 12);
    if (data_size == 0xFFFFFFFFu || name_length == 0 || !RangeInside(data_offset, data_size, uint64_t(file_size)) ||
        !RangeInside(name_offset, name_length, uint64_t(file_size))) {
      // A bad entry is skipped on its own, and the other entries still load.
      continue;
    }
    const uint32_t read_length = name_length < kMaxNameRead ? name_length : kMaxNameRead;
    name_bytes.resize(read_length);
    if (!file.Seek(name_offset, classFileReader::SeekOrigin::kBegin) ||
        !file.ReadExact(name_bytes.data(), read_length)) {
      continue;
    }
    const void* zero = std::memchr(name_bytes.data(), 0, read_length);
    // A name is skipped when no zero byte lies within its length and the first 4096 bytes.
    if (zero == nullptr) continue;
    // The budget counts the name plus its zero byte: a zero at position 6 takes 7 bytes and keeps
    // a 6-byte name.
    if (!budget.Take(uint64_t(static_cast<const char*>(zero) - name_bytes.data()) + 1)) {
      archive.entries.clear();
      archive.count = 0;
      return;
    }
    ArchiveEntry entry;
    entry.offset = data_offset;
    entry.size = data_size;
    entry.name.assign(name_bytes.data(), size_t(static_cast<const char*>(zero) - name_bytes.data()));
    archive.entries.push_back(std::move(entry));
  }
  archive.count = int32_t(archive.entries.size());
}

// The first matching entry in index order wins. The returned pointer lasts until the entries are
// cleared.
const ArchiveEntry* FindEntry(classArchive& archive, std::string_view name) {
  ArchiveLoadIndex(archive);
  for (const ArchiveEntry& entry : archive.entries) {
    if (SjisEqualNoCase(entry.name, name)) return &entry;
  }
  return nullptr;
}

// Opens the archive again and reads the member's bytes into data + skip.
bool ReadMember(const classArchive& archive, const ArchiveEntry& entry, std::vector<uint8_t>* data, size_t extra) {
  classFileReader file;
  if (!file.Open(archive.path, false)) return false;
  // With no buffer, success only means the entry was found and the archive opens.
  if (data == nullptr) return true;
  // The archive may have changed since its index was read.
  const int64_t file_size = file.GetSize();
  if (file_size < 0 || !RangeInside(entry.offset, entry.size, uint64_t(file_size))) return false;
  // The buffer holds the member followed by extra zero bytes. A zero-size member gives just those
  // zero bytes.
  data->assign(size_t(entry.size) + extra, 0);
  if (entry.size == 0) return true;
  if (!file.Seek(entry.offset, classFileReader::SeekOrigin::kBegin) || !file.ReadExact(data->data(), entry.size)) {
    data->clear();
    return false;
  }
  return true;
}

}  // namespace

classArchive* const theArchiveList[] = {&archive05, &archive04, &archive01, &archive02, &archive03, nullptr};

void ArchiveLoadIndex(classArchive& archive) {
  // The acquire load pairs with the release store below, so a thread that sees the flag also sees
  // the finished entries.
  if (archive.index_loaded.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(index_lock);
  if (archive.index_loaded.load(std::memory_order_relaxed)) return;
  LoadIndexLocked(archive);
  archive.index_loaded.store(true, std::memory_order_release);
}

// index_loaded stays set, so a cleared archive answers no lookups until ArchiveResetForTests
// clears the flag as well.
void ArchiveClear(classArchive& archive) {
  archive.entries.clear();
  archive.entries.shrink_to_fit();
  archive.count = 0;
}

bool ArchiveFindMember(classArchive& archive, std::string_view name, std::vector<uint8_t>* buffer, uint32_t* size) {
  const ArchiveEntry* entry = FindEntry(archive, name);
  // The buffer gets one zero byte past the member, and *size is the member's size without that
  // byte.
  if (entry == nullptr || !ReadMember(archive, *entry, buffer, 1)) return false;
  if (size) *size = entry->size;
  return true;
}

bool ArchiveFindMemberToVector(classArchive& archive, std::string_view name, std::vector<uint8_t>& data) {
  const ArchiveEntry* entry = FindEntry(archive, name);
  return entry != nullptr && ReadMember(archive, *entry, &data, 0);
}

bool ArchiveReadFile(const char* name, std::vector<uint8_t>* buffer, uint32_t* size) {
  if (name == nullptr) return false;
  for (classArchive* const* a = theArchiveList; *a != nullptr; ++a) {
    if (ArchiveFindMember(**a, name, buffer, size)) return true;
  }
  return false;
}

bool ArchiveReadFileToVector(const char* name, std::vector<uint8_t>& data) {
  if (name == nullptr) return false;
  for (classArchive* const* a = theArchiveList; *a != nullptr; ++a) {
    if (ArchiveFindMemberToVector(**a, name, data)) return true;
  }
  return false;
}

bool ReadGameFile(std::string_view name, std::vector<uint8_t>& data) {
  data.clear();
  const std::string name_text(name);
  // The archives are tried before the working folder. The reserve leaves room for one more byte
  // without reallocating.
  if (ArchiveReadFileToVector(name_text.c_str(), data)) {
    data.reserve(data.size() + 1);
    return true;
  }
  classFileReader file;
  if (!file.OpenLimited(name, false)) return false;
  const int64_t size = file.GetSize();
  // A negative size or a short read records an error code and leaves data empty.
  if (size < 0) {
    SetLastFileError(win::ERROR_INVALID_FUNCTION);
    return false;
  }
  data.reserve(size_t(size) + 1);
  data.resize(size_t(size));
  if (size > 0 && !file.ReadExact(data.data(), data.size())) {
    data.clear();
    SetLastFileError(win::ERROR_HANDLE_EOF);
    return false;
  }
  return true;
}

void ArchiveResetForTests() {
  // The index lock keeps any index load from running while the flags are cleared.
  std::lock_guard<std::mutex> guard(index_lock);
  for (classArchive* const* a = theArchiveList; *a != nullptr; ++a) {
    ArchiveClear(**a);
    (*a)->index_loaded.store(false, std::memory_order_release);
  }
}
