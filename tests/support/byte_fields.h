// Little-endian 32-bit fields of a file that a test holds in memory, read
// and patched at a byte offset. An offset whose four bytes are not all
// there throws std::out_of_range, so a wrong offset fails the test instead
// of reading or writing beside the bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t(b.at(at + i)) << (8 * i);
  return v;
}

inline uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b.at(at + i))) << (8 * i);
  return v;
}

inline void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (8 * i));
}
