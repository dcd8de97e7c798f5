#include "graphics/surface_pack.h"

#include <cstdlib>

#include "graphics/blit_rows.h"

namespace {

constexpr uint32_t kLow24 = 0x00FFFFFFu;
constexpr uint32_t kGreyStep = 0x010101u;  // one grey level in each colour byte
constexpr int kFourthShift = 24;

size_t PixelCount(const classSurface& s) { return static_cast<size_t>(s.width) * static_cast<size_t>(s.height); }

bool Packable(const classSurface& s) {
  return s.kind == kSurfaceMask && s.colourBits && s.maskBits && s.width > 0 && s.height > 0;
}

// Fills the copy from the planes; false when a pixel does not fit: a colour
// fourth byte, a mask that is not grey, or mask fourth bytes that follow
// neither rule throughout (a white mask pixel has 0 under both).
bool Fill(const classSurface& s, uint32_t* out, bool& alphaInFourth) {
  const size_t n = PixelCount(s);
  const uint32_t* c = s.colourBits;
  const uint32_t* m = s.maskBits;
  uint32_t colourFourth = 0, notGrey = 0, notZero = 0, notAlpha = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t grey = m[i] & 0xFFu;
    const uint32_t fourth = m[i] >> kFourthShift;
    colourFourth |= c[i] & ~kLow24;
    notGrey |= (m[i] & kLow24) ^ (grey * kGreyStep);
    notZero |= fourth;
    notAlpha |= fourth ^ (255u - grey);
    out[i] = (c[i] & kLow24) | (grey << kFourthShift);
  }
  alphaInFourth = notZero != 0;
  return colourFourth == 0 && notGrey == 0 && (notZero == 0 || notAlpha == 0);
}

size_t RunsPerRow(const classSurface& s) { return static_cast<size_t>(s.width) / kPackedRun; }

// The uniform runs of every row; none when there is no room for them (the
// rows are then read throughout).
void FillRuns(const classSurface& s, SurfacePackedCopy& p) {
  const size_t perRow = RunsPerRow(s), rows = static_cast<size_t>(s.height);
  p.runs.reset(perRow ? static_cast<uint64_t*>(std::malloc(perRow * rows * sizeof(uint64_t))) : nullptr);
  if (!p.runs) return;
  const size_t width = static_cast<size_t>(s.width);
  for (size_t y = 0; y < rows; ++y) PackedRunsFill(p.pixels.get() + y * width, width, p.runs.get() + y * perRow);
}

bool Current(const classSurface& s) {
  const SurfacePackedCopy& p = s.packed;
  return p.pixels && p.generation == s.Generation() && p.colour == s.colourBits && p.mask == s.maskBits &&
         p.count == PixelCount(s);
}

}  // namespace

void SurfacePackForDrawing(const classSurface& s) {
  SurfacePackedCopy& p = s.packed;
  const uint64_t now = s.Generation();
  if (!Packable(s) || Current(s) || p.refused == now) return;
  if (p.seen != now) {
    p.seen = now;
    return;
  }
  const size_t n = PixelCount(s);
  if (p.count != n) {
    p.pixels.reset(static_cast<uint32_t*>(std::malloc(n * sizeof(uint32_t))));
    p.count = p.pixels ? n : 0;
    if (!p.pixels) return;  // no room: the planes are drawn as before
  }
  p.generation = ~0ull;
  if (!Fill(s, p.pixels.get(), p.alphaInFourth)) {
    p.pixels.reset();
    p.count = 0;
    p.refused = now;
    return;
  }
  p.generation = now;
  p.colour = s.colourBits;
  p.mask = s.maskBits;
  FillRuns(s, p);
}

const uint32_t* SurfacePackedPixels(const classSurface& s) {
  return s.kind == kSurfaceMask && Current(s) ? s.packed.pixels.get() : nullptr;
}

PackedRowRuns SurfacePackedRowRuns(const classSurface& s, int64_t row, int64_t column) {
  const uint64_t* runs = s.packed.runs.get();
  if (!runs || !SurfacePackedPixels(s) || row < 0 || row >= s.height || column < 0) return PackedRowRuns{};
  const size_t perRow = RunsPerRow(s);
  return PackedRowRuns{runs + static_cast<size_t>(row) * perRow, perRow, static_cast<size_t>(column)};
}
