/*
 * Reads cursor and icon files into pictures of ARGB pixels, with a hot spot for cursors and a
 * timed step list for animated ones. CursorFileRead sends a RIFF file to ReadAnimated and anything
 * else to ReadStatic. ReadStatic takes the first directory entry and decodes it as a whole PNG or
 * as a device-independent bitmap, whose colour rows and AND mask ReadDibLayout locates.
 * ReadAnimated splits the RIFF body into chunks and passes each icon frame through ReadStatic. It
 * then builds the steps from the anih header and the optional rate and seq tables.
 */
#include "graphics/cursor_file.h"

#include <algorithm>
#include <string_view>

#include "base/byte_io.h"
#include "graphics/image.h"

namespace {

constexpr uint16_t kDirTypeIcon = 1;
constexpr uint16_t kDirTypeCursor = 2;
constexpr size_t kDirHeaderSize = 6;
constexpr size_t kDirEntrySize = 16;
constexpr uint32_t kInfoHeaderMinSize = 40;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kJiffiesPerSecond = 60;
constexpr uint32_t kAniHeaderSize = 36;
constexpr uint32_t kAniFramesAreCursorFiles = 0x1;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr std::string_view kPngSignature = "\x89PNG";

// No bounds check is made here: every caller checks the span's size against the offsets it reads
// first.
uint16_t U16(std::span<const uint8_t> d, size_t at) { return LoadU16(d.data() + at); }
uint32_t U32(std::span<const uint8_t> d, size_t at) { return LoadU32(d.data() + at); }

// Bytes of one row of a bitmap, padded to 32 bits.
uint64_t RowBytes(uint64_t width, uint64_t bits) { return (width * bits + 31) / 32 * 4; }

// Offsets are byte positions inside the image. palette_count stays 0 for 24- and 32-bit images,
// which have no palette.
struct DibLayout {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bits = 0;
  size_t palette_at = 0;
  uint32_t palette_count = 0;
  size_t colour_at = 0;
  size_t mask_at = 0;
};

// The header of a cursor image: its size, depth, palette and where its
// colour rows and AND mask lie, all checked against the image's bytes.
std::optional<DibLayout> ReadDibLayout(std::span<const uint8_t> img) {
  // Requiring the minimum header size also keeps the reads at offsets up to 36 below inside the
  // span.
  if (img.size() < kInfoHeaderMinSize) return std::nullopt;
  const uint32_t header = U32(img, 0);
  // The height field covers the colour rows and the AND mask stacked together, so it must be even
  // and is halved.
  const int32_t width = static_cast<int32_t>(U32(img, 4)), twice_height = static_cast<int32_t>(U32(img, 8));
  DibLayout l;
  l.bits = U16(img, 14);
  if (header < kInfoHeaderMinSize || header > img.size() || U32(img, 16) != kCompressionNone) return std::nullopt;
  if (width <= 0 || width > kCursorMaxSide || twice_height <= 0 || twice_height > 2 * kCursorMaxSide ||
      twice_height % 2 != 0)
    return std::nullopt;
  if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 24 && l.bits != 32) return std::nullopt;
  l.width = width;
  l.height = twice_height / 2;
  l.palette_at = header;
  if (l.bits <= 8) {
    const uint32_t used = U32(img, 32);
    // A count of zero means the full palette, for example 16 entries at 4 bits.
    l.palette_count = used == 0 ? 1u << l.bits : used;
    if (l.palette_count > (1u << l.bits)) return std::nullopt;
  }
  // The sums are done in 64 bits so they cannot wrap before being compared with the size. For a
  // 32x32 8-bit image with a 40-byte header: colour at 40+1024=1064, mask at 1064+32*32=2088, end
  // 2088+4*32=2216.
  const uint64_t colour_at = uint64_t(header) + uint64_t(l.palette_count) * 4;
  const uint64_t mask_at = colour_at + RowBytes(uint64_t(width), l.bits) * uint64_t(l.height);
  const uint64_t end = mask_at + RowBytes(uint64_t(width), 1) * uint64_t(l.height);
  if (end > img.size()) return std::nullopt;
  l.colour_at = static_cast<size_t>(colour_at);
  l.mask_at = static_cast<size_t>(mask_at);
  return l;
}

// The colour of pixel x in a bottom-up row that starts at `row`.
uint32_t ColourAt(std::span<const uint8_t> img, const DibLayout& l, size_t row, int32_t x) {
  const size_t ux = static_cast<size_t>(x);
  switch (l.bits) {
    case 32: return U32(img, row + ux * 4);
    case 24: return uint32_t(img[row + ux * 3]) | uint32_t(img[row + ux * 3 + 1]) << 8 | uint32_t(img[row + ux * 3 + 2]) << 16;
    default: break;
  }
  // At 1, 4 and 8 bits the first pixel sits in the high bits. For 4 bits and x=3, bit 12 is byte 1
  // with a shift of 0, which is the low nibble.
  const size_t bit = ux * l.bits;
  const uint32_t index = (img[row + bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
  // An index past the palette gives black.
  if (index >= l.palette_count) return 0;
  return U32(img, l.palette_at + size_t(index) * 4) & 0xFFFFFF;
}

bool MaskSet(std::span<const uint8_t> img, size_t row, int32_t x) {
  // A set bit marks a transparent pixel.
  return (img[row + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
}

// Whether a 32-bit image carries its own alpha (any alpha byte set); if
// not, its shape is the AND mask, as for the other depths.
bool HasAlpha(std::span<const uint8_t> img, const DibLayout& l) {
  // 32-bit rows need no padding, so the alpha bytes are every fourth byte across all rows.
  if (l.bits != 32) return false;
  const size_t bytes = size_t(l.width) * size_t(l.height) * 4;
  for (size_t i = 3; i < bytes; i += 4)
    if (img[l.colour_at + i] != 0) return true;
  return false;
}

std::optional<HostCursorImage> ReadDib(std::span<const uint8_t> img) {
  const std::optional<DibLayout> l = ReadDibLayout(img);
  if (!l) return std::nullopt;
  HostCursorImage p;
  p.width = l->width;
  p.height = l->height;
  p.argb.resize(size_t(l->width) * size_t(l->height));
  const size_t colour_row = static_cast<size_t>(RowBytes(uint64_t(l->width), l->bits));
  const size_t mask_row = static_cast<size_t>(RowBytes(uint64_t(l->width), 1));
  const bool alpha = HasAlpha(img, *l);
  for (int32_t y = 0; y < l->height; ++y) {
    // Rows are stored bottom-up, so output row y reads stored row height-1-y.
    const size_t from_bottom = static_cast<size_t>(l->height - 1 - y);
    for (int32_t x = 0; x < l->width; ++x) {
      const uint32_t c = ColourAt(img, *l, l->colour_at + from_bottom * colour_row, x);
      const bool clear = MaskSet(img, l->mask_at + from_bottom * mask_row, x);
      // With its own alpha the pixel is kept as stored and the mask is ignored. Otherwise alpha is
      // full or zero from the mask bit.
      p.argb[size_t(y) * size_t(l->width) + size_t(x)] = alpha ? c : (c & 0xFFFFFF) | (clear ? 0 : kOpaque);
    }
  }
  return p;
}

// An image stored as a whole PNG file, with its own alpha.
std::optional<HostCursorImage> ReadPngImage(std::span<const uint8_t> img) {
  HostCursorImage p;
  uint32_t w = 0, h = 0;
  // The decoder is given kCursorMaxSide as its side limit.
  if (!PngDecodeArgb(img.data(), img.size(), kCursorMaxSide, &w, &h, p.argb)) return std::nullopt;
  p.width = static_cast<int32_t>(w);
  p.height = static_cast<int32_t>(h);
  return p;
}

std::optional<HostCursorImage> ReadStatic(std::span<const uint8_t> d) {
  // Only the first directory entry is read, whatever the count says.
  if (d.size() < kDirHeaderSize + kDirEntrySize) return std::nullopt;
  const uint16_t type = U16(d, 2), count = U16(d, 4);
  if (U16(d, 0) != 0 || (type != kDirTypeCursor && type != kDirTypeIcon) || count == 0) return std::nullopt;
  // The entry's image size is at +8 and its offset at +12. For cursors, +4 and +6 hold the hot
  // spot, which only the cursor type uses.
  const uint32_t size = U32(d, kDirHeaderSize + 8), offset = U32(d, kDirHeaderSize + 12);
  if (!RangeInside(offset, size, d.size())) return std::nullopt;
  const std::span<const uint8_t> img = d.subspan(offset, size);
  const bool png = img.size() >= kPngSignature.size() &&
                   std::equal(kPngSignature.begin(), kPngSignature.end(), img.begin(),
                              [](char a, uint8_t b) { return uint8_t(a) == b; });
  std::optional<HostCursorImage> p = png ? ReadPngImage(img) : ReadDib(img);
  if (!p) return std::nullopt;
  if (type == kDirTypeCursor) {
    // The hot spot is clamped to the last pixel, for example 40 on a 32-wide image gives 31.
    p->hot_x = std::min<int32_t>(U16(d, kDirHeaderSize + 4), p->width - 1);
    p->hot_y = std::min<int32_t>(U16(d, kDirHeaderSize + 6), p->height - 1);
  }
  return p;
}

// ---- Animated cursors ----

struct Chunk {
  std::string_view id;
  std::span<const uint8_t> data;
};

// The chunks of a RIFF body; false when one runs past the end.
bool ReadChunks(std::span<const uint8_t> body, std::vector<Chunk>& out) {
  size_t at = 0;
  // Trailing bytes too few for a chunk header are ignored.
  while (at + 8 <= body.size()) {
    const uint32_t size = U32(body, at + 4);
    if (!RangeInside(at + 8, size, body.size())) return false;
    out.push_back({std::string_view(reinterpret_cast<const char*>(body.data() + at), 4), body.subspan(at + 8, size)});
    // Odd-sized chunks are padded to an even length: a size of 5 puts the next chunk 14 bytes on.
    at += 8 + size + (size & 1);
  }
  return true;
}

bool IsId(std::span<const uint8_t> d, size_t at, std::string_view id) {
  return d.size() >= at + 4 && std::string_view(reinterpret_cast<const char*>(d.data() + at), 4) == id;
}

// An absent chunk gives an empty table, and the caller then uses its fallback. A chunk too short
// for `steps` entries fails the whole file.
std::optional<std::vector<uint32_t>> Table(const Chunk* c, uint32_t steps) {
  if (!c) return std::vector<uint32_t>{};
  if (c->data.size() < size_t(steps) * 4) return std::nullopt;
  std::vector<uint32_t> v(steps);
  for (uint32_t i = 0; i < steps; ++i) v[i] = U32(c->data, size_t(i) * 4);
  return v;
}

std::optional<CursorFileImage> ReadAnimated(std::span<const uint8_t> d) {
  if (!IsId(d, 0, "RIFF") || !IsId(d, 8, "ACON")) return std::nullopt;
  const uint32_t riff_size = U32(d, 4);
  if (riff_size < 4) return std::nullopt;
  std::vector<Chunk> chunks;
  // The body starts after "RIFF", the size and "ACON" (12 bytes). It ends at the RIFF size plus
  // its 8-byte header or at the span's end, whichever comes first.
  if (!ReadChunks(d.subspan(12, std::min<size_t>(d.size(), size_t(riff_size) + 8) - 12), chunks)) return std::nullopt;
  const Chunk *header = nullptr, *rate = nullptr, *seq = nullptr;
  CursorFileImage image;
  // If a chunk id appears twice, the last one wins. The pointers stay valid because `chunks` is
  // not changed after this point.
  for (const Chunk& c : chunks) {
    if (c.id == "anih") header = &c;
    if (c.id == "rate") rate = &c;
    if (c.id == "seq ") seq = &c;
    // A frame list begins with its 4-byte "fram" type, followed by its own chunks.
    if (c.id != "LIST" || !IsId(c.data, 0, "fram")) continue;
    std::vector<Chunk> frames;
    if (!ReadChunks(c.data.subspan(4), frames)) return std::nullopt;
    for (const Chunk& f : frames) {
      if (f.id != "icon") continue;
      // Any frame that fails, or too many frames, fails the whole file.
      if (image.pictures.size() >= kCursorMaxFrames) return std::nullopt;
      std::optional<HostCursorImage> p = ReadStatic(f.data);
      if (!p) return std::nullopt;
      image.pictures.push_back(std::move(*p));
    }
  }
  if (!header || header->data.size() < kAniHeaderSize || image.pictures.empty()) return std::nullopt;
  const uint32_t frame_count = U32(header->data, 4), steps = U32(header->data, 8);
  const uint32_t display_rate = U32(header->data, 28), attributes = U32(header->data, 32);
  // The frames must be flagged as icon or cursor files, and the declared frame count must equal
  // the frames decoded.
  if (!(attributes & kAniFramesAreCursorFiles) || frame_count != image.pictures.size()) return std::nullopt;
  if (steps == 0 || steps > kCursorMaxSteps) return std::nullopt;
  const std::optional<std::vector<uint32_t>> rates = Table(rate, steps), order = Table(seq, steps);
  if (!rates || !order) return std::nullopt;
  for (uint32_t i = 0; i < steps; ++i) {
    // Without a seq table, step i shows picture i, so more steps than pictures fails below.
    const uint32_t picture = seq ? (*order)[i] : i;
    if (picture >= image.pictures.size()) return std::nullopt;
    // A per-step rate takes precedence over the header's display rate.
    image.steps.push_back({picture, CursorJiffiesToMs(rate ? (*rates)[i] : display_rate)});
  }
  return image;
}

}  // namespace

uint32_t CursorJiffiesToMs(uint32_t jiffies) {
  // Zero jiffies counts as one. For example, 10 jiffies gives 10*1000/60 = 166 ms and 0 gives 16
  // ms.
  const uint64_t ms = uint64_t(std::max<uint32_t>(jiffies, 1)) * 1000 / kJiffiesPerSecond;
  return static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
}

std::optional<CursorFileImage> CursorFileRead(std::span<const uint8_t> data) {
  // A RIFF file is animated or nothing; it is never retried as a static file.
  if (IsId(data, 0, "RIFF")) return ReadAnimated(data);
  std::optional<HostCursorImage> p = ReadStatic(data);
  if (!p) return std::nullopt;
  CursorFileImage image;
  image.pictures.push_back(std::move(*p));
  return image;
}
