#include "graphics/layer_save.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "graphics/frame_sync.h"
#include "graphics/sprite.h"

namespace {

using Record = std::array<uint8_t, kLayerSaveRecordSize>;
using SpriteRecord = std::array<uint8_t, kLayerSpriteRecordSize>;

template <size_t N>
void Put32(std::array<uint8_t, N>& r, size_t at, uint32_t v) {
  r[at] = uint8_t(v);
  r[at + 1] = uint8_t(v >> 8);
  r[at + 2] = uint8_t(v >> 16);
  r[at + 3] = uint8_t(v >> 24);
}
template <size_t N>
void PutI32(std::array<uint8_t, N>& r, size_t at, int32_t v) {
  Put32(r, at, uint32_t(v));
}
template <size_t N>
void PutF64(std::array<uint8_t, N>& r, size_t at, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  Put32(r, at, uint32_t(bits));
  Put32(r, at + 4, uint32_t(bits >> 32));
}
template <size_t N>
uint32_t Get32(const std::array<uint8_t, N>& r, size_t at) {
  return LoadU32(r.data() + at);
}
template <size_t N>
int32_t GetI32(const std::array<uint8_t, N>& r, size_t at) {
  return int32_t(Get32(r, at));
}
template <size_t N>
double GetF64(const std::array<uint8_t, N>& r, size_t at) {
  const uint64_t bits = uint64_t(Get32(r, at)) | uint64_t(Get32(r, at + 4)) << 32;
  return std::bit_cast<double>(bits);
}

// What the named fields cannot hold is kept in the padding of the record,
// where a record written without it has zeros: the scroll bounds, the last
// character end and page-full byte that the line feed, the line-head rule
// and the page break read, and the raster wave's phase. A flag byte tells
// which are there; without them the reader rebuilds what it can.
constexpr size_t kKeptFlagsAt = 41;
constexpr uint8_t kKeptScrollBounds = 0x01;
constexpr uint8_t kKeptTextEnd = 0x02;
constexpr uint8_t kKeptRasterPhase = 0x04;
constexpr size_t kPageFullAt = 42;
// The last character end, x and y, in the three padding bytes after the
// bytes at 88 and 120: signed 24-bit, enough for any text position.
constexpr size_t kLastEndAt[2] = {89, 121};
constexpr int32_t kInt24Min = -(1 << 23);
constexpr int32_t kInt24Max = (1 << 23) - 1;
// The scroll bounds x0, y0, x1, y1, in the four-byte gaps before doubles.
constexpr size_t kScrollBoundAt[4] = {140, 164, 196, 252};

// The raster phase, a double, in the last three gaps: its bytes 0-2 at
// 161, 3-5 at 193 and 6-7 at 278.
struct Gap {
  size_t at, bytes;
};
constexpr Gap kRasterPhaseGaps[] = {{161, 3}, {193, 3}, {278, 2}};

void PutSplit64(Record& r, uint64_t v) {
  for (const Gap& g : kRasterPhaseGaps)
    for (size_t i = 0; i < g.bytes; ++i, v >>= 8) r[g.at + i] = uint8_t(v);
}
uint64_t GetSplit64(const Record& r) {
  uint64_t v = 0;
  int shift = 0;
  for (const Gap& g : kRasterPhaseGaps)
    for (size_t i = 0; i < g.bytes; ++i, shift += 8) v |= uint64_t(r[g.at + i]) << shift;
  return v;
}

void PutI24(Record& r, size_t at, int32_t v) {
  for (size_t i = 0; i < 3; ++i) r[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}
int32_t GetI24(const Record& r, size_t at) {
  const uint32_t v = uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16;
  return (v & 0x800000u) ? int32_t(v | 0xFF000000u) : int32_t(v);
}
bool FitsInt24(int32_t v) { return v >= kInt24Min && v <= kInt24Max; }

void PutKeptFields(const classGraphicLayer& l, Record& r) {
  uint8_t kept = kKeptScrollBounds;
  for (size_t i = 0; i < 4; ++i) PutI32(r, kScrollBoundAt[i], l.scrollBounds[i]);
  if (FitsInt24(l.lastEndX) && FitsInt24(l.lastEndY)) {
    kept |= kKeptTextEnd;
    PutI24(r, kLastEndAt[0], l.lastEndX);
    PutI24(r, kLastEndAt[1], l.lastEndY);
    r[kPageFullAt] = l.pageFull;
  }
  if (std::isfinite(l.rasterPhase)) {
    kept |= kKeptRasterPhase;
    PutSplit64(r, std::bit_cast<uint64_t>(l.rasterPhase));
  }
  r[kKeptFlagsAt] = kept;
}

// What neither the record nor its padding can hold follows the sprite
// records, inside the section (a reader that does not know it steps over
// it by the position at +4; older saves end with the sprite records): the
// exact position, which the record keeps truncated, so that a scroll goes
// on from where it was; and the pixels that copies drew into the picture,
// which loading its file does not bring back.
//   0 u32 size 52   4 "LKep"   8/16 f64 x, y   24/28/32/36 the area copies
//   drew into (left, top, right, bottom; empty: none)   40 u32 flags (1:
//   the mask's words follow the colour's)   44/48 the area's pixels:
//   position, length (its rows top-down, a u32 a pixel)
constexpr uint32_t kTrailerSize = 52;
constexpr uint32_t kTrailerTag = 0x70654B4Cu;  // "LKep"
constexpr uint32_t kTrailerHasMask = 1;
using Trailer = std::array<uint8_t, kTrailerSize>;

bool AreaEmpty(const SurfaceRect& a) { return a.right <= a.left || a.bottom <= a.top; }

// The words of a surface's buffer inside the area (within the surface),
// rows top-down.
void WriteArea(ByteWriter& file, const classSurface& s, const uint32_t* bits, const SurfaceRect& a) {
  for (int32_t y = a.top; y < a.bottom; ++y) {
    const uint32_t* row = bits + size_t(s.height - 1 - y) * size_t(s.width);
    for (int32_t x = a.left; x < a.right; ++x) file.U32(row[x]);
  }
}

void ReadArea(const uint8_t* p, const classSurface& s, uint32_t* bits, const SurfaceRect& a) {
  for (int32_t y = a.top; y < a.bottom; ++y) {
    uint32_t* row = bits + size_t(s.height - 1 - y) * size_t(s.width);
    for (int32_t x = a.left; x < a.right; ++x, p += 4) row[x] = LoadU32(p);
  }
}

void WriteTrailer(const classGraphicLayer& l, ByteWriter& file) {
  Trailer t{};
  Put32(t, 0, kTrailerSize);
  Put32(t, 4, kTrailerTag);
  PutF64(t, 8, l.x);
  PutF64(t, 16, l.y);
  const size_t at = file.Position();
  file.Zeros(kTrailerSize);
  const SurfaceRect& a = l.drawnInto;
  const classSurface& s = l.image;
  if (!AreaEmpty(a) && s.colourBits && a.left >= 0 && a.top >= 0 && a.right <= s.width && a.bottom <= s.height) {
    PutI32(t, 24, a.left);
    PutI32(t, 28, a.top);
    PutI32(t, 32, a.right);
    PutI32(t, 36, a.bottom);
    Put32(t, 40, s.maskBits ? kTrailerHasMask : 0);
    Put32(t, 44, uint32_t(file.Position()));
    WriteArea(file, s, s.colourBits, a);
    if (s.maskBits) WriteArea(file, s, s.maskBits, a);
    Put32(t, 48, uint32_t(file.Position() - Get32(t, 44)));
  }
  for (size_t i = 0; i < t.size(); i += 4) file.PatchU32(at + i, Get32(t, i));
}

// The layer's record as it would be written, positions left 0.
Record BuildRecord(const classGraphicLayer& l) {
  Record r{};
  Put32(r, 0, kLayerSaveRecordSize);
  PutI32(r, 8, l.number);
  PutI32(r, 12, l.image.kind);
  for (int i = 0; i < 4; ++i) PutI32(r, 16 + 4 * i, l.reserved1[i]);
  PutI32(r, 32, LayerTruncate(l.x));
  PutI32(r, 36, LayerTruncate(l.y));
  r[40] = l.visible;
  PutI32(r, 44, l.fontSlot);
  Put32(r, 48, l.textColour);
  PutI32(r, 52, l.cursorX);
  PutI32(r, 56, l.cursorY);
  PutI32(r, 60, l.textRect.left);
  PutI32(r, 64, l.textRect.top);
  PutI32(r, 68, l.textRect.right);
  PutI32(r, 72, l.textRect.bottom);
  for (int i = 0; i < 3; ++i) PutI32(r, 76 + 4 * i, l.reserved2[i]);
  r[88] = l.reserved2Byte;
  PutI32(r, 112, l.spriteCount);
  PutI32(r, 116, LayerTruncate(l.transmittanceSpeed != 0 ? l.transmittanceTarget : l.transmittance));
  r[120] = l.pageRecorded;
  PutI32(r, 124, l.style);
  Put32(r, 128, l.shadowColour);
  Put32(r, 132, l.borderColour);
  PutI32(r, 136, l.scrollMode);
  PutF64(r, 144, l.scrollVX);
  PutF64(r, 152, l.scrollVY);
  r[160] = l.zoom;
  PutF64(r, 168, l.scaleX);
  PutF64(r, 176, l.scaleY);
  PutI32(r, 184, l.scaleCentreX);
  PutI32(r, 188, l.scaleCentreY);
  r[192] = l.scaleScrolling;
  PutF64(r, 200, l.scaleSpeedX);
  PutF64(r, 208, l.scaleSpeedY);
  PutF64(r, 216, l.scaleTargetX);
  PutF64(r, 224, l.scaleTargetY);
  PutF64(r, 232, l.angle);
  PutI32(r, 240, l.rotationCentreX);
  PutI32(r, 244, l.rotationCentreY);
  PutI32(r, 248, l.rotationMode);
  PutF64(r, 256, l.rotationSpeed);
  PutI32(r, 264, l.rotationTarget);
  PutI32(r, 268, l.drawOffsetX);
  PutI32(r, 272, l.drawOffsetY);
  r[276] = l.reservedByte;
  r[277] = l.raster;
  PutI32(r, 280, l.rasterAmplitude);
  PutI32(r, 284, l.rasterWaves);
  PutI32(r, 288, l.rasterPeriod);
  Put32(r, 292, l.addColour);
  Put32(r, 296, l.subColour);
  r[300] = l.sepia;
  r[301] = l.monochrome;
  r[302] = l.negaposi;
  PutKeptFields(l, r);
  return r;
}

// The number of the manager's layer whose image is the surface; -1 when none.
int32_t LayerNumberOfSurface(const classGraphicLayer& l, const classSurface* s) {
  if (!s || !l.manager) return -1;
  for (classGraphicLayer* p = l.manager->first; p; p = p->next)
    if (&p->image == s) return p->number;
  return -1;
}

void WriteText(ByteWriter& file, const std::string& text, uint32_t* pos, uint32_t* len) {
  *pos = uint32_t(file.Position());
  *len = uint32_t(text.size() + 1);
  file.Text(text);
  file.Zeros(1);
}

// Text stored at [pos, pos + len): the bytes up to the first zero. The range
// has been checked.
std::string StoredText(std::span<const uint8_t> file, uint32_t pos, uint32_t len) {
  const uint8_t* p = file.data() + pos;
  const uint8_t* end = std::find(p, p + len, uint8_t(0));
  return std::string(reinterpret_cast<const char*>(p), size_t(end - p));
}

// A (position, length) pair that lies inside the file; (0, 0) means none.
bool PairInside(std::span<const uint8_t> file, uint32_t pos, uint32_t len) {
  if (pos == 0) return true;
  return RangeInside(pos, len, file.size());
}

// The record bytes present in the file over a base record: min(stored size,
// 304) bytes.
void OverlayRecord(std::span<const uint8_t> file, uint64_t pos, Record& r) {
  uint32_t size = LoadU32(file.data() + pos);
  uint64_t n = std::min<uint64_t>({size, kLayerSaveRecordSize, file.size() - pos});
  std::memcpy(r.data(), file.data() + pos, size_t(n));
}

int32_t ClampedSpriteCount(int32_t stored) { return std::clamp(stored, 0, kLayerSpriteLimit); }

// A surface kind or a filter layer's kind.
bool LayerImageKindKnown(int32_t kind) {
  return (kind >= kSurfaceEmpty && kind <= kSurfaceSubtractive) || (kind >= kLayerFilterSepia && kind <= kLayerFilterNone);
}

// An empty slot or one of the sprite kinds, up to the line marker.
bool SpriteKindKnown(int32_t kind) { return kind >= kSpritePlain && kind <= kSpriteLineMarker; }

}  // namespace

bool LayerSaveState(classGraphicLayer& l, ByteWriter& file) {
  const size_t start = file.Position();
  Record r = BuildRecord(l);
  file.Bytes(r.data(), r.size());  // placeholder

  uint32_t pos = 0, len = 0;
  if (!l.image.fileName.empty()) WriteText(file, l.image.fileName, &pos, &len);
  Put32(r, 92, pos);
  Put32(r, 96, len);
  pos = len = 0;
  if (!l.image.maskFileName.empty()) WriteText(file, l.image.maskFileName, &pos, &len);
  Put32(r, 100, pos);
  Put32(r, 104, len);

  const int32_t count = std::clamp(l.spriteCount, 0, kLayerSpriteSlots);
  std::vector<SpriteRecord> sprites(size_t(count), SpriteRecord{});
  for (int32_t i = 0; i < count; ++i) {
    const classSprite* s = l.sprites[size_t(i)].get();
    if (!s || !s->string) continue;
    WriteText(file, *s->string, &pos, &len);
    Put32(sprites[size_t(i)], 84, pos);
    Put32(sprites[size_t(i)], 88, len);
  }
  for (int32_t i = 0; i < count; ++i) {
    const classSprite* s = l.sprites[size_t(i)].get();
    if (!s || s->frames.empty()) continue;
    Put32(sprites[size_t(i)], 112, uint32_t(file.Position()));
    Put32(sprites[size_t(i)], 116, uint32_t(s->frames.size() * 32));
    for (const SpriteFrame& f : s->frames) {
      for (int32_t v : {f.x, f.y, f.width, f.height, f.wait, f.mode, f.unused, f.command}) file.I32(v);
    }
  }

  Put32(r, 108, uint32_t(file.Position()));
  PutI32(r, 112, count);
  for (int32_t i = 0; i < count; ++i) {
    SpriteRecord& sr = sprites[size_t(i)];
    Put32(sr, 0, kLayerSpriteRecordSize);
    const classSprite* s = l.sprites[size_t(i)].get();
    if (s) {
      PutI32(sr, 8, s->kind);
      Put32(sr, 12, s->visible);
      PutI32(sr, 16, s->x);
      PutI32(sr, 20, s->y);
      PutI32(sr, 24, s->width);
      PutI32(sr, 28, s->height);
      PutI32(sr, 32, s->source.left);
      PutI32(sr, 36, s->source.top);
      PutI32(sr, 40, s->source.right);
      PutI32(sr, 44, s->source.bottom);
      PutI32(sr, 48, s->remainingWait);
      PutI32(sr, 52, LayerNumberOfSurface(l, s->surface));
      Put32(sr, 56, s->mode);
      sr[60] = s->character[0];
      sr[61] = s->character[1];
      Put32(sr, 64, s->fontSlot);
      Put32(sr, 68, s->textColour);
      PutI32(sr, 72, s->patternNumber);
      PutI32(sr, 76, s->currentFrame);
      PutI32(sr, 80, s->number);
      PutI32(sr, 92, s->commandValue);
      Put32(sr, 96, s->commandByte);
      PutI32(sr, 100, s->style);
      Put32(sr, 104, s->shadowColour);
      Put32(sr, 108, s->borderColour);
    }
    file.Bytes(sr.data(), sr.size());
  }
  WriteTrailer(l, file);

  const size_t end = file.Position();
  Put32(r, 4, uint32_t(end));
  for (size_t at = 0; at < r.size(); at += 4) file.PatchU32(start + at, Get32(r, at));
  return true;
}

bool LayerSaveRecordCheck(std::span<const uint8_t> file, uint64_t pos, uint64_t* next, int32_t* number) {
  if (!RangeInside(pos, 12, file.size())) return false;
  Record r{};
  OverlayRecord(file, pos, r);
  const uint32_t size = Get32(r, 0);
  if (size < 12) return false;
  const uint64_t after = Get32(r, 4);
  // The section holds at least the record itself.
  if (after < pos + std::min(size, kLayerSaveRecordSize) || after > file.size()) return false;
  if (!PairInside(file, Get32(r, 92), Get32(r, 96)) || !PairInside(file, Get32(r, 100), Get32(r, 104)))
    return false;
  if (!LayerImageKindKnown(GetI32(r, 12))) return false;  // a record too short for it reads 0
  const int32_t count = size >= 116 ? ClampedSpriteCount(GetI32(r, 112)) : 0;
  uint64_t at = size >= 112 ? Get32(r, 108) : 0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t stride = 0;
    if (!ReadU32At(file, at, &stride) || stride < kLayerSpriteRecordSize) return false;
    if (!RangeInside(at, stride, file.size())) return false;
    const uint8_t* p = file.data() + at;
    if (!PairInside(file, LoadU32(p + 84), LoadU32(p + 88))) return false;
    if (!PairInside(file, LoadU32(p + 112), LoadU32(p + 116))) return false;
    if (!SpriteKindKnown(int32_t(LoadU32(p + 8)))) return false;
    at += stride;
  }
  *next = after;
  *number = GetI32(r, 8);
  return true;
}

namespace {

// The trailer between the end of the sprite records and the end of the
// section; false when there is none or it does not check out (taken as none).
bool TrailerRead(std::span<const uint8_t> file, uint64_t from, uint64_t after, Trailer* t) {
  t->fill(0);
  uint32_t size = 0;
  if (after < from + 8 || !ReadU32At(file, from, &size) || size < kTrailerSize || from + kTrailerSize > after)
    return false;
  std::memcpy(t->data(), file.data() + from, kTrailerSize);
  if (Get32(*t, 4) != kTrailerTag) return false;
  const SurfaceRect a{GetI32(*t, 24), GetI32(*t, 28), GetI32(*t, 32), GetI32(*t, 36)};
  if (AreaEmpty(a)) return true;
  if (a.left < 0 || a.top < 0) return false;
  const uint64_t width = uint64_t(a.right - a.left), height = uint64_t(a.bottom - a.top);
  if (width * height > uint64_t(kSurfaceMaxPixels)) return false;  // no picture is that large
  const uint64_t words = width * height * ((Get32(*t, 40) & kTrailerHasMask) ? 2 : 1);
  return Get32(*t, 48) == words * 4 && RangeInside(Get32(*t, 44), Get32(*t, 48), file.size());
}

// The pixels copies had drawn into the picture, over the picture loaded
// from its file; nothing when the picture is not the one they were drawn
// into (another size, a mask more or less).
void RestoreDrawnInto(classGraphicLayer& l, std::span<const uint8_t> file, const Trailer& t) {
  const SurfaceRect a{GetI32(t, 24), GetI32(t, 28), GetI32(t, 32), GetI32(t, 36)};
  classSurface& s = l.image;
  const bool mask = Get32(t, 40) & kTrailerHasMask;
  if (AreaEmpty(a) || !s.colourBits || a.right > s.width || a.bottom > s.height || mask != (s.maskBits != nullptr))
    return;
  const uint8_t* p = file.data() + Get32(t, 44);
  ReadArea(p, s, s.colourBits, a);
  if (mask) ReadArea(p + size_t(a.right - a.left) * size_t(a.bottom - a.top) * 4, s, s.maskBits, a);
  s.Changed();
  l.scaleCache.Release();
  l.rotationCache.Release();
  l.drawnInto = a;
}

// The position after the record's sprite records.
uint64_t SpriteRecordsEnd(std::span<const uint8_t> file, const Record& r) {
  const uint32_t size = Get32(r, 0);
  const int32_t count = size >= 116 ? ClampedSpriteCount(GetI32(r, 112)) : 0;
  uint64_t at = size >= 112 ? Get32(r, 108) : 0;
  for (int32_t i = 0; i < count; ++i) at += LoadU32(file.data() + at);
  return at;
}

// Sets up one sprite from its record; null for an empty slot.
std::unique_ptr<classSprite> SpriteFromRecord(classGraphicLayer& l, std::span<const uint8_t> file, uint64_t at) {
  SpriteRecord sr{};
  std::memcpy(sr.data(), file.data() + at, sr.size());
  const int32_t kind = GetI32(sr, 8);
  if (kind == 0) return nullptr;
  auto s = std::make_unique<classSprite>();
  SpriteInit(*s);
  const int32_t x = GetI32(sr, 16), y = GetI32(sr, 20);
  const uint32_t slot = Get32(sr, 64), colour = Get32(sr, 68);
  const int32_t style = GetI32(sr, 100);
  const uint32_t shadow = Get32(sr, 104), border = Get32(sr, 108);
  switch (kind) {
    case kSpriteLayerPattern: {
      // The writer stores -1 when the source layer had gone: such a sprite
      // comes back without a surface instead of creating a layer -1.
      const int32_t source = GetI32(sr, 52);
      if (source != -1 && l.manager) {
        classGraphicLayer* src = LayerFind(*l.manager, source);
        if (!src) src = LayerCreate(*l.manager, source);
        if (src) s->surface = &src->image;
      }
      break;
    }
    case kSpriteText: {
      const uint32_t spos = Get32(sr, 84);
      if (spos != 0) {
        const std::string text = StoredText(file, spos, Get32(sr, 88));
        s->SetString(text.c_str(), x, y, slot, colour, style, shadow, border);
      } else {
        const char glyph[3] = {char(sr[60]), char(sr[61]), 0};
        s->SetGlyph(glyph, x, y, slot, colour, style, shadow, border);
      }
      break;
    }
    case kSpriteOriginalFont:
      s->SetOriginalFontGlyph(int32_t(slot), x, y, colour, style, shadow, border);
      break;
    case kSpriteGraphicFont:
      s->SetGraphicFontGlyph(int32_t(slot), x, y);
      break;
    default:
      break;
  }
  s->kind = kind;
  s->visible = uint8_t(Get32(sr, 12));
  s->x = x;
  s->y = y;
  s->width = GetI32(sr, 24);
  s->height = GetI32(sr, 28);
  s->source = SurfaceRect{GetI32(sr, 32), GetI32(sr, 36), GetI32(sr, 40), GetI32(sr, 44)};
  s->remainingWait = GetI32(sr, 48);
  s->mode = Get32(sr, 56);
  s->character[0] = sr[60];
  s->character[1] = sr[61];
  s->fontSlot = slot;
  s->textColour = colour;
  s->style = style;
  s->shadowColour = shadow;
  s->borderColour = border;
  s->patternNumber = GetI32(sr, 72);
  s->currentFrame = GetI32(sr, 76);
  s->number = GetI32(sr, 80);
  s->commandValue = GetI32(sr, 92);
  s->commandByte = uint8_t(Get32(sr, 96));
  const uint32_t fpos = Get32(sr, 112), flen = Get32(sr, 116);
  if (fpos != 0 && s->surface) {
    s->frames.clear();
    const uint8_t* p = file.data() + fpos;
    for (uint32_t i = 0; i + 1 <= flen / 32; ++i, p += 32) {
      SpriteFrame f;
      f.x = int32_t(LoadU32(p));
      f.y = int32_t(LoadU32(p + 4));
      f.width = int32_t(LoadU32(p + 8));
      f.height = int32_t(LoadU32(p + 12));
      f.wait = int32_t(LoadU32(p + 16));
      f.mode = int32_t(LoadU32(p + 20));
      f.unused = int32_t(LoadU32(p + 24));
      f.command = int32_t(LoadU32(p + 28));
      s->frames.push_back(f);
    }
    if (s->currentFrame < 0 || s->currentFrame >= s->FrameCount()) s->currentFrame = 0;
  }
  return s;
}

// A record without kept scroll bounds: the scroll goes on between the two
// positions at which the picture's edges meet the screen's (0 and screen size
// less picture size), the range a scroll across a picture takes, widened to
// hold the saved position so that the layer comes back where it was.
void ScrollBoundsGuessed(classGraphicLayer& l) {
  const int64_t screen[2] = {theAppState.game_width, theAppState.game_height};
  const int32_t picture[2] = {l.image.width, l.image.height};
  const int32_t at[2] = {LayerTruncate(l.x), LayerTruncate(l.y)};
  for (int axis = 0; axis < 2; ++axis) {
    const int32_t edge = LayerSaturate(screen[axis] - picture[axis]);
    l.scrollBounds[axis] = std::min({0, edge, at[axis]});
    l.scrollBounds[axis + 2] = std::max({0, edge, at[axis]});
  }
}

void ScrollBoundsFromRecord(classGraphicLayer& l, const Record& r) {
  if (!(r[kKeptFlagsAt] & kKeptScrollBounds)) return ScrollBoundsGuessed(l);
  for (size_t i = 0; i < 4; ++i) l.scrollBounds[i] = GetI32(r, kScrollBoundAt[i]);
}

// A record without the kept text end: the cursor stands where the last
// character ended (a wrap after the last character is not known), and the
// page is not full.
void TextEndFromRecord(classGraphicLayer& l, const Record& r) {
  const bool kept = r[kKeptFlagsAt] & kKeptTextEnd;
  l.lastEndX = kept ? GetI24(r, kLastEndAt[0]) : l.cursorX;
  l.lastEndY = kept ? GetI24(r, kLastEndAt[1]) : l.cursorY;
  l.pageFull = kept ? r[kPageFullAt] : 0;
}

bool ImageNeedsFreshLoad(const classGraphicLayer& l) {
  return l.scrollMode != 0 || l.zoom == 1 || l.angle != 0;
}

}  // namespace

bool LayerLoadState(classGraphicLayer& l, std::span<const uint8_t> file, uint64_t pos) {
  uint64_t next = 0;
  int32_t number = 0;
  if (!LayerSaveRecordCheck(file, pos, &next, &number)) return false;
  CriticalSectionGuard lock(LayerLock);
  Record r = BuildRecord(l);  // a short record keeps the layer's own values
  OverlayRecord(file, pos, r);
  Trailer t{};
  const uint64_t sprites_end = SpriteRecordsEnd(file, r);
  const bool kept = sprites_end > pos && TrailerRead(file, sprites_end, next, &t);

  // The image.
  const uint32_t npos = Get32(r, 92), mpos = Get32(r, 100);
  if (npos != 0) {
    const std::string name = StoredText(file, npos, Get32(r, 96));
    const std::string mask = mpos != 0 ? StoredText(file, mpos, Get32(r, 104)) : std::string();
    const bool recordMoves = Get32(r, 136) != 0 || r[160] == 1 || GetF64(r, 232) != 0;
    const bool same = l.image.fileName == name && l.image.maskFileName == mask;
    if (!same || ImageNeedsFreshLoad(l) || recordMoves) LayerLoadImage(l, name, mask);
  }

  // The fields. An image kind that the image cannot show (no pixels, or a
  // mask picture without its mask) keeps the kind the load gave; colour-keyed,
  // additive and subtractive pictures draw with or without a mask.
  const int32_t kind = GetI32(r, 12);
  const bool filter = kind >= kLayerFilterSepia && kind <= kLayerFilterNone;
  const bool hasMask = l.image.maskBits != nullptr;
  const bool drawable = l.image.colourBits != nullptr && kind >= kSurfaceOpaque && kind <= kSurfaceSubtractive &&
                        (kind != kSurfaceMask || hasMask);
  if (filter || kind == 0 || drawable) l.image.kind = kind;
  l.x = GetI32(r, 32);
  l.y = GetI32(r, 36);
  // The exact position, where it agrees with the record's truncated one.
  const double kx = GetF64(t, 8), ky = GetF64(t, 16);
  if (kept && std::isfinite(kx) && std::isfinite(ky) && LayerTruncate(kx) == GetI32(r, 32) &&
      LayerTruncate(ky) == GetI32(r, 36)) {
    l.x = kx;
    l.y = ky;
  }
  for (int i = 0; i < 4; ++i) l.reserved1[i] = GetI32(r, 16 + 4 * size_t(i));
  for (int i = 0; i < 3; ++i) l.reserved2[i] = GetI32(r, 76 + 4 * size_t(i));
  l.reserved2Byte = r[88];
  l.drawOffsetX = GetI32(r, 268);
  l.drawOffsetY = GetI32(r, 272);
  l.visible = r[40];
  l.fontSlot = GetI32(r, 44);
  l.textColour = Get32(r, 48);
  l.shadowColour = Get32(r, 128);
  l.borderColour = Get32(r, 132);
  l.style = GetI32(r, 124);
  l.cursorX = GetI32(r, 52);
  l.cursorY = GetI32(r, 56);
  TextEndFromRecord(l, r);
  l.textRect = SurfaceRect{GetI32(r, 60), GetI32(r, 64), GetI32(r, 68), GetI32(r, 72)};
  l.transmittance = GetI32(r, 116);
  l.alpha = LayerAlphaOf(l.transmittance);
  l.transmittanceSpeed = 0;
  l.transmittanceTarget = 0;
  l.scrollMode = GetI32(r, 136);
  l.scrollVX = GetF64(r, 144);
  l.scrollVY = GetF64(r, 152);
  l.zoom = r[160];
  l.scaleX = GetF64(r, 168);
  l.scaleY = GetF64(r, 176);
  l.scaleCentreX = GetI32(r, 184);
  l.scaleCentreY = GetI32(r, 188);
  l.scaleScrolling = r[192];
  l.scaleSpeedX = GetF64(r, 200);
  l.scaleSpeedY = GetF64(r, 208);
  l.scaleTargetX = GetF64(r, 216);
  l.scaleTargetY = GetF64(r, 224);
  l.angle = GetF64(r, 232);
  l.rotationCentreX = GetI32(r, 240);
  l.rotationCentreY = GetI32(r, 244);
  l.rotationMode = GetI32(r, 248);
  l.rotationSpeed = GetF64(r, 256);
  l.rotationTarget = GetI32(r, 264);
  l.reservedByte = r[276];
  l.raster = r[277];
  l.rasterAmplitude = GetI32(r, 280);
  l.rasterWaves = GetI32(r, 284);
  l.rasterPeriod = GetI32(r, 288);
  l.rasterPhase = 0;
  if (r[kKeptFlagsAt] & kKeptRasterPhase) {
    const double phase = std::bit_cast<double>(GetSplit64(r));
    if (std::isfinite(phase)) l.rasterPhase = phase;
  }
  l.rasterDecayLeft = 0;
  l.rasterDecayRate = 0;
  l.pageRecorded = r[120];
  l.addColour = Get32(r, 292);
  l.subColour = Get32(r, 296);
  l.sepia = r[300];
  l.monochrome = r[301];
  l.negaposi = r[302];

  LayerApplyEffects(l);
  if (kept) RestoreDrawnInto(l, file, t);
  if (l.scrollMode != 0) ScrollBoundsFromRecord(l, r);
  LayerClearSprites(l);

  const uint32_t size = Get32(r, 0);
  const int32_t count = size >= 116 ? ClampedSpriteCount(GetI32(r, 112)) : 0;
  uint64_t at = size >= 112 ? Get32(r, 108) : 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t stride = LoadU32(file.data() + at);
    if (std::unique_ptr<classSprite> s = SpriteFromRecord(l, file, at)) LayerAddSprite(l, std::move(s));
    at += stride;
  }
  LayerInvalidate(l);
  return true;
}
