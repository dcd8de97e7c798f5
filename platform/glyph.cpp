#include "platform/glyph.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sjis.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#if defined(ZUVO_HAVE_FREETYPE) && defined(ZUVO_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_RENDER_H
#include FT_TRUETYPE_TABLES_H
#define ZUVO_GLYPH_FREETYPE 1
#endif

namespace {

// A map of at most `capacity` entries: adding one more drops the entry used
// least recently, so the texts a scene keeps drawing stay in it.
//
// The entries sit in one array, chained from the most to the least recently
// used by their positions; an open-addressed index of positions, each with
// its key's hash beside it, finds a key. A miss then reads the index alone,
// and the entry that gives its place to a new key is the only old one read,
// besides its neighbour in the chain. A key is looked for and added with
// its Hash, worked out once.
template <typename V>
class LruMap {
 public:
  explicit LruMap(size_t capacity) : capacity_(std::clamp<size_t>(capacity, 1, kMaxCapacity)) {}

  static uint64_t Hash(std::string_view key) {
    // Eight bytes at a time, each word mixed in so that the low bits (where
    // a search starts) and the high ones depend on every byte.
    const auto mix = [](uint64_t h) {
      h *= 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
      h *= 0xC4CEB9FE1A85EC53ull;
      return h ^ (h >> 29);
    };
    uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
    const char* p = key.data();
    size_t left = key.size();
    const auto word = [](const char* at, size_t bytes) {
      uint64_t w = 0;
      std::memcpy(&w, at, bytes);
      return w;
    };
    for (; left >= 8; p += 8, left -= 8) h = mix(h ^ word(p, 8));
    // The last bytes: two words of four that may overlap (the length is
    // already mixed in), or the bytes one by one.
    uint64_t w = 0;
    if (left >= 4) w = word(p, 4) | word(p + left - 4, 4) << 32;
    else
      for (size_t k = 0; k < left; ++k) w |= uint64_t{static_cast<uint8_t>(p[k])} << (8 * k);
    return mix(h ^ w);
  }

  // The value of key, now the most recently used; null when absent.
  V* Find(std::string_view key, uint64_t hash) {
    if (index_.empty()) return nullptr;
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const uint64_t slot = index_[i];
      if (slot == 0) return nullptr;
      if (slot >> 32 == (hash & 0xFFFFFFFF) && entries_[Position(slot)].key == key) {
        const uint32_t at = Position(slot);
        Unlink(at);
        LinkFirst(at);
        return &entries_[at].value;
      }
    }
  }

  // The value of the entry that the next PutNew drops; null while there is
  // room for one more.
  V* NextDropped() { return entries_.size() < capacity_ ? nullptr : &entries_[last_].value; }

  // Adds a key that Find did not find, now the most recently used.
  V& PutNew(std::string key, uint64_t hash, V value) {
    uint32_t at;
    if (entries_.size() < capacity_) {
      at = static_cast<uint32_t>(entries_.size());
      entries_.push_back(Entry{std::move(key), std::move(value), static_cast<uint32_t>(hash), kNone, kNone});
      if (entries_.size() * 2 > index_.size()) Reindex();
      else Insert(hash, at);
    } else {
      // The entry used least recently gives its place to the new one.
      at = last_;
      Erase(at);
      Unlink(at);
      Entry& e = entries_[at];
      e.key = std::move(key);
      e.value = std::move(value);
      e.hash = static_cast<uint32_t>(hash);
      Insert(hash, at);
    }
    LinkFirst(at);
    return entries_[at].value;
  }

 private:
  static constexpr uint16_t kNone = UINT16_MAX;
  static constexpr size_t kMaxCapacity = kNone - 1;

  // A picture's entry fills one cache line.
  struct alignas(64) Entry {
    std::string key;
    V value;
    uint32_t hash;          // the low half of the key's hash
    uint16_t newer, older;  // neighbours in the chain; kNone at its ends
  };

  // A slot of the index: the low half of the key's hash, the position + 1
  // (0 for an empty slot).
  static uint64_t Slot(uint32_t hash, uint32_t at) { return uint64_t{hash} << 32 | (uint64_t{at} + 1); }
  static uint32_t Position(uint64_t slot) { return static_cast<uint32_t>(slot) - 1; }

  void Insert(uint32_t hash, uint32_t at) {
    size_t i = hash & mask_;
    while (index_[i] != 0) i = (i + 1) & mask_;
    index_[i] = Slot(hash, at);
  }

  // Takes the entry at `at` out of the index; the slots after it that would
  // no longer be reached move back into the gap.
  void Erase(uint32_t at) {
    const uint64_t slot = Slot(entries_[at].hash, at);
    size_t i = entries_[at].hash & mask_;
    while (index_[i] != slot) i = (i + 1) & mask_;
    for (size_t j = (i + 1) & mask_; index_[j] != 0; j = (j + 1) & mask_) {
      const size_t home = (index_[j] >> 32) & mask_;
      // The slot at j stays when its home lies cyclically in (i, j].
      if (((j - home) & mask_) < ((j - i) & mask_)) continue;
      index_[i] = index_[j];
      i = j;
    }
    index_[i] = 0;
  }

  // Twice as many slots as entries at the least, so that searches stay short.
  void Reindex() {
    size_t size = 16;
    while (size < entries_.size() * 2) size *= 2;
    index_.assign(size, 0);
    mask_ = size - 1;
    for (uint32_t at = 0; at < entries_.size(); ++at) Insert(entries_[at].hash, at);
  }

  void Unlink(uint32_t at) {
    Entry& e = entries_[at];
    (e.newer == kNone ? first_ : entries_[e.newer].older) = e.older;
    (e.older == kNone ? last_ : entries_[e.older].newer) = e.newer;
  }
  void LinkFirst(uint32_t at) {
    Entry& e = entries_[at];
    e.newer = kNone;
    e.older = first_;
    (first_ == kNone ? last_ : entries_[first_].newer) = static_cast<uint16_t>(at);
    first_ = static_cast<uint16_t>(at);
  }

  size_t capacity_;
  std::vector<Entry> entries_;
  std::vector<uint64_t> index_;  // slots, a power of two of them
  size_t mask_ = 0;
  uint16_t first_ = kNone, last_ = kNone;  // most and least recently used
};

// Characters of a Shift-JIS text as (bytes, is double-byte) steps.
template <typename F>
void ForEachSjisChar(std::string_view text, F f) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t n = SjisCharLength(text, pos);
    if (n == 0) break;
    f(text.substr(pos, n));
    pos += n;
  }
}

std::u32string Utf8ToUtf32(std::string_view s) {
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    char32_t cp = 0;
    size_t n = 0;
    if (b < 0x80) { cp = b; n = 1; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; n = 2; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; n = 3; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; n = 4; }
    else { out.push_back(U'?'); ++i; continue; }
    if (i + n > s.size()) { out.push_back(U'?'); break; }
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

void Cover(const GlyphCoverage& t, int32_t x, int32_t y, uint8_t v) {
  if (x < 0 || y < 0 || x >= t.width || y >= t.height || !t.bits) return;
  uint8_t& p = t.bits[static_cast<size_t>(y) * static_cast<size_t>(t.stride) + static_cast<size_t>(x)];
  p = std::max(p, v);
}

// Each of n bytes in each of `rows` target rows becomes the larger of itself
// and the picture's. The two never overlap. A row whose width is no multiple
// of the step ends with a step over bytes the others also cover: its bytes
// are read before any of the row is written (a read of bytes just written
// in part would wait for the writes), and the overlap gets the same values
// twice.
void CoverRows(uint8_t* to, int64_t toStride, const uint8_t* from, int64_t fromStride, int64_t n, int64_t rows) {
  if (n <= 0) return;
#ifdef __SSE2__
  const auto load16 = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const auto load8 = [](const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
  if (n >= 16) {
    for (int64_t r = 0; r < rows; ++r, to += toStride, from += fromStride) {
      const __m128i last = _mm_max_epu8(load16(to + n - 16), load16(from + n - 16));
      for (int64_t c = 0; c + 16 <= n; c += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + c), _mm_max_epu8(load16(to + c), load16(from + c)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), last);
    }
    return;
  }
  if (n >= 8) {
    for (int64_t r = 0; r < rows; ++r, to += toStride, from += fromStride) {
      const __m128i first = _mm_max_epu8(load8(to), load8(from));
      const __m128i last = _mm_max_epu8(load8(to + n - 8), load8(from + n - 8));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to), first);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to + n - 8), last);
    }
    return;
  }
#endif
  for (int64_t r = 0; r < rows; ++r, to += toStride, from += fromStride)
    for (int64_t c = 0; c < n; ++c) to[c] = std::max(to[c], from[c]);
}

// ---- The fixed fake ----------------------------------------------------

class FakeRasteriser final : public GlyphRasteriser {
 public:
  static int32_t FullAdvance(const GlyphFontSpec& f) {
    const int64_t a = f.width > 0 ? 2 * int64_t{f.width} : (f.height / 2) * int64_t{2};
    return static_cast<int32_t>(std::clamp<int64_t>(a, 0, 1 << 24));
  }

  bool Measure(const GlyphFontSpec& font, std::string_view sjis, int32_t& cx, int32_t& cy) override {
    int64_t full = FullAdvance(font);
    int64_t w = 0;
    ForEachSjisChar(sjis, [&](std::string_view c) { w += c.size() == 2 ? full : full / 2; });
    cx = static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
    cy = font.height;
    return true;
  }

  bool Draw(const GlyphFontSpec& font, std::string_view sjis, bool, int32_t x, int32_t y,
            const GlyphCoverage& target) override {
    int32_t full = FullAdvance(font);
    int32_t pen = x;
    ForEachSjisChar(sjis, [&](std::string_view c) {
      int32_t adv = c.size() == 2 ? full : full / 2;
      bool blank = c == " " || c == std::string_view("\x81\x40", 2);
      if (!blank) {
        for (int32_t j = font.height / 4; j < font.height * 3 / 4; ++j)
          for (int32_t i = adv / 4; i < adv * 3 / 4; ++i) Cover(target, pen + i, y + j, 255);
      }
      pen += adv;
    });
    return true;
  }
};

#ifdef ZUVO_GLYPH_FREETYPE

// ---- FreeType with fontconfig -------------------------------------------

class FreeTypeRasteriser final : public GlyphRasteriser {
 public:
  FreeTypeRasteriser() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    else smooth_.Open(library_);
  }
  ~FreeTypeRasteriser() override {
    smooth_.Close();
    for (auto& [path, face] : faces_)
      if (face) FT_Done_Face(face);
    if (library_) FT_Done_FreeType(library_);
    if (config_) FcConfigDestroy(config_);
  }

  bool Measure(const GlyphFontSpec& font, std::string_view sjis, int32_t& cx, int32_t& cy) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string key = Key(font, sjis, false);
    const uint64_t hash = LruMap<int32_t>::Hash(key);
    int32_t* width = widths_.Find(key, hash);
    if (!width) {
      Sized s;
      if (!Prepare(font, s)) return false;
      int64_t w = 0;
      for (char32_t cp : CodePoints(sjis)) w += Advance(font, s, cp);
      width = &widths_.PutNew(key, hash, static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX)));
    }
    cx = *width;
    cy = font.height;
    return true;
  }

  bool Draw(const GlyphFontSpec& font, std::string_view sjis, bool mono, int32_t x, int32_t y,
            const GlyphCoverage& target) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string key = Key(font, sjis, mono);
    const uint64_t hash = LruMap<Picture>::Hash(key);
    const Picture* picture = pictures_.Find(key, hash);
    if (!picture) {
      // The picture the new one pushes out of the cache lends it its
      // buffer, and gets it back if nothing is drawn.
      Picture p;
      Picture* dropped = pictures_.NextDropped();
      if (dropped) p.Lend(*dropped);
      if (!Render(font, sjis, mono, p)) {
        if (dropped) dropped->Lend(p);
        return false;
      }
      picture = &pictures_.PutNew(std::move(key), hash, std::move(p));
    }
    const Picture& p = *picture;
    if (!target.bits) return true;
    const int64_t left = static_cast<int64_t>(x) + p.x0, top = static_cast<int64_t>(y) + p.y0;
    const int64_t c0 = std::max<int64_t>(0, -left), c1 = std::min<int64_t>(p.w, target.width - left);
    const int64_t r0 = std::max<int64_t>(0, -top), r1 = std::min<int64_t>(p.h, target.height - top);
    if (r0 < r1)
      CoverRows(target.bits + (top + r0) * target.stride + left + c0, target.stride, p.cover.get() + r0 * p.w + c0, p.w,
                c1 - c0, r1 - r0);
    return true;
  }

 private:
  // Texts drawn or measured, and characters' advances, kept for reuse.
  static constexpr size_t kCacheLimit = 512;
  static constexpr size_t kAdvanceCacheLimit = 8192;

  // A drawn text, or one character of it: coverage of the box (x0, y0, w,
  // h) relative to the text's top-left corner (for a character, to the
  // text's). The buffer may hold more than w x h bytes.
  struct Picture {
    int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    std::unique_ptr<uint8_t[]> cover;  // w x h bytes, row after row
    size_t room = 0;                   // the bytes in cover

    // Takes the other's buffer, as room for a box to come.
    void Lend(Picture& other) {
      cover = std::move(other.cover);
      room = std::exchange(other.room, 0);
    }
    // Sets the box; its w x h bytes are the buffer's first, zero when
    // `zero` (otherwise for the caller to fill), in the buffer held when it
    // has room enough but not more than twice as much.
    uint8_t* Reset(int32_t x, int32_t y, int32_t width, int32_t height, bool zero) {
      x0 = x;
      y0 = y;
      w = width;
      h = height;
      const size_t n = size_t(width) * size_t(height);
      if (n > room || room / 2 > n) {
        cover.reset();  // before the new one: the two are never held at once
        cover = std::make_unique_for_overwrite<uint8_t[]>(n);
        room = n;
      }
      if (zero) std::memset(cover.get(), 0, n);
      return cover.get();
    }
  };

  // The face, the three numbers (seven bits a byte, the last byte under
  // 0x80), the kind of edges, the text: short enough for one character's
  // key to be kept inside the string.
  static std::string Key(const GlyphFontSpec& f, std::string_view text, bool mono) {
    char numbers[3 * 5 + 1];
    size_t n = 0;
    for (const int32_t v : {f.height, f.width, f.weight}) {
      uint32_t u = static_cast<uint32_t>(v);
      for (; u >= 0x80; u >>= 7) numbers[n++] = static_cast<char>(u | 0x80);
      numbers[n++] = static_cast<char>(u);
    }
    numbers[n++] = mono ? 'm' : 'a';
    std::string k(f.face.size() + 1 + n + text.size(), '\0');
    char* at = k.data();
    at = std::copy(f.face.begin(), f.face.end(), at) + 1;  // the face's end stays '\0'
    at = std::copy(numbers, numbers + n, at);
    std::copy(text.begin(), text.end(), at);
    return k;
  }
  static std::string AdvanceKey(const GlyphFontSpec& f, char32_t cp) {
    std::string k = Key(f, {}, false);
    for (int shift = 0; shift < 32; shift += 8) k += static_cast<char>(cp >> shift);
    return k;
  }

  struct Sized {
    FT_Face face = nullptr;
    int32_t ascent = 0;
  };

  // Loads one character and draws it at the pen; false when it draws no
  // pixel (a space, a character the face lacks).
  bool DrawChar(const Sized& s, char32_t cp, bool mono, bool bold, int32_t pen, Picture& out) {
    FT_UInt index = FT_Get_Char_Index(s.face, cp);
    // Soft edges take the light hinting: the full hinting of some faces
    // (the IPA faces among them) flattens a one-pixel stroke such as the
    // underscore to nothing at many sizes.
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
    if (FT_Load_Glyph(s.face, index, flags) != 0) return false;
    FT_GlyphSlot g = s.face->glyph;
    const bool emboldened = bold && g->format == FT_GLYPH_FORMAT_OUTLINE;
    if (emboldened) FT_Outline_Embolden(&g->outline, s.face->size->metrics.y_ppem * 2);
    if (!mono && DrawSmooth(g, !emboldened, pen, s.ascent, out)) return true;
    if (FT_Render_Glyph(g, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0 || g->bitmap.width == 0 ||
        g->bitmap.rows == 0)
      return false;
    const FT_Bitmap& b = g->bitmap;
    uint8_t* cover = out.Reset(pen + g->bitmap_left, s.ascent - g->bitmap_top, static_cast<int32_t>(b.width),
                               static_cast<int32_t>(b.rows), false);
    for (unsigned r = 0; r < b.rows; ++r) {
      const uint8_t* row = b.buffer + static_cast<ptrdiff_t>(r) * b.pitch;
      uint8_t* to = cover + static_cast<size_t>(r) * b.width;
      if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
        std::memcpy(to, row, b.width);
        continue;
      }
      for (unsigned c = 0; c < b.width; ++c)
        to[c] = b.pixel_mode == FT_PIXEL_MODE_MONO && (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
    }
    return true;
  }

  bool Render(const GlyphFontSpec& font, std::string_view sjis, bool mono, Picture& out) {
    Sized s;
    if (!Prepare(font, s)) return false;
    const bool bold = font.weight >= 600;
    const std::u32string text = CodePoints(sjis);
    if (text.size() == 1) {  // one character: its piece is the picture
      if (!DrawChar(s, text[0], mono, bold, 0, out)) out.w = out.h = 0;
      return true;
    }
    std::vector<Picture> pieces;
    int32_t pen = 0;
    for (size_t at = 0; at < text.size(); ++at) {
      Picture p;
      if (DrawChar(s, text[at], mono, bold, pen, p)) pieces.push_back(std::move(p));
      // The pen moves on for the next character only: the last one's
      // advance is not loaded.
      if (at + 1 < text.size()) pen += Advance(font, s, text[at]);
    }
    if (pieces.empty()) return true;
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const auto& p : pieces) {
      x0 = std::min(x0, p.x0);
      y0 = std::min(y0, p.y0);
      x1 = std::max(x1, p.x0 + p.w);
      y1 = std::max(y1, p.y0 + p.h);
    }
    uint8_t* cover = out.Reset(x0, y0, x1 - x0, y1 - y0, true);
    for (const auto& p : pieces)
      for (int32_t r = 0; r < p.h; ++r)
        for (int32_t c = 0; c < p.w; ++c) {
          uint8_t& d = cover[static_cast<size_t>(p.y0 - y0 + r) * static_cast<size_t>(out.w) +
                             static_cast<size_t>(p.x0 - x0 + c)];
          d = std::max(d, p.cover[static_cast<size_t>(r) * static_cast<size_t>(p.w) + static_cast<size_t>(c)]);
        }
    return true;
  }


  // Draws the loaded glyph's outline with soft edges straight into a piece
  // of its own: the pixels FT_Render_Glyph draws (the outline's box widened
  // to whole pixels, the same rasteriser), without the slot's bitmap and the
  // copy out of it. False, leaving the slot as it was, for what it leaves
  // to FT_Render_Glyph: no outline, contours that overlap (drawn there with
  // more samples a pixel), no size, a failure.
  //
  // `asLoaded`: the outline is the one FT_Load_Glyph left, whose box the
  // load has already widened to whole pixels in the slot's bitmap fields
  // (the box FT_Render_Glyph takes); otherwise the box is measured here.
  bool DrawSmooth(FT_GlyphSlot g, bool asLoaded, int32_t pen, int32_t ascent, Picture& out) {
    if (g->format != FT_GLYPH_FORMAT_OUTLINE || (g->outline.flags & FT_OUTLINE_OVERLAP)) return false;
    constexpr FT_Pos kPixel = 64;  // 26.6 units
    FT_Pos left, top, w, h;
    if (asLoaded && g->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && !g->bitmap.buffer && g->bitmap.width > 0 &&
        g->bitmap.rows > 0) {
      left = FT_Pos{g->bitmap_left} * kPixel;
      top = FT_Pos{g->bitmap_top} * kPixel;
      w = FT_Pos{g->bitmap.width};
      h = FT_Pos{g->bitmap.rows};
    } else {
      FT_BBox box;
      FT_Outline_Get_CBox(&g->outline, &box);
      left = box.xMin & ~(kPixel - 1);
      top = (box.yMax + kPixel - 1) & ~(kPixel - 1);
      w = (((box.xMax + kPixel - 1) & ~(kPixel - 1)) - left) / kPixel;
      h = (top - (box.yMin & ~(kPixel - 1))) / kPixel;
    }
    const FT_Pos bottom = top - h * kPixel;
    if (w <= 0 || h <= 0 || w > kMaxPieceSide || h > kMaxPieceSide) return false;
    FT_Bitmap bitmap{};
    bitmap.rows = unsigned(h);
    bitmap.width = unsigned(w);
    bitmap.pitch = int(w);  // rows top-down, as the slot's bitmap has them
    bitmap.buffer = out.Reset(pen + int32_t(left / kPixel), ascent - int32_t(top / kPixel), int32_t(w), int32_t(h), true);
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Translate(&g->outline, -left, -bottom);
    if (smooth_.Draw(library_, g->outline, bitmap)) return true;
    FT_Outline_Translate(&g->outline, left, bottom);  // back where FT_Render_Glyph expects it
    return false;
  }
  // Larger glyphs than this (far beyond any cell) are left to FT_Render_Glyph.
  static constexpr FT_Pos kMaxPieceSide = 4096;

  // The rasteriser of soft edges that FT_Outline_Get_Bitmap reaches through
  // the smooth renderer, called here on an instance of our own: the same
  // pixels, without the walk over every point that FT_Outline_Render takes
  // to check the outline's box, which DrawSmooth already knows and keeps
  // within kMaxPieceSide pixels of the bitmap's corner. FT_Outline_Get_Bitmap
  // serves when the library's smooth renderer is not the kind expected.
  class SmoothRaster {
   public:
    void Open(FT_Library library) {
      // A renderer module's handle points at its record, which starts with
      // its class; a renderer's class starts with the module class.
      FT_Module module = FT_Get_Module(library, "smooth");
      if (!module) return;
      const auto* renderer = *reinterpret_cast<const FT_Renderer_Class* const*>(module);
      if (!renderer || !(renderer->root.module_flags & FT_MODULE_RENDERER) || !renderer->root.module_name ||
          std::strcmp(renderer->root.module_name, "smooth") != 0 ||
          renderer->glyph_format != FT_GLYPH_FORMAT_OUTLINE)
        return;
      const FT_Raster_Funcs* funcs = renderer->raster_class;
      if (!funcs || funcs->glyph_format != FT_GLYPH_FORMAT_OUTLINE || !funcs->raster_new || !funcs->raster_render ||
          !funcs->raster_done || funcs->raster_new(&memory_, &raster_) != 0 || !raster_)
        return;
      funcs_ = funcs;
    }
    void Close() {
      if (funcs_) funcs_->raster_done(raster_);
      funcs_ = nullptr;
      raster_ = nullptr;
    }
    // Draws an outline that lies within the gray bitmap's box.
    bool Draw(FT_Library library, FT_Outline& outline, const FT_Bitmap& bitmap) {
      if (!funcs_) return FT_Outline_Get_Bitmap(library, &outline, &bitmap) == 0;
      FT_Raster_Params params{};
      params.target = &bitmap;
      params.source = &outline;
      params.flags = FT_RASTER_FLAG_AA;
      return funcs_->raster_render(raster_, &params) == 0;
    }

   private:
    static void* Alloc(FT_Memory, long size) { return std::malloc(size_t(size)); }
    static void Free(FT_Memory, void* block) { std::free(block); }
    static void* Realloc(FT_Memory, long, long size, void* block) { return std::realloc(block, size_t(size)); }
    FT_MemoryRec_ memory_{nullptr, Alloc, Free, Realloc};
    const FT_Raster_Funcs* funcs_ = nullptr;
    FT_Raster raster_ = nullptr;
  };
  SmoothRaster smooth_;

  // The code points of a Shift-JIS text: what converting the whole text
  // gives (a character that does not convert is one '?'), each character
  // converted once and then remembered.
  std::u32string CodePoints(std::string_view sjis) {
    std::u32string out;
    ForEachSjisChar(sjis, [&](std::string_view c) {
      const uint8_t lead = c.size() == 2 ? uint8_t(c[0]) : 0, last = uint8_t(c.back());
      std::unique_ptr<CodePointPage>& page = codePoints_[lead];
      if (!page) {
        page = std::make_unique<CodePointPage>();
        page->fill(kUnconverted);
      }
      char32_t& cp = (*page)[last];
      const uint32_t key = uint32_t{lead} << 8 | last;
      if (cp == kUnconverted) {
        std::u32string run = Utf8ToUtf32(SjisToUtf8(c));
        if (run.size() == 1 && run[0] < kSeveral) {
          cp = run[0];
        } else {
          cp = kSeveral;
          codePointRuns_[key] = std::move(run);
        }
      }
      if (cp == kSeveral) out += codePointRuns_[key];
      else out += cp;
    });
    return out;
  }

  static constexpr FT_Int32 kAdvanceLoadFlags = FT_LOAD_NO_BITMAP;

  // The advance of the glyph just loaded, in whole pixels.
  static int32_t SlotAdvance(const Sized& s, bool bold) {
    FT_Pos a = s.face->glyph->advance.x;
    if (bold && a > 0) a += s.face->size->metrics.y_ppem;  // emboldening widens by about ppem/32 px
    return static_cast<int32_t>((a + 32) >> 6);
  }

  // The advance of one character in whole pixels, as the text box counts it
  // (0 when the glyph cannot be loaded); loaded once per font and character.
  int32_t Advance(const GlyphFontSpec& font, const Sized& s, char32_t cp) {
    std::string key = AdvanceKey(font, cp);
    const uint64_t hash = LruMap<int32_t>::Hash(key);
    if (const int32_t* known = advances_.Find(key, hash)) return *known;
    FT_UInt index = FT_Get_Char_Index(s.face, cp);
    const bool loaded = FT_Load_Glyph(s.face, index, kAdvanceLoadFlags) == 0;
    return advances_.PutNew(std::move(key), hash, loaded ? SlotAdvance(s, font.weight >= 600) : 0);
  }

  std::string FindFile(const std::string& faceUtf8, bool bold, int& indexOut) {
    std::string key = faceUtf8 + (bold ? "\x01" : "\x00");
    auto it = paths_.find(key);
    if (it != paths_.end()) {
      indexOut = it->second.second;
      return it->second.first;
    }
    std::string path;
    int index = 0;
    if (!config_) config_ = FcInitLoadConfigAndFonts();
    if (config_) {
      FcPattern* pat = FcPatternCreate();
      // Faces the system does not have fall back to the Japanese face of
      // their kind: mincho (serif) names to IPAMincho, the rest to IPAGothic.
      std::string lower;
      for (char c : faceUtf8) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
      const bool serif = lower.find("mincho") != std::string::npos || lower.find("\xE6\x98\x8E\xE6\x9C\x9D") != std::string::npos;
      const char* fallback = serif ? "IPAMincho" : "IPAGothic";
      if (!faceUtf8.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(faceUtf8.c_str()));
      FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fallback));
      FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
      FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
      FcConfigSubstitute(config_, pat, FcMatchPattern);
      FcDefaultSubstitute(pat);
      FcResult result = FcResultNoMatch;
      FcPattern* match = FcFontMatch(config_, pat, &result);
      if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternDestroy(match);
      }
      FcPatternDestroy(pat);
    }
    paths_[key] = {path, index};
    indexOut = index;
    return path;
  }

  // The face sized for a font: the same font as the last call answers at
  // once, its face still holding the size asked for then (only this sets a
  // face's size).
  bool Prepare(const GlyphFontSpec& font, Sized& out) {
    if (prepared_.face && prepared_.font.face == font.face && prepared_.font.height == font.height &&
        prepared_.font.width == font.width && prepared_.font.weight == font.weight) {
      out = prepared_.sized;
      return true;
    }
    prepared_.face = false;
    if (!SizeFace(font, out)) return false;
    prepared_ = Prepared{font, out, true};
    return true;
  }

  bool SizeFace(const GlyphFontSpec& font, Sized& out) {
    if (!library_ || font.height <= 0 || font.height > 4096 || font.width < 0 || font.width > 4096) return false;
    int index = 0;
    std::string path = FindFile(SjisToUtf8(font.face), font.weight >= 600, index);
    if (path.empty()) return false;
    std::string faceKey = path + "#" + std::to_string(index);
    FT_Face face = nullptr;
    auto it = faces_.find(faceKey);
    if (it != faces_.end()) {
      face = it->second;
    } else {
      if (FT_New_Face(library_, path.c_str(), index, &face) != 0) face = nullptr;
      faces_[faceKey] = face;
    }
    if (!face || !FT_IS_SCALABLE(face)) return false;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    // The cell is the Windows ascent plus descent when the face has them.
    double asc = face->ascender, desc = -face->descender;
    if (const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->usWinAscent + os2->usWinDescent > 0) {
      asc = os2->usWinAscent;
      desc = os2->usWinDescent;
    }
    if (asc + desc <= 0) return false;
    double ppemY = font.height * static_cast<double>(face->units_per_EM) / (asc + desc);
    double ppemX = font.width > 0 ? 2.0 * font.width : ppemY;
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    req.width = static_cast<FT_Long>(ppemX * 64.0);
    req.height = static_cast<FT_Long>(ppemY * 64.0);
    if (FT_Request_Size(face, &req) != 0) return false;
    out.face = face;
    out.ascent = static_cast<int32_t>(asc * font.height / (asc + desc) + 0.5);
    return true;
  }

  struct Prepared {
    GlyphFontSpec font;
    Sized sized;
    bool face = false;  // whether the two above hold
  };
  Prepared prepared_;
  // The characters' code points: a page of 256 by the lead byte (page 0 for
  // single-byte characters), made when first needed; kSeveral where a
  // character gives other than one code point, kept in codePointRuns_ by
  // lead << 8 | last byte.
  using CodePointPage = std::array<char32_t, 256>;
  static constexpr char32_t kUnconverted = 0xFFFFFFFF, kSeveral = 0xFFFFFFFE;
  std::array<std::unique_ptr<CodePointPage>, 256> codePoints_;
  std::unordered_map<uint32_t, std::u32string> codePointRuns_;
  std::mutex mutex_;
  FT_Library library_ = nullptr;
  FcConfig* config_ = nullptr;
  std::map<std::string, std::pair<std::string, int>> paths_;
  std::map<std::string, FT_Face> faces_;
  LruMap<int32_t> widths_{kCacheLimit};
  LruMap<Picture> pictures_{kCacheLimit};
  LruMap<int32_t> advances_{kAdvanceCacheLimit};
};

#endif

std::atomic<GlyphRasteriser*> g_installed{nullptr};

}  // namespace

std::unique_ptr<GlyphRasteriser> GlyphRasteriserCreateFake() { return std::make_unique<FakeRasteriser>(); }

std::unique_ptr<GlyphRasteriser> GlyphRasteriserCreateFreeType() {
#ifdef ZUVO_GLYPH_FREETYPE
  return std::make_unique<FreeTypeRasteriser>();
#else
  return nullptr;
#endif
}

GlyphRasteriser& GlyphRasteriserGet() {
  if (GlyphRasteriser* r = g_installed.load()) return *r;
  static std::unique_ptr<GlyphRasteriser> fallback = [] {
    std::unique_ptr<GlyphRasteriser> r = GlyphRasteriserCreateFreeType();
    return r ? std::move(r) : GlyphRasteriserCreateFake();
  }();
  return *fallback;
}

GlyphRasteriser* GlyphRasteriserSet(GlyphRasteriser* rasteriser) { return g_installed.exchange(rasteriser); }

namespace {

GlyphFontSpec LineFont(int32_t pixelHeight) {
  GlyphFontSpec f;
  f.height = pixelHeight;
  return f;
}

}  // namespace

bool GlyphLineDraw(int32_t pixelHeight, std::string_view sjis, GlyphLine& out) {
  out = GlyphLine{};
  int32_t cx = 0, cy = 0;
  GlyphRasteriser& r = GlyphRasteriserGet();
  if (sjis.empty() || !r.Measure(LineFont(pixelHeight), sjis, cx, cy) || cx <= 0 || cy <= 0) return false;
  std::vector<uint8_t> cover(static_cast<size_t>(cx) * static_cast<size_t>(cy), 0);
  if (!r.Draw(LineFont(pixelHeight), sjis, false, 0, 0, GlyphCoverage{cover.data(), cx, cy, cx})) return false;
  out = GlyphLine{std::move(cover), cx, cy};
  return true;
}

int32_t GlyphLineWidth(int32_t pixelHeight, std::string_view sjis, int32_t fallbackByteWidth) {
  int32_t cx = 0, cy = 0;
  if (sjis.empty()) return 0;
  if (!GlyphRasteriserGet().Measure(LineFont(pixelHeight), sjis, cx, cy))
    return static_cast<int32_t>(sjis.size()) * fallbackByteWidth;
  return cx;
}
