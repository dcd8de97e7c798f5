// Surfaces: 32-bit images in memory that the engine draws on and from.
//
// Pixels are 32-bit words 0x00RRGGBB (bytes blue, green, red, fourth byte)
// kept bottom-up: the row at top-down position y starts at pixel index
// (height - 1 - y) * width. A surface may carry a mask of the same layout
// (white transparent, black opaque) and a sprite-pattern table.
//
// Two forms of buffer exist. A "bitmap" surface (Create) stands in for a
// GDI DIB section: width * height pixels that the GDI-style operations
// (stretching, brush fills, thumbnail encoding, decoding) accept. A buffer
// surface (CreateBuffer) is a plain heap block of (width + 7) * height
// pixels whose rows use width pixels; the GDI-style operations leave it
// alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One frame of a sprite pattern: 32 bytes on disk, eight little-endian
// signed 32-bit integers.
struct SpriteFrame {
  int32_t x = 0;        // source x
  int32_t y = 0;        // source y
  int32_t width = 0;
  int32_t height = 0;
  int32_t wait = 0;
  int32_t mode = 0;     // animation mode; 0 keeps the sprite's mode
  int32_t unused = 0;
  int32_t command = 0;  // 0 show, 1 jump to frame x, 2 switch to pattern x
};

// Sprite frames cut from an image, split into patterns by all-zero records.
struct SpritePatternTable {
  std::vector<SpriteFrame> frames;
  int32_t frameCount = 0;
  int32_t patternCount = 0;
  std::vector<int32_t> patternStart;   // index of each pattern's first frame
  std::vector<int32_t> patternLength;  // frames in each pattern

  // Copies size / 32 records from data and splits them into patterns.
  // Always true.
  bool Parse(const uint8_t* data, size_t size);
  void Clear();
};

enum SurfaceKind : int32_t {
  kSurfaceEmpty = 0,
  kSurfaceOpaque = 1,
  kSurfaceMask = 2,         // colour with a per-pixel mask
  kSurfaceColourKey = 3,    // the bottom-left pixel is the transparent colour
  kSurfaceAdditive = 4,     // added through the mask
  kSurfaceSubtractive = 5,  // subtracted through the mask
};

// Largest surface the engine makes, in pixels overall (with the slack of a
// heap surface's rows; a picture's surface has none): 128 MiB of colour, as
// much again for a mask.
// Either side may be long, so that a tall staff roll or a wide panorama loads.
constexpr int64_t kSurfaceMaxPixels = int64_t{1} << 25;
// Pixels a heap surface keeps after each row.
constexpr int64_t kSurfaceRowSlack = 7;

// Pixel blocks come from calloc, so that large zero-filled surfaces cost
// only the pages that are drawn on.
struct SurfacePixelFree {
  void operator()(uint32_t* p) const;
  void operator()(uint64_t* p) const;
};
using SurfacePixelStore = std::unique_ptr<uint32_t[], SurfacePixelFree>;

// Composition's packed copy of a masked surface (graphics/surface_pack.h):
// one word a pixel, kept while the surface's pixels stay as they were.
struct SurfacePackedCopy {
  SurfacePixelStore pixels;
  std::unique_ptr<uint64_t[], SurfacePixelFree> runs;  // uniform runs of each row (graphics/blit_rows.h)
  size_t count = 0;               // pixels allocated
  uint64_t generation = ~0ull;    // the surface's generation the copy holds
  const uint32_t* colour = nullptr;  // the buffers it was made from
  const uint32_t* mask = nullptr;
  bool alphaInFourth = false;     // the mask's fourth byte is 255 minus its grey
  uint64_t seen = ~0ull;          // generation last drawn without a copy
  uint64_t refused = ~0ull;       // generation found not packable
};

class classSurface;
// Makes the colour bitmap of a surface being decoded (Release first, kind 1),
// zero-filled or not. Decoders that write every pixel skip the filling.
bool SurfaceAllocate(classSurface& surface, int32_t w, int32_t h, bool zero);
// CreateMask, zero-filled or not.
bool SurfaceAllocateMask(classSurface& surface, bool zero);

class classSurface {
 public:
  classSurface();
  ~classSurface();
  classSurface(const classSurface&) = delete;
  classSurface& operator=(const classSurface&) = delete;

  int32_t kind = kSurfaceEmpty;
  bool colourBitmap = false;  // the colour pixels are a bitmap (not a heap buffer)
  uint32_t* colourBits = nullptr;
  bool maskBitmap = false;  // the mask pixels are a bitmap (not a heap buffer)
  uint32_t* maskBits = nullptr;
  int32_t bitDepth = 0;
  int32_t height = 0;
  int32_t width = 0;
  std::string fileName;      // empty: none
  std::string maskFileName;  // empty: none
  SpritePatternTable patterns;

  // Frees both buffers and both names; kind, depth and size become 0. The
  // pattern table is kept. Always true.
  bool Release();
  // A zero-filled bitmap surface; kind 1. On failure kind stays 0 (the size
  // is still recorded) and the result is false.
  bool Create(int32_t w, int32_t h, int32_t depth);
  // A zero-filled heap surface of (w + 7) * h pixels; kind 1.
  bool CreateBuffer(int32_t w, int32_t h, int32_t depth);
  // Replaces any mask by a zero-filled one of the surface's size: a bitmap
  // for a bitmap surface, else a heap block of (width + 7) * height pixels.
  // The kind is left to the caller.
  bool CreateMask();
  // Kinds 2, 4 and 5 only: a bitmap mask becomes 0x00FFFFFF over width x
  // height; a heap mask is filled with the byte 255. Always true.
  bool ClearMask();
  // Exchanges the colour and the mask buffers. Always true.
  bool SwapBuffers();
  void SetFileName(const std::string& name);
  void SetMaskFileName(const std::string& name);

  // Image loading (graphics/image.cpp). A file's bytes come from the
  // archives, else from the disk.
  bool LoadGraphic(const std::string& name);
  bool LoadMaskGraphic(const std::string& name);
  // Decodes a BMP, PNG or ZVG block by its magic (after Release); a failure
  // leaves the surface empty.
  bool LoadMemory(const uint8_t* block, size_t size);
  bool LoadBmp(const uint8_t* block, size_t size);
  bool LoadPng(const uint8_t* block, size_t size);
  bool LoadMaskBmp(const uint8_t* block, size_t size);
  bool LoadMaskPng(const uint8_t* block, size_t size);

  // A 24-bit bottom-up BMP file image of a bitmap surface (graphics/blit.cpp):
  // rows of 3 * width + (width mod 4) bytes after 54 bytes of headers. False
  // for a heap surface or an empty one.
  bool ToBmp(std::vector<uint8_t>& out) const;

  // Every change to the pixels of either buffer calls Changed(): the
  // operations here and in graphics/blit.h do it themselves; code that
  // writes through colourBits or maskBits calls it once it is done.
  // Copies kept for drawing (graphics/surface_pack.h) are then out of date.
  void Changed() { ++generation_; }
  uint64_t Generation() const { return generation_; }
  // Kept beside the pixels by composition; changed under the same lock as
  // the pixels (LayerLock for layer images).
  mutable SurfacePackedCopy packed;

  // Sizes of the two buffers in bytes (0 when absent).
  size_t ColourBufferBytes() const { return colourCount_ * 4; }
  size_t MaskBufferBytes() const { return maskCount_ * 4; }

 private:
  SurfacePixelStore colourStore_;
  size_t colourCount_ = 0;
  SurfacePixelStore maskStore_;
  size_t maskCount_ = 0;
  uint64_t generation_ = 0;
  friend bool SurfaceAllocate(classSurface& surface, int32_t w, int32_t h, bool zero);
  friend bool SurfaceAllocateMask(classSurface& surface, bool zero);
};

// Every constructed surface, in construction order.
extern std::vector<classSurface*>& SurfaceList;

// Pixel access for the layer code.
struct SurfacePixelAccess {
  uint32_t* bits = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};
void SurfacePixels(const classSurface& surface, SurfacePixelAccess& out);

// Whether a size can be made: both sides above 0 and at most
// kSurfaceMaxPixels in all, counting row_slack spare pixels after each row
// (kSurfaceRowSlack for a heap surface, 0 for a picture's).
bool SurfaceSizeValid(int64_t w, int64_t h, int64_t row_slack = 0);
