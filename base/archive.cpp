#include "base/archive.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "base/byte_io.h"
#include "base/file_access.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "platform/win_codes.h"

namespace {

constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kIndexEntrySize = 20;
// Names are read up to this many bytes: longer than any path a game uses.
constexpr uint32_t kMaxNameRead = 4096;

classArchive archive05("data05.zvc");
classArchive archive04("data04.zvc");
classArchive archive01("data01.zvc");
classArchive archive02("data02.zvc");
classArchive archive03("data03.zvc");

// Serialises the loading of indexes: the first lookup of each archive may
// come from any thread.
std::mutex index_lock;

// One index entry whose ranges lie inside the file; the name is read up to
// kMaxNameRead bytes.
struct IndexEntry {
  uint32_t name_offset = 0;
  uint32_t name_read = 0;
  uint32_t data_offset = 0;
  uint32_t data_size = 0;
  bool name_cut = false;  // the stated name is longer than what is read
};

// Names lying within this many bytes of one another are read with one read
// (an archive that keeps its names together costs one read for all of them);
// names spread wider than this are read one by one.
constexpr uint64_t kNameBlockMax = uint64_t(16) << 20;

std::vector<IndexEntry> ParseIndex(const std::vector<uint8_t>& index, uint64_t file_size) {
  std::vector<IndexEntry> out;
  out.reserve(index.size() / kIndexEntrySize);
  for (size_t at = 0; at + kIndexEntrySize <= index.size(); at += kIndexEntrySize) {
    const uint8_t* e = index.data() + at;
    IndexEntry entry{LoadU32(e), LoadU32(e + 4), LoadU32(e + 8), LoadU32(e + 12)};
    if (entry.data_size == 0xFFFFFFFFu || entry.name_read == 0 ||
        !RangeInside(entry.data_offset, entry.data_size, file_size) ||
        !RangeInside(entry.name_offset, entry.name_read, file_size)) {
      continue;
    }
    entry.name_cut = entry.name_read > kMaxNameRead;
    if (entry.name_cut) entry.name_read = kMaxNameRead;
    out.push_back(entry);
  }
  return out;
}

// Reads the bytes from `first` to the end of the last name into `block`
// when the names lie close enough together; false leaves them to be read
// one by one.
bool ReadNameBlock(classFileReader& file, const std::vector<IndexEntry>& entries, uint64_t* first,
                   std::vector<char>& block) {
  uint64_t lo = UINT64_MAX, hi = 0;
  for (const IndexEntry& e : entries) {
    lo = std::min<uint64_t>(lo, e.name_offset);
    hi = std::max<uint64_t>(hi, uint64_t(e.name_offset) + e.name_read);
  }
  if (entries.empty() || hi - lo > kNameBlockMax) return false;
  block.resize(size_t(hi - lo));
  *first = lo;
  return file.Seek(int64_t(lo), classFileReader::SeekOrigin::kBegin) && file.ReadExact(block.data(), block.size());
}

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
  const uint64_t index_count = index_size / kIndexEntrySize;
  const uint64_t index_bytes = index_count * kIndexEntrySize;
  if (index_count == 0 || !RangeInside(index_offset, index_bytes, uint64_t(file_size))) return;

  std::vector<uint8_t> index(index_bytes);
  if (!file.Seek(index_offset, classFileReader::SeekOrigin::kBegin) || !file.ReadExact(index.data(), index.size())) {
    return;
  }
  const std::vector<IndexEntry> entries = ParseIndex(index, uint64_t(file_size));
  uint64_t block_start = 0;
  std::vector<char> block;
  const bool in_block = ReadNameBlock(file, entries, &block_start, block);
  std::vector<char> one_name;
  // A written archive stores each name once: names that together need more
  // than the file holds come from a hostile index, and the archive is
  // refused (as if it were missing).
  ReadBudget budget{uint64_t(file_size)};
  for (const IndexEntry& e : entries) {
    const char* name = nullptr;
    if (in_block) {
      name = block.data() + (e.name_offset - block_start);
    } else {
      one_name.resize(e.name_read);
      if (!file.Seek(e.name_offset, classFileReader::SeekOrigin::kBegin) || !file.ReadExact(one_name.data(), e.name_read))
        continue;
      name = one_name.data();
    }
    // A name without its zero byte is taken at its stated length; one too
    // long to be read whole is damage and names nothing.
    const void* zero = std::memchr(name, 0, e.name_read);
    if (zero == nullptr && e.name_cut) continue;
    const size_t name_size = zero ? size_t(static_cast<const char*>(zero) - name) : e.name_read;
    if (!budget.Take(uint64_t(name_size) + 1)) {
      archive.entries.clear();
      archive.count = 0;
      return;
    }
    ArchiveEntry entry;
    entry.offset = e.data_offset;
    entry.size = e.data_size;
    entry.name.assign(name, name_size);
    archive.entries.push_back(std::move(entry));
  }
  archive.count = int32_t(archive.entries.size());
}

const ArchiveEntry* FindEntry(classArchive& archive, std::string_view name) {
  ArchiveLoadIndex(archive);
  for (const ArchiveEntry& entry : archive.entries) {
    if (SjisEqualNoCase(entry.name, name)) return &entry;
  }
  return nullptr;
}

// Opens the archive again for reading the member; false (and closed) when
// the member no longer lies inside it: the archive may have changed since
// its index was read.
bool OpenMember(const classArchive& archive, const ArchiveEntry& entry, classFileReader& file) {
  if (!file.Open(archive.path, false)) return false;
  const int64_t file_size = file.GetSize();
  if (file_size >= 0 && RangeInside(entry.offset, entry.size, uint64_t(file_size))) return true;
  file.Close();
  return false;
}

// Opens the archive again and reads the member's bytes into data, followed
// by `extra` zero bytes.
bool ReadMember(const classArchive& archive, const ArchiveEntry& entry, std::vector<uint8_t>* data, size_t extra) {
  classFileReader file;
  if (data == nullptr) return file.Open(archive.path, false);
  if (!OpenMember(archive, entry, file)) return false;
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
  if (archive.index_loaded.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(index_lock);
  if (archive.index_loaded.load(std::memory_order_relaxed)) return;
  LoadIndexLocked(archive);
  archive.index_loaded.store(true, std::memory_order_release);
}

void ArchiveClear(classArchive& archive) {
  archive.entries.clear();
  archive.entries.shrink_to_fit();
  archive.count = 0;
}

bool ArchiveFindMember(classArchive& archive, std::string_view name, std::vector<uint8_t>* buffer, uint32_t* size) {
  const ArchiveEntry* entry = FindEntry(archive, name);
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
  if (ArchiveReadFileToVector(name_text.c_str(), data)) {
    data.reserve(data.size() + 1);
    return true;
  }
  classFileReader file;
  if (!file.OpenLimited(name, false)) return false;
  const int64_t size = file.GetSize();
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

bool OpenGameFileInPlace(std::string_view name, classFileReader& file, uint64_t* offset, uint64_t* size) {
  file.Close();
  for (classArchive* const* a = theArchiveList; *a != nullptr; ++a) {
    const ArchiveEntry* entry = FindEntry(**a, name);
    if (entry != nullptr && OpenMember(**a, *entry, file)) {
      *offset = entry->offset;
      *size = entry->size;
      return true;
    }
  }
  if (!file.Open(name, false)) return false;
  const int64_t file_size = file.GetSize();
  if (file_size < 0) {
    file.Close();
    return false;
  }
  *offset = 0;
  *size = uint64_t(file_size);
  return true;
}

void ArchiveResetForTests() {
  std::lock_guard<std::mutex> guard(index_lock);
  for (classArchive* const* a = theArchiveList; *a != nullptr; ++a) {
    ArchiveClear(**a);
    (*a)->index_loaded.store(false, std::memory_order_release);
  }
}
