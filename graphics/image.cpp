#include "graphics/image.h"

#include <png.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/archive.h"
#include "base/error_log.h"
#include "base/file_access.h"
#include "platform/files.h"
#include "platform/win_codes.h"

bool GraphicDecodeRetry = false;
bool MaskGraphicDecodeRetry = false;
classSurface GraphicFontSurface;
classSurface OriginalFontSurface;

namespace {

constexpr uint32_t kLow24 = 0x00FFFFFFu;

// The size of the picture that the last decode on this thread refused for
// its size alone (0 x 0: none), so that the box can say so.
thread_local int64_t TooLargeWidth = 0;
thread_local int64_t TooLargeHeight = 0;

// Whether a picture's size can be made; a size refused is noted.
bool PictureSizeValid(int64_t w, int64_t h) {
  if (SurfaceSizeValid(w, h)) return true;
  if (w > 0 && h > 0) TooLargeWidth = w, TooLargeHeight = h;
  return false;
}

// ---- Little-endian field reader over a block ------------------------------

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Has(uint64_t offset, uint64_t n) const { return offset <= size_ && n <= size_ - offset; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(data_[at] | (data_[at + 1] << 8)); }
  uint32_t U32(size_t at) const {
    return static_cast<uint32_t>(data_[at]) | (static_cast<uint32_t>(data_[at + 1]) << 8) |
           (static_cast<uint32_t>(data_[at + 2]) << 16) | (static_cast<uint32_t>(data_[at + 3]) << 24);
  }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  const uint8_t* At(size_t at) const { return data_ + at; }
  size_t Size() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

bool IsBmp(const uint8_t* p, size_t n) { return n >= 2 && p[0] == 'B' && p[1] == 'M'; }
bool IsZvg(const uint8_t* p, size_t n) { return n >= 3 && p[0] == 'Z' && p[1] == 'V' && p[2] == 'G'; }
bool IsPng(const uint8_t* p, size_t n) { return n >= 4 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G'; }
bool IsReversedPng(const uint8_t* p, size_t n) { return n >= 4 && p[1] == 'G' && p[2] == 'N' && p[3] == 'P'; }

// ---- BMP ----------------------------------------------------------------------

struct BmpInfo {
  int32_t width = 0;
  int32_t height = 0;  // rows, always positive
  bool topDown = false;
  uint32_t bpp = 0;
  uint32_t compression = 0;
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue bit fields
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  size_t bitsOffset = 0;
  size_t bitsSize = 0;  // bytes available for the pixels
};

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

bool ParseBmp(const ByteReader& in, BmpInfo& info) {
  if (!in.Has(0, 18) || !IsBmp(in.At(0), in.Size())) return false;
  const uint32_t headerSize = in.U32(14);
  if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124) return false;
  if (!in.Has(14, headerSize)) return false;
  const int32_t width = in.I32(18);
  const int32_t height = in.I32(22);
  info.bpp = in.U16(28);
  info.compression = in.U32(30);
  const uint32_t coloursUsed = in.U32(46);
  if (height == INT32_MIN) return false;
  info.width = width;
  info.height = height < 0 ? -height : height;
  info.topDown = height < 0;
  if (!PictureSizeValid(info.width, info.height)) return false;

  switch (info.bpp) {
    case 1:
      if (info.compression != kBiRgb) return false;
      break;
    case 4:
      if (info.compression != kBiRgb && info.compression != kBiRle4) return false;
      break;
    case 8:
      if (info.compression != kBiRgb && info.compression != kBiRle8) return false;
      break;
    case 16:
    case 32:
      if (info.compression != kBiRgb && info.compression != kBiBitfields) return false;
      break;
    case 24:
      if (info.compression != kBiRgb) return false;
      break;
    default:
      return false;
  }
  // Compressed images are stored bottom-up only.
  if (info.topDown && (info.compression == kBiRle8 || info.compression == kBiRle4)) return false;

  uint64_t tableOffset = 14 + uint64_t{headerSize};
  if (info.compression == kBiBitfields) {
    // The three masks follow a 40-byte header, or lie inside a longer one.
    const uint64_t at = 14 + 40;
    if (!in.Has(at, 12)) return false;
    for (int i = 0; i < 3; ++i) info.masks[i] = in.U32(static_cast<size_t>(at) + 4 * i);
    if (headerSize == 40) tableOffset += 12;
  } else if (info.bpp == 16) {
    info.masks[0] = 0x7C00;
    info.masks[1] = 0x03E0;
    info.masks[2] = 0x001F;
  }
  if (info.bpp <= 8) {
    const uint32_t maxEntries = 1u << info.bpp;
    const uint32_t entries = coloursUsed == 0 ? maxEntries : std::min(coloursUsed, maxEntries);
    if (!in.Has(tableOffset, uint64_t{entries} * 4)) return false;
    info.palette.resize(entries);
    for (uint32_t i = 0; i < entries; ++i) info.palette[i] = in.U32(static_cast<size_t>(tableOffset) + 4 * i) & kLow24;
  }

  const uint32_t offset = in.U32(10);
  if (offset >= in.Size()) return false;
  info.bitsOffset = offset;
  info.bitsSize = in.Size() - offset;
  if (info.compression == kBiRgb || info.compression == kBiBitfields) {
    // Every row, the last one possibly without its padding.
    const uint64_t stride = (uint64_t{static_cast<uint32_t>(info.width)} * info.bpp + 31) / 32 * 4;
    const uint64_t lastRow = (uint64_t{static_cast<uint32_t>(info.width)} * info.bpp + 7) / 8;
    if (stride * static_cast<uint64_t>(info.height - 1) + lastRow > info.bitsSize) return false;
  }
  return true;
}

// Scales a bit field to 8 bits.
struct FieldScale {
  uint32_t mask = 0, shift = 0, max = 0;
  explicit FieldScale(uint32_t m) : mask(m) {
    if (m == 0) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  uint32_t operator()(uint32_t v) const {
    if (max == 0) return 0;
    const uint64_t x = (v & mask) >> shift;
    return static_cast<uint32_t>((x * 255 + max / 2) / max);
  }
};

inline uint32_t PaletteColour(const BmpInfo& info, uint32_t index) {
  return index < info.palette.size() ? info.palette[index] : 0;
}

// RLE pixels: writes what the codes give into a zero-filled bottom-up
// buffer; false when the data end before the image does.
bool DecodeRle(const BmpInfo& info, const uint8_t* p, size_t n, uint32_t* bits) {
  const bool four = info.compression == kBiRle4;
  const int64_t w = info.width, h = info.height;
  int64_t x = 0, y = 0;
  size_t pos = 0;
  auto put = [&](uint32_t index) {
    if (x < w && y < h) bits[y * w + x] = PaletteColour(info, index);
    ++x;
  };
  while (y < h) {
    if (n - pos < 2) return false;
    const uint32_t count = p[pos], value = p[pos + 1];
    pos += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count && x < w; ++i) put(four ? ((i & 1) ? (value & 15) : (value >> 4)) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // move
      if (n - pos < 2) return false;
      x += p[pos];
      y += p[pos + 1];
      pos += 2;
    } else {  // absolute run of value pixels, padded to 16 bits
      const size_t bytes = four ? (value + 3) / 4 * 2 : (value + 1) / 2 * 2;
      if (n - pos < bytes) return false;
      for (uint32_t i = 0; i < value && x < w; ++i)
        put(four ? ((i & 1) ? (p[pos + i / 2] & 15) : (p[pos + i / 2] >> 4)) : p[pos + i]);
      pos += bytes;
    }
  }
  return true;
}

// Writes the image's pixels, bottom-up with rows of width pixels, into bits
// (zero-filled for compressed images). False for broken compressed data.
bool DecodeBmpPixels(const BmpInfo& info, const ByteReader& in, uint32_t* bits) {
  const uint8_t* data = in.At(info.bitsOffset);
  if (info.compression == kBiRle8 || info.compression == kBiRle4) return DecodeRle(info, data, info.bitsSize, bits);
  const size_t w = static_cast<size_t>(info.width), h = static_cast<size_t>(info.height);
  const size_t stride = (w * info.bpp + 31) / 32 * 4;
  const FieldScale red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]);
  for (size_t row = 0; row < h; ++row) {
    const uint8_t* s = data + row * stride;
    uint32_t* d = bits + (info.topDown ? h - 1 - row : row) * w;
    switch (info.bpp) {
      case 1:
      case 4:
      case 8: {
        const uint32_t perByte = 8 / info.bpp, valueMask = (1u << info.bpp) - 1;
        for (size_t x = 0; x < w; ++x) {
          const uint32_t shift = 8 - info.bpp * (1 + static_cast<uint32_t>(x % perByte));
          d[x] = PaletteColour(info, (s[x / perByte] >> shift) & valueMask);
        }
        break;
      }
      case 16:
        for (size_t x = 0; x < w; ++x) {
          const uint32_t v = static_cast<uint32_t>(s[2 * x] | (s[2 * x + 1] << 8));
          d[x] = (red(v) << 16) | (green(v) << 8) | blue(v);
        }
        break;
      case 24:
        for (size_t x = 0; x < w; ++x)
          d[x] = static_cast<uint32_t>(s[3 * x]) | (static_cast<uint32_t>(s[3 * x + 1]) << 8) |
                 (static_cast<uint32_t>(s[3 * x + 2]) << 16);
        break;
      case 32:
        for (size_t x = 0; x < w; ++x) {
          const uint32_t v = static_cast<uint32_t>(s[4 * x]) | (static_cast<uint32_t>(s[4 * x + 1]) << 8) |
                             (static_cast<uint32_t>(s[4 * x + 2]) << 16) | (static_cast<uint32_t>(s[4 * x + 3]) << 24);
          d[x] = info.compression == kBiBitfields ? ((red(v) << 16) | (green(v) << 8) | blue(v)) : (v & kLow24);
        }
        break;
    }
  }
  return true;
}

// ---- PNG ----------------------------------------------------------------------

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void PngRead(png_structp png, png_bytep out, size_t length) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > src->size - src->pos) png_error(png, "unexpected end of data");
  std::memcpy(out, src->data + src->pos, length);
  src->pos += length;
}

[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarn(png_structp, png_const_charp) {}

// What a decode needs once the header is known: a buffer of width x height
// pixels, bottom-up (Prepare), and the finishing of each decoded row into
// it (FinishRow). Interlaced images are decoded into the buffer's rows and
// finished in place; others one row at a time through a row of their own.
struct PngTarget {
  uint32_t max_side = 0;  // 0: the surfaces' limits only
  uint32_t width = 0;
  uint32_t height = 0;
  bool alpha = false;
  std::vector<png_bytep> rows;
  std::vector<uint32_t> row;
  virtual ~PngTarget() = default;
  virtual uint32_t* Prepare() = 0;  // null when it cannot be made
  virtual void RowDone(const uint32_t* decoded, uint32_t stored) = 0;
};

// Turns a decoded row (bytes red, green, blue, alpha or 0, as PNG stores
// them) into colour pixels 0x00RRGGBB and, when mask is given, mask pixels
// in which transparent parts are white and the alpha byte stays in the
// fourth byte. The row may be the colour row itself. Aligned whole rows
// are written past the cache: they are not read again soon.
void FinishRow(const uint32_t* row, uint32_t* colour, uint32_t* mask, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i keepGreen = _mm_set1_epi32(0x0000FF00);
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i low24 = _mm_set1_epi32(static_cast<int32_t>(kLow24));
  const bool aligned = (reinterpret_cast<uintptr_t>(colour) & 15) == 0 &&
                       (!mask || (reinterpret_cast<uintptr_t>(mask) & 15) == 0) && row != colour;
  for (; i + 4 <= n; i += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i rgb = _mm_or_si128(_mm_and_si128(c, keepGreen),
                                     _mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 16), low),
                                                  _mm_slli_epi32(_mm_and_si128(c, low), 16)));
    __m128i m = _mm_setzero_si128();
    if (mask) {
      const __m128i a = _mm_srli_epi32(c, 24);
      const __m128i spread = _mm_or_si128(_mm_or_si128(a, _mm_slli_epi32(a, 8)), _mm_slli_epi32(a, 16));
      m = _mm_or_si128(_mm_xor_si128(spread, low24), _mm_slli_epi32(a, 24));
    }
    if (aligned) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(colour + i), rgb);
      if (mask) _mm_stream_si128(reinterpret_cast<__m128i*>(mask + i), m);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(colour + i), rgb);
      if (mask) _mm_storeu_si128(reinterpret_cast<__m128i*>(mask + i), m);
    }
  }
  if (aligned) _mm_sfence();
#endif
  for (; i < n; ++i) {
    // Bytes R G B A read as the little-endian word 0xAABBGGRR.
    const uint32_t c = row[i];
    const uint32_t a = c >> 24;
    colour[i] = (c & 0x0000FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
    if (mask) mask[i] = (a << 24) | ((255 - a) * 0x010101u);
  }
}

// Decodes with libpng; every library error ends here as false. Only
// trivially destructible objects live in this frame.
bool ReadPng(const uint8_t* data, size_t size, PngTarget& target) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource source{data, size, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, PngRead);
  // The size is judged below, so that a picture too large is told as such.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  if (!PictureSizeValid(width, height)) png_error(png, "image too large");
  if (target.max_side != 0 && (width > target.max_side || height > target.max_side)) png_error(png, "image too large");
  if (depth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  // Red and blue change places in FinishRow, on the row just decoded.
  const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0;
  if (!alpha) {
    // Transparency by palette or colour key is not a mask.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_strip_alpha(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t{width} * 4) png_error(png, "unexpected row layout");
  target.width = width;
  target.height = height;
  target.alpha = alpha;
  uint32_t* bits = target.Prepare();
  if (!bits) png_error(png, "out of memory");
  // PNG rows run top-down; the first lands in the last buffer row.
  for (png_uint_32 y = 0; y < height; ++y)
    target.rows[y] = reinterpret_cast<png_bytep>(bits + size_t{height - 1 - y} * width);
  if (passes == 1) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, reinterpret_cast<png_bytep>(target.row.data()), nullptr);
      target.RowDone(target.row.data(), height - 1 - y);
    }
  } else {
    png_read_image(png, target.rows.data());
    for (png_uint_32 y = 0; y < height; ++y)
      target.RowDone(reinterpret_cast<const uint32_t*>(target.rows[y]), height - 1 - y);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool PngSignature(const uint8_t* block, size_t size) {
  return block && size > 0 && png_sig_cmp(block, 0, std::min<size_t>(size, 8)) == 0;
}

bool ReserveRows(PngTarget& t) {
  try {
    t.rows.assign(t.height, nullptr);
    t.row.assign(t.width, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Decodes straight into a surface's colour pixels; an image with alpha
// gets a mask in which transparent parts are white (the alpha byte stays
// there) and colour pixels with the fourth byte 0.
struct SurfaceTarget : PngTarget {
  classSurface& surface;
  explicit SurfaceTarget(classSurface& s) : surface(s) {}
  uint32_t* Prepare() override {
    if (!ReserveRows(*this)) return nullptr;
    if (!SurfaceAllocate(surface, static_cast<int32_t>(width), static_cast<int32_t>(height), false)) return nullptr;
    if (alpha && !SurfaceAllocateMask(surface, false)) return nullptr;
    return surface.colourBits;
  }
  void RowDone(const uint32_t* decoded, uint32_t stored) override {
    const size_t at = size_t{stored} * width;
    FinishRow(decoded, surface.colourBits + at, alpha ? surface.maskBits + at : nullptr, width);
  }
};

// Decodes into a buffer of its own.
struct BufferTarget : PngTarget {
  std::vector<uint32_t> pixels;
  uint32_t* Prepare() override {
    if (!ReserveRows(*this)) return nullptr;
    try {
      pixels.resize(size_t{width} * height);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return pixels.data();
  }
  void RowDone(const uint32_t* decoded, uint32_t stored) override {
    FinishRow(decoded, pixels.data() + size_t{stored} * width, nullptr, width);
  }
};

// Decodes into straight-alpha pixels of its own, rows bottom-up as decoded.
struct ArgbTarget : BufferTarget {
  void RowDone(const uint32_t* decoded, uint32_t stored) override {
    uint32_t* out = pixels.data() + size_t{stored} * width;
    for (uint32_t i = 0; i < width; ++i) {
      // Bytes R G B A read as the little-endian word 0xAABBGGRR.
      const uint32_t c = decoded[i];
      const uint32_t a = alpha ? c >> 24 : 0xFFu;
      out[i] = (a << 24) | (c & 0x0000FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
    }
  }
};

// Copies an image (bottom-up, its own size) into the top-left corner of a
// surface's mask, as far as it reaches; the fourth byte becomes 0.
void DrawIntoMask(classSurface& surface, const uint32_t* pixels, int32_t w, int32_t h) {
  if (!surface.maskBits) return;
  surface.Changed();
  const int32_t cols = std::min(w, surface.width), rows = std::min(h, surface.height);
  for (int32_t y = 0; y < rows; ++y) {
    const uint32_t* s = pixels + static_cast<size_t>(h - 1 - y) * w;
    uint32_t* d = surface.maskBits + static_cast<size_t>(surface.height - 1 - y) * surface.width;
    for (int32_t x = 0; x < cols; ++x) d[x] = s[x] & kLow24;
  }
}

// ---- Files and failures -----------------------------------------------------------

// The file's bytes from the archives, else from the disk; a file that
// cannot be read is noted in error.log, with the place of the script that
// asked for it. An empty file gives no bytes.
bool ReadGraphicBytes(const std::string& name, const char* logPrefix, std::vector<uint8_t>& bytes) {
  if (!ReadGameFile(name, bytes)) {
    ErrorLogWriteHere(std::string(logPrefix) + "[" + name + "]");
    return false;
  }
  return !bytes.empty();
}

// The box of a decode failure: a picture refused for its size alone says
// so, with its size and the limit.
int DecodeErrorBox(const std::string& name, uint32_t code) {
  std::string comment = " graphic format decode error(data broken or file read error)";
  if (TooLargeWidth > 0)
    comment = " graphic too large(" + std::to_string(TooLargeWidth) + " x " + std::to_string(TooLargeHeight) +
              " pixels; at most " + std::to_string(kSurfaceMaxPixels) + " pixels in all)";
  // Abort ends the process inside the box function.
  return FileAccessErrorBox(name, code, win::MB_ABORTRETRYIGNORE | win::MB_ICONERROR, false, comment);
}

// A decode failure: the silent second try while the flag is clear, else the
// box until the player ignores it or a retry succeeds.
template <typename Retry>
bool DecodeFailed(bool& flag, uint32_t code, const std::string& name, Retry retry) {
  if (!flag) {
    flag = true;
    if (retry()) {
      flag = false;
      return true;
    }
    return false;
  }
  for (;;) {
    if (DecodeErrorBox(name, code) != win::IDRETRY) return false;
    if (retry()) {
      flag = false;
      return true;
    }
  }
}

}  // namespace

bool classSurface::LoadBmp(const uint8_t* block, size_t size) {
  Release();
  if (!block) return false;
  const ByteReader in(block, size);
  BmpInfo info;
  if (!ParseBmp(in, info)) return false;
  const bool compressed = info.compression == kBiRle8 || info.compression == kBiRle4;
  if (!SurfaceAllocate(*this, info.width, info.height, compressed) || !DecodeBmpPixels(info, in, colourBits)) {
    Release();
    return false;
  }
  return true;
}

bool classSurface::LoadMaskBmp(const uint8_t* block, size_t size) {
  if (!block) return false;
  const ByteReader in(block, size);
  BmpInfo info;
  if (!ParseBmp(in, info)) return false;
  const SurfacePixelStore pixels(static_cast<uint32_t*>(
      std::calloc(static_cast<size_t>(info.width) * static_cast<size_t>(info.height), sizeof(uint32_t))));
  if (!pixels || !DecodeBmpPixels(info, in, pixels.get())) return false;
  CreateMask();
  DrawIntoMask(*this, pixels.get(), info.width, info.height);
  kind = kSurfaceMask;
  return true;
}

bool classSurface::LoadPng(const uint8_t* block, size_t size) {
  Release();
  if (!PngSignature(block, size)) return false;
  SurfaceTarget target(*this);
  if (!ReadPng(block, size, target)) {
    Release();
    return false;
  }
  if (target.alpha) kind = kSurfaceMask;
  return true;
}

bool PngDecodeArgb(const uint8_t* block, size_t size, uint32_t max_side, uint32_t* width, uint32_t* height,
                   std::vector<uint32_t>& argb) {
  if (!PngSignature(block, size)) return false;
  ArgbTarget target;
  target.max_side = max_side;
  if (!ReadPng(block, size, target)) return false;
  argb.resize(target.pixels.size());
  for (uint32_t y = 0; y < target.height; ++y) {
    const uint32_t* row = target.pixels.data() + size_t{target.height - 1 - y} * target.width;
    std::copy(row, row + target.width, argb.begin() + static_cast<ptrdiff_t>(size_t{y} * target.width));
  }
  *width = target.width;
  *height = target.height;
  return true;
}

bool classSurface::LoadMaskPng(const uint8_t* block, size_t size) {
  if (!PngSignature(block, size)) return false;
  BufferTarget target;
  if (!ReadPng(block, size, target)) return false;
  CreateMask();
  DrawIntoMask(*this, target.pixels.data(), static_cast<int32_t>(target.width), static_cast<int32_t>(target.height));
  kind = kSurfaceMask;
  return true;
}

bool ZvgDecode(classSurface& surface, const uint8_t* block, size_t size) {
  const ByteReader in(block, size);
  if (!block || !in.Has(0, 12) || !IsZvg(block, size)) return false;
  const uint32_t headerSize = std::min<uint32_t>(in.U32(8), 64);
  if (!in.Has(0, headerSize)) return false;
  uint8_t raw[64] = {};
  std::memcpy(raw, block, headerSize);
  const ByteReader header(raw, sizeof raw);
  const uint16_t mode = header.U16(6);

  // A section of the block; false when it lies outside.
  struct Section {
    const uint8_t* data = nullptr;
    size_t size = 0;
  };
  auto section = [&](size_t at, Section& out) {
    const uint32_t offset = header.U32(at), length = header.U32(at + 4);
    out = {};
    if (length == 0) return true;
    if (!in.Has(offset, length)) return false;
    out = {block + offset, length};
    return true;
  };
  // An image section with its PNG signature put right when stored "GNP".
  auto pngOf = [](const Section& s, std::vector<uint8_t>& copy) -> const uint8_t* {
    if (IsPng(s.data, s.size)) return s.data;
    copy.assign(s.data, s.data + s.size);
    std::memcpy(copy.data() + 1, "PNG", 3);
    return copy.data();
  };

  Section colour, mask, table;
  if (!section(0x28, colour) || !section(0x30, mask) || !section(0x38, table)) return false;
  std::vector<uint8_t> copy;
  if (colour.size) {
    bool ok = true;
    if (IsBmp(colour.data, colour.size))
      ok = surface.LoadBmp(colour.data, colour.size);
    else if (IsPng(colour.data, colour.size) || IsReversedPng(colour.data, colour.size))
      ok = surface.LoadPng(pngOf(colour, copy), colour.size);
    if (!ok) return false;
  }
  if (mask.size) {
    if (!surface.colourBitmap) return false;
    bool ok = true;
    if (IsBmp(mask.data, mask.size))
      ok = surface.LoadMaskBmp(mask.data, mask.size);
    else if (IsPng(mask.data, mask.size) || IsReversedPng(mask.data, mask.size))
      ok = surface.LoadMaskPng(pngOf(mask, copy), mask.size);
    if (!ok) return false;
  }
  if (table.size) surface.patterns.Parse(table.data, table.size);
  if (mode == 2) surface.kind = kSurfaceColourKey;
  return true;
}

bool classSurface::LoadMemory(const uint8_t* block, size_t size) {
  Release();
  if (!block) return false;
  bool ok = false;
  if (IsBmp(block, size))
    ok = LoadBmp(block, size);
  else if (IsZvg(block, size))
    ok = ZvgDecode(*this, block, size);
  else if (IsPng(block, size))
    ok = LoadPng(block, size);
  // A container that failed half-way leaves nothing behind.
  if (!ok) Release();
  return ok;
}

bool classSurface::LoadGraphic(const std::string& name) {
  Release();
  std::vector<uint8_t> bytes;
  if (!ReadGraphicBytes(name, "Graphic Access Error", bytes)) return false;
  TooLargeWidth = TooLargeHeight = 0;
  const bool ok = LoadMemory(bytes.data(), bytes.size());
  SetFileName(name);
  if (ok) return true;
  bytes.clear();
  bytes.shrink_to_fit();
  return DecodeFailed(GraphicDecodeRetry, 1001, name, [&] { return LoadGraphic(name); });
}

bool classSurface::LoadMaskGraphic(const std::string& name) {
  if (name.empty()) return false;
  std::vector<uint8_t> bytes;
  if (!ReadGraphicBytes(name, "AlphaGraphic Access Error", bytes)) return false;
  TooLargeWidth = TooLargeHeight = 0;
  bool matched = true, ok = false;
  if (IsBmp(bytes.data(), bytes.size()))
    ok = LoadMaskBmp(bytes.data(), bytes.size());
  else if (IsZvg(bytes.data(), bytes.size()))
    ok = ZvgDecode(*this, bytes.data(), bytes.size());
  else if (IsPng(bytes.data(), bytes.size()))
    ok = LoadMaskPng(bytes.data(), bytes.size());
  else
    matched = false;
  if (matched) SetMaskFileName(name);
  if (ok) return true;
  bytes.clear();
  bytes.shrink_to_fit();
  return DecodeFailed(MaskGraphicDecodeRetry, 1002, name, [&] { return LoadMaskGraphic(name); });
}

bool GraphicFontLoad(const std::string& name) {
  GraphicFontSurface.LoadGraphic(name);
  return true;
}

bool OriginalFontLoad(const std::string& name) {
  OriginalFontSurface.LoadGraphic(name);
  return true;
}
