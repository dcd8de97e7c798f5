/*
 * Captures a layer manager's state as a RecordedScene, stores it in a versioned little-endian
 * file, reads it back with bounds checks, rescales it, rebuilds it as live layers, and composes
 * the same pictures with pixman for comparison. Surfaces go into one deduplicated table that
 * layers and sprites reference by index, so later steps index scene.surfaces with values that
 * SceneRecord produces and SceneRead range-checks. SceneWrite and SceneRead must list the same
 * fields in the same order and widths. PixmanSceneComposer converts pictures and plans its draws
 * once in its constructor, so Compose only replays pixman calls.
 */
#include "scene_record.h"

#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include "graphics/blit.h"
#include "graphics/sprite.h"

namespace {

constexpr uint32_t kMagic = 0x5A534352;  // "RCSZ": a recording this program wrote
constexpr uint32_t kVersion = 1;

// Returns the surface's index in out, or -1 when it has no colour bits or a non-positive size.
// Keying seen by address stores a picture shared by several layers or sprites only once, and every
// reference gets the same index.
int32_t Record(const classSurface& s, std::vector<RecordedSurface>& out, std::map<const classSurface*, int32_t>& seen) {
  if (!s.colourBits || s.width <= 0 || s.height <= 0) return -1;
  auto it = seen.find(&s);
  if (it != seen.end()) return it->second;
  RecordedSurface r;
  r.width = s.width;
  r.height = s.height;
  r.kind = s.kind;
  const size_t n = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
  // Copies width*height words of each plane; the mask is copied only when the surface has one, so
  // an empty mask means none.
  r.colour.assign(s.colourBits, s.colourBits + n);
  if (s.maskBits) r.mask.assign(s.maskBits, s.maskBits + n);
  out.push_back(std::move(r));
  return seen[&s] = static_cast<int32_t>(out.size() - 1);
}

// Little-endian fields, one at a time.
struct Out {
  std::ofstream f;
  void U32(uint32_t v) {
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    f.write(b, 4);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // The double's bit pattern is copied whole and written as two words, low word first, so it reads
  // back exactly.
  void F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    U32(static_cast<uint32_t>(u));
    U32(static_cast<uint32_t>(u >> 32));
  }
  void Words(const std::vector<uint32_t>& w) {
    U32(static_cast<uint32_t>(w.size()));
    for (uint32_t v : w) U32(v);
  }
};

struct In {
  std::ifstream f;
  bool ok = true;
  uint32_t U32() {
    unsigned char b[4] = {0, 0, 0, 0};
    if (!f.read(reinterpret_cast<char*>(b), 4)) ok = false;
    // b[3] is widened before its shift so that a top byte of 0x80 or more does not shift into an
    // int's sign bit. A short read leaves the unread bytes at 0 and clears ok.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64() {
    const uint64_t lo = U32(), hi = U32();
    const uint64_t u = lo | (hi << 32);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
  }
  // A count no larger than the limit; past it the file is not one of ours.
  uint32_t Count(uint32_t limit) {
    // Once ok is false, every count is 0, so vectors are never resized from a bad or truncated
    // file.
    const uint32_t n = U32();
    if (n > limit) ok = false;
    return ok ? n : 0;
  }
  void Words(std::vector<uint32_t>& w, uint32_t limit) {
    w.resize(Count(limit));
    for (uint32_t& v : w) v = U32();
  }
};

// Caps a plane at 2^26 words (256 MiB) and the surface, layer and sprite counts at 65536 each.
constexpr uint32_t kMaxWords = 1u << 26;
constexpr uint32_t kMaxItems = 1u << 16;

}  // namespace

RecordedScene SceneRecord(const classGraphicLayerManager& m, int32_t width, int32_t height) {
  RecordedScene scene;
  scene.width = width;
  scene.height = height;
  std::map<const classSurface*, int32_t> seen;
  // Layers are kept in the manager's list order, which SceneBuild recreates and the pixman
  // composer uses as its drawing order.
  for (const classGraphicLayer* l = m.first; l; l = l->next) {
    RecordedLayer r;
    r.number = l->number;
    r.visible = l->visible;
    r.x = l->x;
    r.y = l->y;
    r.transmittance = l->transmittance;
    r.drawOffsetX = l->drawOffsetX;
    r.drawOffsetY = l->drawOffsetY;
    r.spritesIgnoreTransmittance = l->spritesIgnoreTransmittance;
    r.zoom = l->zoom;
    r.scaleX = l->scaleX;
    r.scaleY = l->scaleY;
    r.angle = l->angle;
    r.scaleCentreX = l->scaleCentreX;
    r.scaleCentreY = l->scaleCentreY;
    r.rotationCentreX = l->rotationCentreX;
    r.rotationCentreY = l->rotationCentreY;
    r.raster = l->raster;
    r.rasterAmplitude = l->rasterAmplitude;
    r.rasterWaves = l->rasterWaves;
    r.rasterPhase = l->rasterPhase;
    r.image = Record(l->image, scene.surfaces, seen);
    // Bounded by both spriteCount and the slot count, so a larger count never reads past the
    // sprites array.
    for (int32_t i = 0; i < l->spriteCount && i < kLayerSpriteSlots; ++i) {
      const classSprite* s = l->sprites[static_cast<size_t>(i)].get();
      // A sprite of the original font draws from a surface filled at each
      // frame: left out.
      if (!s || !s->surface || !s->visible || s->kind == kSpriteOriginalFont) continue;
      // A sprite whose picture has no bits or zero size gets -1 and is dropped rather than
      // recorded with a dangling index.
      const int32_t at = Record(*s->surface, scene.surfaces, seen);
      if (at >= 0) r.sprites.push_back(RecordedSprite{at, s->x, s->y, s->source});
    }
    scene.layers.push_back(std::move(r));
  }
  return scene;
}

// Fields are written in exactly the order SceneRead reads them; the uint8_t flags each take a full
// 32-bit word.
bool SceneWrite(const RecordedScene& scene, const std::string& path) {
  Out o;
  o.f.open(path, std::ios::binary | std::ios::trunc);
  if (!o.f) return false;
  o.U32(kMagic);
  o.U32(kVersion);
  o.I32(scene.width);
  o.I32(scene.height);
  o.U32(static_cast<uint32_t>(scene.surfaces.size()));
  for (const RecordedSurface& s : scene.surfaces) {
    o.I32(s.width);
    o.I32(s.height);
    o.I32(s.kind);
    o.Words(s.colour);
    o.Words(s.mask);
  }
  o.U32(static_cast<uint32_t>(scene.layers.size()));
  for (const RecordedLayer& l : scene.layers) {
    o.I32(l.number);
    o.U32(l.visible);
    o.F64(l.x);
    o.F64(l.y);
    o.F64(l.transmittance);
    o.I32(l.drawOffsetX);
    o.I32(l.drawOffsetY);
    o.U32(l.spritesIgnoreTransmittance);
    o.U32(l.zoom);
    o.F64(l.scaleX);
    o.F64(l.scaleY);
    o.F64(l.angle);
    o.I32(l.scaleCentreX);
    o.I32(l.scaleCentreY);
    o.I32(l.rotationCentreX);
    o.I32(l.rotationCentreY);
    o.U32(l.raster);
    o.I32(l.rasterAmplitude);
    o.I32(l.rasterWaves);
    o.F64(l.rasterPhase);
    o.I32(l.image);
    o.U32(static_cast<uint32_t>(l.sprites.size()));
    for (const RecordedSprite& s : l.sprites) {
      o.I32(s.surface);
      o.I32(s.x);
      o.I32(s.y);
      o.I32(s.source.left);
      o.I32(s.source.top);
      o.I32(s.source.right);
      o.I32(s.source.bottom);
    }
  }
  // Flushing before the check ensures that a write which fails only on flush is still reported as
  // false.
  o.f.flush();
  return static_cast<bool>(o.f);
}

bool SceneRead(const std::string& path, RecordedScene& scene) {
  In in;
  in.f.open(path, std::ios::binary);
  // Magic and version are checked before scene is touched, so a rejected file leaves it unchanged;
  // after this point a failure returns false with scene partly filled.
  if (!in.f || in.U32() != kMagic || in.U32() != kVersion) return false;
  scene = RecordedScene{};
  scene.width = in.I32();
  scene.height = in.I32();
  scene.surfaces.resize(in.Count(kMaxItems));
  for (RecordedSurface& s : scene.surfaces) {
    s.width = in.I32();
    s.height = in.I32();
    s.kind = in.I32();
    in.Words(s.colour, kMaxWords);
    in.Words(s.mask, kMaxWords);
    // Colour must hold exactly width*height words and a mask either none or the same count, so
    // ToSurface and ScalePlane can copy and index without checks. Negative sizes count as 0.
    const size_t n = static_cast<size_t>(std::max(s.width, 0)) * static_cast<size_t>(std::max(s.height, 0));
    if (s.colour.size() != n || (!s.mask.empty() && s.mask.size() != n)) in.ok = false;
  }
  scene.layers.resize(in.Count(kMaxItems));
  const int32_t surfaces = static_cast<int32_t>(scene.surfaces.size());
  for (RecordedLayer& l : scene.layers) {
    l.number = in.I32();
    l.visible = static_cast<uint8_t>(in.U32());
    l.x = in.F64();
    l.y = in.F64();
    l.transmittance = in.F64();
    l.drawOffsetX = in.I32();
    l.drawOffsetY = in.I32();
    l.spritesIgnoreTransmittance = static_cast<uint8_t>(in.U32());
    l.zoom = static_cast<uint8_t>(in.U32());
    l.scaleX = in.F64();
    l.scaleY = in.F64();
    l.angle = in.F64();
    l.scaleCentreX = in.I32();
    l.scaleCentreY = in.I32();
    l.rotationCentreX = in.I32();
    l.rotationCentreY = in.I32();
    l.raster = static_cast<uint8_t>(in.U32());
    l.rasterAmplitude = in.I32();
    l.rasterWaves = in.I32();
    l.rasterPhase = in.F64();
    l.image = in.I32();
    // -1 (no picture) is the only negative image index accepted.
    if (l.image < -1 || l.image >= surfaces) in.ok = false;
    l.sprites.resize(in.Count(kMaxItems));
    for (RecordedSprite& s : l.sprites) {
      s.surface = in.I32();
      s.x = in.I32();
      s.y = in.I32();
      s.source = SurfaceRect{in.I32(), in.I32(), in.I32(), in.I32()};
      // Every sprite must name an existing surface, because SceneBuild and the composer index with
      // it directly.
      if (s.surface < 0 || s.surface >= surfaces) in.ok = false;
    }
    // Stops at the first bad layer instead of reading the rest of a file already known to be
    // wrong.
    if (!in.ok) return false;
  }
  return in.ok;
}

namespace {

// Makes a 32-bit surface and copies both planes in their stored bottom-up order; the word counts
// must already match width*height, as SceneRead ensures.
void ToSurface(const RecordedSurface& r, classSurface& s) {
  s.Create(r.width, r.height, 32);
  std::copy(r.colour.begin(), r.colour.end(), s.colourBits);
  if (!r.mask.empty()) {
    s.CreateMask();
    std::copy(r.mask.begin(), r.mask.end(), s.maskBits);
  }
  s.kind = r.kind;
}

// Stretches one plane of a recorded picture (nearest pixel: pictures scaled
// for the benchmark only need their sizes and kinds of content).
std::vector<uint32_t> ScalePlane(const std::vector<uint32_t>& from, int32_t w, int32_t h, int32_t nw, int32_t nh) {
  // Nearest-pixel sampling: each target row y reads source row y*h/nh. For h 4 and nh 6, rows 0 to
  // 5 read 0, 0, 1, 2, 2, 3. Columns are picked the same way, with the products taken in 64 bits
  // so large sizes do not overflow.
  std::vector<uint32_t> out(static_cast<size_t>(nw) * static_cast<size_t>(nh));
  for (int32_t y = 0; y < nh; ++y) {
    const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * h / nh);
    for (int32_t x = 0; x < nw; ++x)
      out[static_cast<size_t>(y) * nw + x] = from[static_cast<size_t>(sy) * w + static_cast<int32_t>(int64_t{x} * w / nw)];
  }
  return out;
}

}  // namespace

RecordedScene SceneScaled(const RecordedScene& scene, int32_t num, int32_t den) {
  // Multiplies in 64 bits, then truncates toward zero: at 3/2, 1280 becomes 1920 and 7 becomes 10.
  auto sc = [&](int32_t v) { return static_cast<int32_t>(int64_t{v} * num / den); };
  RecordedScene out = scene;
  out.width = sc(scene.width);
  out.height = sc(scene.height);
  for (RecordedSurface& s : out.surfaces) {
    // Each picture keeps at least 1x1, so a tiny picture scaled down still has one pixel.
    const int32_t nw = std::max(1, sc(s.width)), nh = std::max(1, sc(s.height));
    s.colour = ScalePlane(s.colour, s.width, s.height, nw, nh);
    if (!s.mask.empty()) s.mask = ScalePlane(s.mask, s.width, s.height, nw, nh);
    s.width = nw;
    s.height = nh;
  }
  for (RecordedLayer& l : out.layers) {
    // Positions, offsets and sprite rectangles are scaled. Centres, raster amplitude and angle
    // keep their recorded values.
    l.x = l.x * num / den;
    l.y = l.y * num / den;
    l.drawOffsetX = sc(l.drawOffsetX);
    l.drawOffsetY = sc(l.drawOffsetY);
    for (RecordedSprite& s : l.sprites) {
      s.x = sc(s.x);
      s.y = sc(s.y);
      s.source = SurfaceRect{sc(s.source.left), sc(s.source.top), sc(s.source.right), sc(s.source.bottom)};
    }
  }
  return out;
}

// Pictures are appended in table order, so sprite indices match live.pictures only when it starts
// empty.
void SceneBuild(const RecordedScene& scene, LiveScene& live) {
  live.width = scene.width;
  live.height = scene.height;
  for (const RecordedSurface& s : scene.surfaces) {
    live.pictures.push_back(std::make_unique<classSurface>());
    ToSurface(s, *live.pictures.back());
  }
  for (const RecordedLayer& r : scene.layers) {
    classGraphicLayer* l = LayerCreate(live.manager, r.number);
    l->visible = r.visible;
    l->x = r.x;
    l->y = r.y;
    l->transmittance = r.transmittance;
    l->drawOffsetX = r.drawOffsetX;
    l->drawOffsetY = r.drawOffsetY;
    l->spritesIgnoreTransmittance = r.spritesIgnoreTransmittance;
    l->zoom = r.zoom;
    l->scaleX = r.scaleX;
    l->scaleY = r.scaleY;
    l->angle = r.angle;
    l->scaleCentreX = r.scaleCentreX;
    l->scaleCentreY = r.scaleCentreY;
    l->rotationCentreX = r.rotationCentreX;
    l->rotationCentreY = r.rotationCentreY;
    l->raster = r.raster;
    l->rasterAmplitude = r.rasterAmplitude;
    l->rasterWaves = r.rasterWaves;
    l->rasterPhase = r.rasterPhase;
    // The layer's own picture is copied into its image surface. Sprites share the pictures held in
    // live.pictures, which must outlive the manager's sprites.
    if (r.image >= 0) ToSurface(scene.surfaces[static_cast<size_t>(r.image)], l->image);
    for (const RecordedSprite& rs : r.sprites) {
      auto s = std::make_unique<classSprite>();
      s->surface = live.pictures[static_cast<size_t>(rs.surface)].get();
      s->x = rs.x;
      s->y = rs.y;
      s->source = rs.source;
      // The sprite's size is taken from its source rectangle, for example left 10 and right 74
      // give a width of 64.
      s->width = rs.source.right - rs.source.left;
      s->height = rs.source.bottom - rs.source.top;
      // Only visible sprites were recorded, so each one comes back visible.
      s->visible = 1;
      LayerAddSprite(*l, std::move(s));
    }
  }
}

// ---- pixman -------------------------------------------------------------------

struct PixmanSceneComposer::Draw {
  // Borrowed from Impl::images; Draw never releases it.
  pixman_image_t* src = nullptr;
  pixman_op_t op = PIXMAN_OP_OVER;
  int32_t alpha = 0;  // 0 opaque .. 255 invisible, as composition's t
  // sx,sy are the top-left corner in the source picture, dx,dy the top-left corner on the target,
  // and w,h the size copied.
  int32_t sx = 0, sy = 0, dx = 0, dy = 0, w = 0, h = 0;
};

struct PixmanSceneComposer::Impl {
  // Premultiplied buffers that the pixman images point into; the buffers must outlive those
  // images.
  std::vector<std::vector<uint32_t>> pixels;
  std::vector<pixman_image_t*> images;
  std::map<int32_t, pixman_image_t*> fades;  // solid masks by t
  std::vector<Draw> draws;
  pixman_image_t* target = nullptr;
  int32_t w = 0, h = 0;
};

namespace {

// Premultiplied ARGB, top-down, from a recorded picture: a white mask is
// transparent; a colour-key picture is transparent at its key.
std::vector<uint32_t> Premultiplied(const RecordedSurface& s) {
  // Output rows run top-down, while recorded rows run bottom-up; the lookup flips them.
  std::vector<uint32_t> p(static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
  // The colour key is the first stored pixel, the bottom-left one on screen, without its top byte.
  const uint32_t key = s.colour.empty() ? 0 : s.colour[0] & 0xFFFFFF;
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) {
      const size_t from = static_cast<size_t>(s.height - 1 - y) * s.width + x;
      const uint32_t c = s.colour[from] & 0xFFFFFF;
      uint32_t a = 255;
      // Alpha is 255 minus the mask's low byte, so a white mask gives 0. An opaque-kind surface
      // ignores its mask.
      if (!s.mask.empty() && s.kind != kSurfaceOpaque) a = 255 - (s.mask[from] & 0xFF);
      if (s.kind == kSurfaceColourKey && c == key) a = 0;
      uint32_t out = a << 24;
      // Each channel is scaled by alpha with rounding: channel 200 at alpha 128 gives
      // (200*128+127)/255 = 100.
      for (int shift = 0; shift < 24; shift += 8) out |= ((((c >> shift) & 0xFF) * a + 127) / 255) << shift;
      p[static_cast<size_t>(y) * s.width + x] = out;
    }
  return p;
}

}  // namespace

PixmanSceneComposer::PixmanSceneComposer(const RecordedScene& scene) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.w = scene.width;
  m.h = scene.height;
  for (const RecordedSurface& s : scene.surfaces) {
    m.pixels.push_back(Premultiplied(s));
    // pixman_image_create_bits draws straight from the buffer. Moving the inner vector into
    // m.pixels keeps its data pointer, so later push_backs do not invalidate earlier images.
    m.images.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, s.width, s.height, m.pixels.back().data(), s.width * 4));
  }
  auto add = [&](int32_t surface, int32_t t, int32_t sx, int32_t sy, int32_t dx, int32_t dy, int32_t w, int32_t h) {
    // Skips fully transparent draws (t 255 or more), empty rectangles, and sprites or layers with
    // no picture.
    if (surface < 0 || t >= 255 || w <= 0 || h <= 0) return;
    const int32_t kind = scene.surfaces[static_cast<size_t>(surface)].kind;
    if (kind < kSurfaceOpaque || kind > kSurfaceSubtractive) return;
    // Kinds from kSurfaceAdditive through kSurfaceSubtractive draw with ADD. Kinds outside the
    // Opaque..Subtractive range are not drawn at all.
    const pixman_op_t op = kind >= kSurfaceAdditive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
    m.draws.push_back(Draw{m.images[static_cast<size_t>(surface)], op, t, sx, sy, dx, dy, w, h});
    // One solid mask is made for each distinct t and shared by all draws with that t. A t of 0
    // needs none, since Compose then passes a null mask.
    if (t > 0 && !m.fades.count(t)) {
      // pixman colours are 16-bit, so alpha 255-t is scaled by 257: t 64 gives 191*257 = 0xBFBF.
      const pixman_color_t c{0, 0, 0, static_cast<uint16_t>((255 - t) * 257)};
      m.fades[t] = pixman_image_create_solid_fill(&c);
    }
  };
  for (const RecordedLayer& l : scene.layers) {
    // Only a visible flag of exactly 1 counts as shown.
    if (l.visible != 1) continue;
    const int32_t t = LayerAlphaOf(l.transmittance);
    if (l.image >= 0) {
      const RecordedSurface& s = scene.surfaces[static_cast<size_t>(l.image)];
      add(l.image, t, 0, 0, static_cast<int32_t>(l.x), static_cast<int32_t>(l.y), s.width, s.height);
    }
    // When spritesIgnoreTransmittance is set, sprites draw opaque even on a faded layer.
    const int32_t st = l.spritesIgnoreTransmittance ? 0 : t;
    for (const RecordedSprite& s : l.sprites)
      add(s.surface, st, s.source.left, s.source.top, static_cast<int32_t>(l.x - l.drawOffsetX + s.x),
          static_cast<int32_t>(l.y - l.drawOffsetY + s.y), s.source.right - s.source.left,
          s.source.bottom - s.source.top);
  }
  // The x8r8g8b8 target is zeroed only here, so each Compose call draws over whatever the previous
  // call left.
  target_pixels_.assign(static_cast<size_t>(m.w) * static_cast<size_t>(m.h), 0);
  m.target = pixman_image_create_bits(PIXMAN_x8r8g8b8, m.w, m.h, target_pixels_.data(), m.w * 4);
}

// The images are released in the body, before impl_ and target_pixels_ free the buffers they point
// into.
PixmanSceneComposer::~PixmanSceneComposer() {
  for (pixman_image_t* i : impl_->images) pixman_image_unref(i);
  for (auto& [t, i] : impl_->fades) pixman_image_unref(i);
  pixman_image_unref(impl_->target);
}

void PixmanSceneComposer::Compose() {
  Impl& m = *impl_;
  // Replays the planned draws in layer order. A faded draw takes its solid mask from fades, which
  // the constructor filled for every non-zero alpha.
  for (const Draw& d : m.draws)
    pixman_image_composite32(d.op, d.src, d.alpha > 0 ? m.fades[d.alpha] : nullptr, m.target, d.sx, d.sy, 0, 0, d.dx,
                             d.dy, d.w, d.h);
}
