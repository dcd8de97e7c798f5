// Image decoding: BMP, PNG and the ZVG container, into surfaces.
//
// The loaders themselves are members of classSurface (graphics/surface.h):
// LoadGraphic, LoadMaskGraphic, LoadMemory, LoadBmp, LoadPng, LoadMaskBmp and
// LoadMaskPng. A ZVG file packs a colour image, a mask image (each a whole
// BMP or PNG, a PNG possibly signed "GNP") and a sprite-pattern table.
//
// A missing file appends "Graphic Access Error[name]" (or "AlphaGraphic
// Access Error[name]"), and the place of the script statement that asked for
// it when a script runs on the thread, to error.log and fails without a box. A file that
// does not decode is tried once more silently, then reported in the
// Abort/Retry/Ignore box "File Access Error" (code 1001 colour, 1002 mask).
// A failed colour load leaves the surface empty (kind 0) with its name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/surface.h"

// Decodes a ZVG container into the surface; false when a section lies
// outside the block or an image inside fails to decode.
bool ZvgDecode(classSurface& surface, const uint8_t* block, size_t size);

// Decodes a PNG into straight-alpha pixels 0xAARRGGBB in top-down rows
// (opaque where the image has no alpha channel), for pictures that are not
// surfaces (cursor images). False when the block is not a PNG, does not
// decode, or is wider or taller than max_side.
bool PngDecodeArgb(const uint8_t* block, size_t size, uint32_t max_side, uint32_t* width, uint32_t* height,
                   std::vector<uint32_t>& argb);

// Set during a silent second try and after an ignored failure; cleared when a
// retried load succeeds. One for colour loads, one for mask loads.
extern bool GraphicDecodeRetry;
extern bool MaskGraphicDecodeRetry;

// The graphic font and the original font, loaded by name. Always true.
extern classSurface GraphicFontSurface;
extern classSurface OriginalFontSurface;
bool GraphicFontLoad(const std::string& name);
bool OriginalFontLoad(const std::string& name);
