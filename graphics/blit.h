// Blits and pixel operations on surfaces (graphics/surface.h).
//
// Source rectangles are sx, sy (inclusive) to sRight, sBottom (exclusive) in
// top-down coordinates; dx, dy is the destination's top-left corner. The
// transparency t runs from 0 (opaque) to 256 (invisible); values outside are
// limited to that range. The source's kind decides how it is drawn:
//   1 opaque (faded by t), 2 through its mask (faded by t), 3 colour key (the
//   bottom-left pixel; t unused), 4 added and 5 subtracted through the mask
//   (t unused). Kind 0 and other values draw nothing.
// A surface of kind 2 without a mask draws as kind 1; kinds 4 and 5 without
// a mask add or subtract every pixel.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/surface.h"

// A rectangle, right and bottom exclusive.
struct SurfaceRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Selects the kind-2 arithmetic: 1 (the default, set at start-up when the
// processor has MMX) the packed 16-bit lane arithmetic; 0 the plain path.
extern uint8_t CpuHasMmx;

void SurfaceBlt(classSurface* dst, int32_t dx, int32_t dy, const classSurface* src, int32_t sx, int32_t sy,
                int32_t sRight, int32_t sBottom, int32_t t);
// Clips the destination rectangle to clip first.
void SurfaceBltClipped(classSurface* dst, int32_t dx, int32_t dy, const classSurface* src, int32_t sx, int32_t sy,
                       int32_t sRight, int32_t sBottom, const SurfaceRect& clip, int32_t t);
// A whole surface drawn at (x, y) with t, for SurfaceBltStackClipped.
struct SurfaceStackItem {
  const classSurface* src = nullptr;
  int32_t x = 0, y = 0, t = 0;
};
// Draws whole surfaces one over another within clip: the pixels that
// SurfaceBltClipped gives drawing each in turn, a target row at a time, so
// that the row stays in the first-level cache while every surface is drawn
// into it. Where the processor has the widest blit variant, masked surfaces
// with a current packed copy (graphics/surface_pack.h) that draw the same
// columns of a row go through it together, each target word read and
// written once. False, having drawn nothing, when a surface is the target's
// own pixels (the caller then draws them one by one).
bool SurfaceBltStackClipped(classSurface* dst, const SurfaceStackItem* items, size_t count, const SurfaceRect& clip);
// Darkens the destination where the source would be drawn, as if the source
// were black (a shadow); kinds 1 to 3.
void SurfaceBltBasic(classSurface* dst, int32_t dx, int32_t dy, const classSurface* src, int32_t sx, int32_t sy,
                     int32_t sRight, int32_t sBottom, int32_t t);
void SurfaceBltBasicClipped(classSurface* dst, int32_t dx, int32_t dy, const classSurface* src, int32_t sx,
                            int32_t sy, int32_t sRight, int32_t sBottom, const SurfaceRect& clip, int32_t t);
// Kinds 1 to 3: each pixel the plain blit would write is mixed with the old
// one through ColorBlend by the blend surface's pixel at the same place.
// The blend surface must have the destination's size, else nothing is drawn.
void SurfaceBltBlendMask(classSurface* dst, int32_t dx, int32_t dy, const classSurface* src, int32_t sx,
                         int32_t sy, int32_t sRight, int32_t sBottom, int32_t t, const classSurface* blend);

// Per-channel mix: factor 0x00FFFFFF gives b, 0 gives a, otherwise
// a_c + floor((b_c - a_c) * f_c / 256) with the fourth byte 0.
uint32_t ColorBlend(uint32_t a, uint32_t b, const uint32_t* factor);

// Halftone stretch of a kind-1 bitmap source into a bitmap destination:
// area average where it shrinks, bilinear where it grows. True when drawn.
bool SurfaceStretchBlt(classSurface* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                       const classSurface* src, int32_t sx, int32_t sy, int32_t sWidth, int32_t sHeight);

// Colours are COLORREFs 0x00BBGGRR. SurfaceFill writes every pixel (false
// without a surface or pixels); SurfaceFillRect fills a rectangle of a bitmap
// surface of kind 1, 2, 4 or 5 (a heap surface is left alone). Always true.
bool SurfaceFill(classSurface* surface, uint32_t colour);
bool SurfaceFillRect(classSurface* surface, const SurfaceRect& rect, uint32_t colour);

// Colour filters on a rectangle limited to the surface; the fourth byte is
// kept.
void SurfaceFilterSepia(classSurface* surface, const SurfaceRect& rect);
void SurfaceFilterGrey(classSurface* surface, const SurfaceRect& rect);
void SurfaceFilterNegative(classSurface* surface, const SurfaceRect& rect);
