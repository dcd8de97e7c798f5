/*
 * Keeps mark arrays by name, each found by its case-folded name and length, and reads and writes
 * them as Already.dat in the save directory. An entry starts as one byte per mark, filled by a
 * parse of the file or left zero. The first time its marks are asked for, it turns for good into
 * packed 64-bit words, and after that GetBuffer no longer hands out its bytes. Load parses the
 * file only into an empty store, and Save writes only a store that has entries. The file is a
 * 20-byte header, then each name with its zero byte followed by its one-byte marks, then a
 * directory of 16-byte records that point at them.
 */
#include "base/already.h"

#include <cstring>
#include <mutex>

#include "base/byte_io.h"
#include "base/file_access.h"
#include "platform/files.h"
#include "platform/sjis.h"

classAlreadyStore AlreadyStore;

namespace {

constexpr char kMagic[] = "ZVALREADY01";  // 11 bytes, written with its zero byte
constexpr size_t kHeaderSize = 20;
constexpr size_t kDirEntrySize = 16;

// The lookup key of a name and size.
std::string LookupKey(const std::string& name, uint32_t size) {
  std::string key = SjisFoldCase(name);
  key.push_back('\0');  // names end at their zero byte, so this cannot be part of one
  // The size follows as four bytes, lowest first (300 gives 0x2C 0x01 0 0), so one name with two
  // different sizes makes two separate entries.
  for (int i = 0; i < 4; ++i) key.push_back(char(size >> (8 * i)));
  return key;
}

}  // namespace

bool AlreadyStoreGetBuffer(classAlreadyStore& store, const std::string& name, uint32_t size, uint8_t** data) {
  CriticalSectionGuard guard(store.lock);
  std::string key = LookupKey(name, size);
  auto found = store.lookup.find(key);
  if (found != store.lookup.end()) {
    AlreadyEntry& entry = *found->second;
    *data = entry.bits.empty() ? entry.data.data() : nullptr;
    return entry.bits.empty();
  }
  AlreadyEntry& entry = store.entries.emplace_back();
  entry.name = name;
  // A new entry's marks start all zero.
  entry.data.assign(size, 0);
  entry.count = size;
  store.lookup.emplace(std::move(key), &entry);
  *data = entry.data.data();
  return true;
}

AlreadyMarks AlreadyStoreGetMarks(classAlreadyStore& store, const std::string& name, uint32_t count) {
  if (count == 0) return AlreadyMarks{};
  CriticalSectionGuard guard(store.lock);
  std::string key = LookupKey(name, count);
  auto found = store.lookup.find(key);
  AlreadyEntry* entry = found != store.lookup.end() ? found->second : nullptr;
  if (!entry) {
    entry = &store.entries.emplace_back();
    entry->name = name;
    entry->count = count;
    store.lookup.emplace(std::move(key), entry);
  }
  if (entry->bits.empty()) {
    // Bytes read from the file (or none yet) become bits.
    entry->bits.assign((size_t(count) + 63) / 64, 0);
    for (size_t i = 0; i < entry->data.size() && i < count; ++i)
      if (entry->data[i] != 0) entry->bits[i >> 6] |= uint64_t{1} << (i & 63);
    // The byte buffer is released, so from here on the entry lives in bits only.
    entry->data = std::vector<uint8_t>();
  }
  return AlreadyMarks{entry->bits.data(), count};
}

std::string AlreadyStoreFileName(const classAlreadyStore& store) { return store.save_directory + "Already.dat"; }

bool AlreadyStoreParse(classAlreadyStore& store, const std::vector<uint8_t>& bytes) {
  // Only the 11 magic characters are compared. The record count sits at byte 12 and the directory
  // offset at byte 16.
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, 11) != 0) return false;
  const uint32_t count = LoadU32(bytes.data() + 12);
  const uint32_t dir_offset = LoadU32(bytes.data() + 16);
  const std::span<const uint8_t> all(bytes);
  // A written file never stores two entries in the same bytes: names and
  // marks that together need more than the file holds come from a hostile
  // directory, and the file is refused.
  ReadBudget budget(bytes.size());
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = uint64_t(dir_offset) + i * kDirEntrySize;
    if (!RangeInside(at, kDirEntrySize, bytes.size())) break;  // so is every later entry
    const uint8_t* e = bytes.data() + at;
    const uint32_t name_offset = LoadU32(e);
    const uint32_t name_length = LoadU32(e + 4);
    const uint32_t data_size = LoadU32(e + 8);
    const uint32_t data_offset = LoadU32(e + 12);
    // A record with no name offset or no marks is skipped, as is one whose name or marks run past
    // the end of the file.
    if (name_offset == 0 || data_size == 0) continue;
    if (!RangeInside(name_offset, name_length, bytes.size()) || !RangeInside(data_offset, data_size, bytes.size())) {
      continue;
    }
    const char* name_start = reinterpret_cast<const char*>(bytes.data() + name_offset);
    const void* zero = std::memchr(name_start, 0, name_length);
    // The name ends at its first zero byte within name_length, or at name_length when there is
    // none.
    const std::string name(name_start, zero ? static_cast<const char*>(zero) : name_start + name_length);
    if (name.empty()) continue;
    // For a 100-byte file, two records that each hold a 9-character name with 60 marks need 70 +
    // 70 bytes, which is more than 100. The whole store is then cleared, which also drops the
    // entries already parsed.
    if (!budget.Take(uint64_t(name.size()) + 1 + data_size)) {
      AlreadyStoreClear(store);
      return false;
    }
    uint8_t* data = nullptr;
    AlreadyStoreGetBuffer(store, name, data_size, &data);
    std::memcpy(data, all.data() + data_offset, data_size);
  }
  return true;
}

std::vector<uint8_t> AlreadyStoreSerialize(classAlreadyStore& store) {
  CriticalSectionGuard guard(store.lock);
  struct Placed {
    uint32_t name_offset, name_length, data_size, data_offset;
  };
  std::vector<Placed> placed;
  ByteWriter out;
  out.Bytes(kMagic, sizeof kMagic);  // with its zero byte: 12 bytes
  // These two zero words hold the places of the count and the directory offset, which are patched
  // at bytes 12 and 16 once all entries are written.
  out.U32(0);
  out.U32(0);
  for (const AlreadyEntry& entry : store.entries) {
    // Entries without a name or without marks are not written, just as the parse skips such
    // records.
    if (entry.name.empty() || entry.count == 0) continue;
    Placed p;
    p.name_offset = uint32_t(out.Position());
    // The stored length counts the zero byte written after the name.
    p.name_length = uint32_t(entry.name.size() + 1);
    out.Text(entry.name);
    out.Zeros(1);
    p.data_offset = uint32_t(out.Position());
    p.data_size = entry.count;
    if (entry.bits.empty()) {
      out.Bytes(entry.data.data(), entry.data.size());
    } else {
      // One byte a mark, as the file always holds them.
      std::vector<uint8_t> bytes(entry.count);
      for (uint32_t i = 0; i < entry.count; ++i) bytes[i] = uint8_t((entry.bits[i >> 6] >> (i & 63)) & 1);
      out.Bytes(bytes.data(), bytes.size());
    }
    placed.push_back(p);
  }
  // The directory follows all names and marks, with one 16-byte record for each written entry, in
  // store order.
  const uint32_t dir_offset = uint32_t(out.Position());
  for (const Placed& p : placed) {
    out.U32(p.name_offset);
    out.U32(p.name_length);
    out.U32(p.data_size);
    out.U32(p.data_offset);
  }
  out.PatchU32(12, uint32_t(placed.size()));
  out.PatchU32(16, dir_offset);
  return out.Data();
}

bool AlreadyStoreLoad(classAlreadyStore& store) {
  {
    CriticalSectionGuard guard(store.lock);
    // A store that already has entries is kept as it is, and the file is not read.
    if (!store.entries.empty()) return true;
  }
  const std::string name = AlreadyStoreFileName(store);
  if (!FileExists(name)) return false;
  std::vector<uint8_t> bytes;
  if (!ReadFileRetrying(name, store.silent, bytes)) return false;
  return AlreadyStoreParse(store, bytes);
}

bool AlreadyStoreSave(classAlreadyStore& store) {
  CriticalSectionGuard guard(store.lock);
  // An empty store writes nothing and leaves any file already on disk as it is.
  if (store.entries.empty()) return true;
  const std::vector<uint8_t> bytes = AlreadyStoreSerialize(store);
  return WriteFileRetrying(AlreadyStoreFileName(store), store.silent, bytes);
}

void AlreadyStoreClear(classAlreadyStore& store) {
  CriticalSectionGuard guard(store.lock);
  store.lookup.clear();
  store.entries.clear();
}
