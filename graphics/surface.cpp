/*
 * Keeps a global registry of every live surface, allocates and frees surface pixel blocks, and
 * parses sprite pattern tables from 32-byte records. Each constructor adds the surface to
 * SurfaceList under the list's mutex, and the destructor removes it before releasing the pixels.
 * Every allocation path starts from Release, which calls Changed() and drops any packed copy, then
 * checks the size with SurfaceSizeValid. A mask's layout follows the colour buffer's form: a
 * bitmap has rows of exactly width pixels, and a heap buffer adds kSurfaceRowSlack pixels to each
 * row.
 */
#include "graphics/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// The list must outlive every surface, including global surfaces of other
// files that are destroyed after this file's objects: it is constant
// initialised and never destroyed. Surfaces are made and destroyed on
// both threads, so changes to it are serialised.
struct SurfaceListState {
  std::vector<classSurface*> list;
  std::mutex lock;
};
// The union's empty destructor never runs the member's destructors, so the vector and mutex
// survive static destruction. The constexpr constructor is what lets constinit set the storage up
// before any dynamic initialiser runs.
union SurfaceListStorage {
  SurfaceListState state;
  constexpr SurfaceListStorage() : state() {}
  ~SurfaceListStorage() {}
};
constinit SurfaceListStorage surface_list_storage;

// calloc checks count * 4 for overflow itself, while the malloc path relies on callers having
// passed SurfaceSizeValid. A failed allocation gives an empty store, which callers test.
SurfacePixelStore AllocatePixels(size_t count, bool zero) {
  void* p = zero ? std::calloc(count, sizeof(uint32_t)) : std::malloc(count * sizeof(uint32_t));
  return SurfacePixelStore(static_cast<uint32_t*>(p));
}

bool IsZeroRecord(const uint8_t* p) {
  for (int i = 0; i < 32; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Little-endian: the bytes 01 02 00 00 give 513, and FF FF FF FF gives -1.
int32_t ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

void SurfacePixelFree::operator()(uint32_t* p) const { std::free(p); }
void SurfacePixelFree::operator()(uint64_t* p) const { std::free(p); }

std::vector<classSurface*>& SurfaceList = surface_list_storage.state.list;

bool SpritePatternTable::Parse(const uint8_t* data, size_t size) {
  Clear();
  // Trailing bytes are ignored, so a size of 70 gives 2 records. Null data or a size under 32
  // leaves the table empty.
  const size_t count = data ? size / 32 : 0;
  if (count == 0) return true;
  frames.resize(count);
  std::vector<bool> zero(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = data + i * 32;
    SpriteFrame& f = frames[i];
    f.x = ReadI32(p);
    f.y = ReadI32(p + 4);
    f.width = ReadI32(p + 8);
    f.height = ReadI32(p + 12);
    f.wait = ReadI32(p + 16);
    f.mode = ReadI32(p + 20);
    f.unused = ReadI32(p + 24);
    f.command = ReadI32(p + 28);
    zero[i] = IsZeroRecord(p);
  }
  frameCount = static_cast<int32_t>(count);
  // Each all-zero record ends a pattern; a final run without one is a
  // pattern too. An all-zero record right after another (or first) ends an
  // empty pattern of length 0 that starts at the terminator itself.
  for (size_t i = 0; i < count;) {
    size_t end = i;
    while (end < count && !zero[end]) ++end;
    patternStart.push_back(static_cast<int32_t>(i));
    patternLength.push_back(static_cast<int32_t>(end - i));
    i = end + 1;
  }
  patternCount = static_cast<int32_t>(patternStart.size());
  return true;
}

void SpritePatternTable::Clear() {
  patternStart.clear();
  patternLength.clear();
  patternCount = 0;
  frames.clear();
  frameCount = 0;
}

classSurface::classSurface() {
  std::lock_guard<std::mutex> guard(surface_list_storage.state.lock);
  SurfaceList.push_back(this);
}

classSurface::~classSurface() {
  {
    std::lock_guard<std::mutex> guard(surface_list_storage.state.lock);
    std::erase(SurfaceList, this);
  }
  Release();
  patterns.Clear();
}

bool classSurface::Release() {
  // Changed() comes first so that anything compared against the generation sees the old pixels as
  // gone. Resetting packed frees the composition copy's blocks.
  Changed();
  packed = SurfacePackedCopy{};
  kind = kSurfaceEmpty;
  bitDepth = 0;
  height = 0;
  width = 0;
  colourStore_.reset();
  colourCount_ = 0;
  colourBits = nullptr;
  colourBitmap = false;
  maskStore_.reset();
  maskCount_ = 0;
  maskBits = nullptr;
  maskBitmap = false;
  fileName.clear();
  maskFileName.clear();
  return true;
}

// For example, 8192 x 4096 is exactly 2^25 and passes with no slack. With slack 7, 8199 * 4096
// exceeds the limit and fails. The per-side checks keep the product within int64.
bool SurfaceSizeValid(int64_t w, int64_t h, int64_t row_slack) {
  return w > 0 && h > 0 && w <= kSurfaceMaxPixels && h <= kSurfaceMaxPixels &&
         (w + row_slack) * h <= kSurfaceMaxPixels;
}

bool SurfaceAllocate(classSurface& surface, int32_t w, int32_t h, bool zero) {
  surface.Release();
  surface.width = w;
  surface.height = h;
  surface.bitDepth = 32;
  // The size is stored before validation, so on failure width and height stay set while kind stays
  // 0 and there is no buffer.
  if (!SurfaceSizeValid(w, h)) return false;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  surface.colourStore_ = AllocatePixels(count, zero);
  if (!surface.colourStore_) return false;
  surface.colourCount_ = count;
  surface.colourBits = surface.colourStore_.get();
  surface.colourBitmap = true;
  surface.kind = kSurfaceOpaque;
  return true;
}

bool classSurface::Create(int32_t w, int32_t h, int32_t depth) {
  // Every surface holds 32-bit pixels; the depth is recorded as given.
  const bool ok = SurfaceAllocate(*this, w, h, true);
  // This overwrites the 32 set by SurfaceAllocate, even when allocation failed.
  bitDepth = depth;
  return ok;
}

bool classSurface::CreateBuffer(int32_t w, int32_t h, int32_t depth) {
  Release();  // a new generation
  width = w;
  height = h;
  bitDepth = depth;
  if (!SurfaceSizeValid(w, h, kSurfaceRowSlack)) return false;
  // Each row gets 7 spare pixels, so w = 10 and h = 2 allocate 34 pixels.
  const size_t count = static_cast<size_t>(w + kSurfaceRowSlack) * static_cast<size_t>(h);
  colourStore_ = AllocatePixels(count, true);
  if (!colourStore_) return false;
  colourCount_ = count;
  colourBits = colourStore_.get();
  colourBitmap = false;
  kind = kSurfaceOpaque;
  return true;
}

bool classSurface::CreateMask() { return SurfaceAllocateMask(*this, true); }

bool SurfaceAllocateMask(classSurface& s, bool zero) {
  s.Changed();
  // The old mask is dropped before validation, so any failure leaves the surface without a mask.
  s.maskStore_.reset();
  s.maskCount_ = 0;
  s.maskBits = nullptr;
  s.maskBitmap = false;
  const int64_t slack = s.colourBitmap ? 0 : kSurfaceRowSlack;
  if (!SurfaceSizeValid(s.width, s.height, slack)) return false;
  const size_t w = static_cast<size_t>(s.width + slack);
  const size_t count = w * static_cast<size_t>(s.height);
  s.maskStore_ = AllocatePixels(count, zero);
  if (!s.maskStore_) return false;
  s.maskCount_ = count;
  s.maskBits = s.maskStore_.get();
  s.maskBitmap = s.colourBitmap;
  return true;
}

bool classSurface::ClearMask() {
  // Any other kind returns true with the mask untouched.
  if (kind != kSurfaceMask && kind != kSurfaceAdditive && kind != kSurfaceSubtractive) return true;
  if (!maskBits) return true;
  Changed();
  if (maskBitmap) {
    const size_t n = std::min(maskCount_, static_cast<size_t>(width) * static_cast<size_t>(height));
    std::fill_n(maskBits, n, 0x00FFFFFFu);
  } else {
    // The whole heap block, slack included, becomes 0xFFFFFFFF per pixel. The bitmap branch
    // instead leaves each fourth byte at 0.
    std::memset(maskBits, 0xFF, maskCount_ * 4);
  }
  return true;
}

bool classSurface::SwapBuffers() {
  Changed();
  // Stores, counts, pointers and bitmap flags are swapped together, so each pointer stays matched
  // to its block and size. Kind and dimensions are unchanged.
  std::swap(colourStore_, maskStore_);
  std::swap(colourCount_, maskCount_);
  std::swap(colourBits, maskBits);
  std::swap(colourBitmap, maskBitmap);
  return true;
}

void classSurface::SetFileName(const std::string& name) { fileName = name; }

void classSurface::SetMaskFileName(const std::string& name) { maskFileName = name; }

void SurfacePixels(const classSurface& surface, SurfacePixelAccess& out) {
  out.bits = surface.colourBits;
  out.width = surface.width;
  out.height = surface.height;
}
