// Row kernels behind SurfaceBlt (graphics/blit.h) for the kinds that do
// arithmetic, one entry per kernel with the instruction set to use, so that
// every variant can be checked against the per-pixel arithmetic. SurfaceBlt
// uses BlitIsaBest(). A variant the processor lacks falls back to the best
// one it has.
#pragma once
#include <cstddef>
#include <cstdint>

class classSurface;

// kAvx512 (AVX-512 F and BW) has its own form of the packed kind-2 kernel
// only; the other kernels run their AVX2 form under it.
enum class BlitIsa : uint8_t { kScalar = 0, kSse2 = 1, kAvx2 = 2, kAvx512 = 3 };

// The widest variant this processor runs (checked once).
BlitIsa BlitIsaBest();

// Kind 1 faded: each channel floor((s (256 - k) + d k) / 256), fourth byte 0.
void BlitRowKind1Mix(BlitIsa isa, uint32_t* d, const uint32_t* s, size_t n, uint32_t k);
// Kind 2, plain path: per pixel leave, copy the source word or blend by the
// mask weights (see blit.cpp).
void BlitRowKind2Plain(BlitIsa isa, uint32_t* d, const uint32_t* s, const uint32_t* m, size_t n, uint32_t t);
// Kind 2, packed 16-bit lane path: all four bytes through the lane arithmetic.
void BlitRowKind2Mmx(BlitIsa isa, uint32_t* d, const uint32_t* s, const uint32_t* m, size_t n, uint32_t t);
// Kind 2 from a packed copy (graphics/surface_pack.h): each word's three low
// bytes are the source pixel (fourth byte 0) and its fourth byte the mask's
// grey; the mask's fourth byte is 255 minus the grey when alphaInFourth,
// else 0. Draws what BlitRowKind2Mmx (mmx) or BlitRowKind2Plain draws from
// the planes those words came from.
//
// A packed copy also sums up each row in runs of kPackedRun words from the
// row's start: the entry of a run whose words are all one word is that word
// with kPackedRunUniform set, else 0. Given a row's entries, the widest
// variant draws a uniform run from its entry without reading the row's
// words there (pictures are often one colour over wide areas, above all
// under their fully transparent parts); the others do not need them.
constexpr size_t kPackedRun = 64;
constexpr uint64_t kPackedRunUniform = uint64_t{1} << 32;
// The entries of one row: `count` whole runs, and the column of the row at
// which the drawn words start.
struct PackedRowRuns {
  const uint64_t* entries = nullptr;
  size_t count = 0;
  size_t column = 0;
};
void BlitRowKind2Packed(BlitIsa isa, uint32_t* d, const uint32_t* p, size_t n, uint32_t t, bool mmx,
                        bool alphaInFourth, const PackedRowRuns& runs = PackedRowRuns{});
// One layer of a stack for BlitRowKind2PackedStack: its packed words from
// the drawn column on, its row's runs, t, and whether the mask's fourth byte
// is 255 minus the grey.
struct PackedStackLayer {
  const uint32_t* p = nullptr;
  PackedRowRuns runs;
  uint32_t t = 0;
  bool alphaInFourth = false;
};
// Draws the packed rows of several layers over one another, in order, onto
// n destination words: the words BlitRowKind2Packed (mmx) draws for each in
// turn, but each destination word is read and written once. Only the widest
// variant draws stacks, and only of layers whose runs (where given) start at
// the same column modulo kPackedRun: false, having drawn nothing, otherwise.
bool BlitRowKind2PackedStack(uint32_t* d, size_t n, const PackedStackLayer* layers, size_t count);
// Writes the entries of the whole runs of a row of `width` packed words
// (width / kPackedRun of them).
void PackedRunsFill(const uint32_t* row, size_t width, uint64_t* runs);

// SurfaceBlt (graphics/blit.h) drawn with the row kernels of `isa`, so that
// whole pictures can be checked against the per-pixel arithmetic.
void SurfaceBltIsa(BlitIsa isa, classSurface* dst, int32_t dx, int32_t dy, const classSurface* src, int32_t sx,
                   int32_t sy, int32_t sRight, int32_t sBottom, int32_t t);
