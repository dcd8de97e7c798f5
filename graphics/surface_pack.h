// Packed copies of masked surfaces, for composition.
//
// A masked surface (kind 2) keeps its colour and its mask in two planes, 8
// bytes a pixel, and a masked blit reads both. Most masks are grey (the
// three colour bytes equal) and their fourth byte follows from the grey: 0
// for masks loaded from bitmaps, 255 minus the grey for the alpha of PNG
// images; and colour pixels have a fourth byte of 0. Such a surface fits in
// one word a pixel: the colour's three bytes and the mask's grey in the
// fourth byte. SurfaceBlt draws from that copy when it is current and gives
// the same pixels as from the planes, since it unpacks exactly the words
// the planes hold; composition then reads half the bytes.
//
// The copy costs 4 bytes a pixel (3.7 MB for a 1280 x 720 layer image), and
// its table of uniform runs 8 bytes per 64 pixels of a row (115 KB), while
// it is kept; it is made only for a surface drawn twice without a change in
// between, refreshed when it is drawn again after a change, and freed with
// the surface's pixels (classSurface::Release). Callers hold the lock under
// which the surface's pixels change (LayerLock for layer images).
#pragma once
#include <cstdint>

#include "graphics/blit_rows.h"
#include "graphics/surface.h"

// Composition calls this before it draws a surface whole: on the second
// draw of a masked surface whose pixels have not changed in between, the
// packed copy is made. Nothing happens for surfaces that cannot be packed.
void SurfacePackForDrawing(const classSurface& s);

// The surface's packed copy, bottom-up rows of width words like its planes;
// null when there is none or it is out of date.
const uint32_t* SurfacePackedPixels(const classSurface& s);

// The uniform runs of a stored row of the packed copy (row 0 is the first
// in memory), for drawing from `column` on; empty when there are none.
PackedRowRuns SurfacePackedRowRuns(const classSurface& s, int64_t row, int64_t column);
