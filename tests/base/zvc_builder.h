// Builds .zvc archives for the tests: a 24-byte header, the members and
// their names, and the index (at the end, or right after the header).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ZvcMember {
  std::string name;
  std::string data;
};

struct ZvcIndexEntry {
  uint32_t name_offset, name_length, data_offset, data_size;
};

struct ZvcArchive {
  std::vector<uint8_t> bytes;
  std::vector<ZvcIndexEntry> index;  // as written
  uint32_t index_offset = 0;
};

inline void ZvcPutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// index_first: the index lies before the members. index_size_override: the
// header's index size when not 0 (else 20 × the member count).
inline ZvcArchive BuildZvc(const std::vector<ZvcMember>& members, bool index_first = false,
                           uint32_t index_size_override = 0) {
  ZvcArchive a;
  std::vector<uint8_t>& b = a.bytes;
  b.assign(24, 0);
  const char id[] = "ZVC-TEST-ARCHIVE";
  for (int i = 0; i < 16; ++i) b[i] = uint8_t(id[i]);
  const uint32_t index_bytes = uint32_t(20 * members.size());
  if (index_first) {
    a.index_offset = 24;
    b.resize(24 + index_bytes, 0);
  }
  for (const ZvcMember& m : members) {
    ZvcIndexEntry e;
    e.name_offset = uint32_t(b.size());
    e.name_length = uint32_t(m.name.size() + 1);
    b.insert(b.end(), m.name.begin(), m.name.end());
    b.push_back(0);
    e.data_offset = uint32_t(b.size());
    e.data_size = uint32_t(m.data.size());
    b.insert(b.end(), m.data.begin(), m.data.end());
    a.index.push_back(e);
  }
  if (!index_first) {
    a.index_offset = uint32_t(b.size());
    b.resize(b.size() + index_bytes, 0);
  }
  for (size_t i = 0; i < a.index.size(); ++i) {
    const size_t at = a.index_offset + 20 * i;
    ZvcPutU32(b, at, a.index[i].name_offset);
    ZvcPutU32(b, at + 4, a.index[i].name_length);
    ZvcPutU32(b, at + 8, a.index[i].data_offset);
    ZvcPutU32(b, at + 12, a.index[i].data_size);
    ZvcPutU32(b, at + 16, 0);
  }
  ZvcPutU32(b, 16, a.index_offset);
  ZvcPutU32(b, 20, index_size_override ? index_size_override : index_bytes);
  return a;
}
