// Little-endian field access for the engine's binary files (archives,
// System.dat, Already.dat, compiled scripts, sounds, save files). Every read is checked against the bytes at hand;
// the writer appends fields one by one and can patch a field written earlier.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Little-endian values at p, for offsets already known to be inside.
inline uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The 32-bit little-endian word at offset, or false when it does not lie
// wholly inside the bytes.
inline bool ReadU32At(std::span<const uint8_t> bytes, uint64_t offset, uint32_t* out) {
  if (offset > bytes.size() || bytes.size() - offset < 4) return false;
  *out = LoadU32(bytes.data() + offset);
  return true;
}

// True when [offset, offset + size) lies inside a block of total bytes.
inline bool RangeInside(uint64_t offset, uint64_t size, uint64_t total) {
  return offset <= total && size <= total - offset;
}

// What a reader of untrusted bytes may still copy out of them. Ranges in a
// file may overlap, so that one stretch of bytes counts many times; a reader
// that takes every copy from a budget of the file's own size never holds
// more than a small multiple of the file, and refuses a file that would.
class ReadBudget {
 public:
  explicit ReadBudget(uint64_t bytes) : left_(bytes) {}
  // Takes n bytes; false (and the budget spent) when fewer are left.
  bool Take(uint64_t n) {
    if (n > left_) {
      left_ = 0;
      return false;
    }
    left_ -= n;
    return true;
  }

 private:
  uint64_t left_;
};

class ByteWriter {
 public:
  void U32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    bytes_.insert(bytes_.end(), b, b + 4);
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void Bytes(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  void Text(std::string_view text) { Bytes(text.data(), text.size()); }
  void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // Overwrites a word written earlier (offset + 4 must not pass the end).
  void PatchU32(size_t offset, uint32_t v) {
    bytes_[offset] = uint8_t(v);
    bytes_[offset + 1] = uint8_t(v >> 8);
    bytes_[offset + 2] = uint8_t(v >> 16);
    bytes_[offset + 3] = uint8_t(v >> 24);
  }
  size_t Position() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};
