// The layer section of a save file: one 304-byte layer record, the image
// and mask file names, sprite strings and frame tables it points at, and
// one 120-byte sprite record per sprite slot.
//
// Layer record (little-endian; positions are absolute file positions):
//   0 u32 record size 304          4 u32 position after the whole section
//   8 i32 layer number            12 i32 image kind
//  16 4 x i32 reserved block 1    32 i32 x    36 i32 y (truncated)
//  40 u8 visible                  44 i32 font slot   48 u32 text colour
//  52 i32 cursor x   56 i32 cursor y   60 4 x i32 text rectangle
//  76 3 x i32 reserved block 2    88 u8 its byte
//  92/96 image name position, length with zero (0, 0: none)
// 100/104 mask name position, length   108 u32 first sprite record
// 112 i32 sprite count   116 i32 transmittance (a running scroll's target)
// 120 u8 page recorded   124 i32 style   128 u32 shadow   132 u32 border
// 136 i32 scroll mode    144/152 f64 scroll velocity x, y
// 160 u8 zoom   168/176 f64 scale x, y   184/188 i32 scale centre
// 192 u8 scale scrolling   200/208 f64 scale speed   216/224 f64 scale target
// 232 f64 angle   240/244 i32 rotation centre   248 i32 rotation mode
// 256 f64 rotation speed   264 i32 rotation target   268/272 draw offset
// 276 u8 reserved byte   277 u8 raster   280/284/288 amplitude, waves, period
// 292 u32 add colour   296 u32 sub colour   300/301/302 sepia, mono, negaposi
// Padding is written as zero, except what the named fields cannot hold:
//  41 u8 kept fields (1 scroll bounds, 2 text end, 4 raster phase)
//  42 u8 page full   89/121 i24 last character end x, y
// 140/164/196/252 i32 scroll bounds x0, y0, x1, y1   the raster phase, an
// f64, in bytes 161-163, 193-195 and 278-279 (lowest bytes first). A record
// with zeros there gets the scroll bounds guessed from the screen and
// picture sizes, the text end at the cursor and the phase 0.
//
// After the sprite records, inside the section: the exact position and the
// pixels that copies drew into the picture (see layer_save.cpp).
//
// Sprite record: 0 u32 size 120 (the reader steps by it)  4 u32 0
//   8 kind  12 visible  16 x  20 y  24 width  28 height  32 4 x source
//  48 wait  52 layer whose image it shows (-1 none)  56 mode  60 2 bytes
//  character  64 font slot or glyph  68 colour  72 pattern  76 frame
//  80 sprite number  84/88 string position, length with zero  92 command
//  value  96 command byte  100 style  104 shadow  108 border
// 112/116 frame table position, length (32 bytes a frame).
//
// A save file is untrusted: the checker walks a section and answers false
// when a position, length or count does not fit the file; the loader reads
// only what lies inside.
#pragma once
#include <cstdint>
#include <span>

#include "base/byte_io.h"
#include "graphics/layer.h"

constexpr uint32_t kLayerSaveRecordSize = 304;
constexpr uint32_t kLayerSpriteRecordSize = 120;

// Appends the layer's section to the file being built (its bytes so far are
// the file from position 0). Always true.
bool LayerSaveState(classGraphicLayer& l, ByteWriter& file);

// Checks the section whose record starts at pos: the record size field (at
// least 12 bytes present), the position after the section (past the record,
// inside the file), the names, the image kind (a surface or filter kind),
// and every sprite record (at most 999; each at least 120 bytes, of a known
// sprite kind, with its string and frame table inside the file).
// On success *next is the position after the section and *number the layer
// number.
bool LayerSaveRecordCheck(std::span<const uint8_t> file, uint64_t pos, uint64_t* next, int32_t* number);

// Restores the layer from the record at pos (checked with
// LayerSaveRecordCheck first; false when it fails, with the layer
// untouched). Takes LayerLock.
bool LayerLoadState(classGraphicLayer& l, std::span<const uint8_t> file, uint64_t pos);
