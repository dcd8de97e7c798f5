/*
 * Builds sprites and runs their frame animation. A sprite keeps its own copy of frame records,
 * taken from a pattern of its surface's table or from a caller's list. ApplyFrame interprets the
 * current record: 0 shows a source rectangle for a wait, 1 jumps, and 2 switches pattern.
 * NextFrame moves the index as the mode says. StartAnimation and CatchUp alternate these two until
 * a frame with a wait of at least 1 is current, and the layer tick calls CatchUp once
 * remainingWait runs out.
 */
#include "graphics/sprite.h"

#include <algorithm>
#include <cstdio>

#include "graphics/font.h"
#include "graphics/image.h"
#include "graphics/layer.h"
#include "platform/msgbox.h"
#include "platform/sjis.h"
#include "platform/win_codes.h"

namespace {

// Modes 2-7 and 102-107 animate; 0, 1 and any other value do not. The 102-107 versions add each
// frame's wait to whatever is left, so time overshot by a late tick is made up.
bool IsLoopForward(uint32_t m) { return m == 2 || m == 6 || m == 102 || m == 106; }
bool IsLoopBackward(uint32_t m) { return m == 3 || m == 7 || m == 103 || m == 107; }
bool IsOnceForward(uint32_t m) { return m == 4 || m == 104; }
bool IsOnceBackward(uint32_t m) { return m == 5 || m == 105; }
bool AddsWaits(uint32_t m) { return m >= 102 && m <= 107; }

constexpr int64_t kCatchUpLimit = int64_t{1} << 20;

// Capped at kSpriteHoldForever so that an added wait never exceeds the hold value.
int32_t ClampWait(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, kSpriteHoldForever));
}

}  // namespace

void SpriteInit(classSprite& sprite) { sprite = classSprite{}; }

void SpriteDestroy(classSprite& sprite) {
  // Only text and own-surface sprites own a surface. The surface pointer is cleared only when it
  // points at that owned surface, and reset drops this sprite's share.
  if (sprite.kind == kSpriteText || sprite.kind == kSpriteOwnSurface) {
    if (sprite.ownedSurface && sprite.surface == sprite.ownedSurface.get()) sprite.surface = nullptr;
    sprite.ownedSurface.reset();
  }
  sprite.string.reset();
  sprite.frames.clear();
  sprite.frames.shrink_to_fit();
}

void SpriteInvalidate(const classSprite& sprite) {
  const classGraphicLayer* layer = sprite.layer;
  if (!layer || !layer->manager) return;
  const int64_t lx = static_cast<int64_t>(LayerTruncate(layer->x)) + sprite.x;
  const int64_t ly = static_cast<int64_t>(LayerTruncate(layer->y)) + sprite.y;
  LayerManagerInvalidate(*layer->manager, LayerSaturate(lx), LayerSaturate(ly), LayerSaturate(lx + sprite.width),
                         LayerSaturate(ly + sprite.height));
}

classSurface* classSprite::MakeOwnedSurface() {
  ownedSurface = std::make_shared<classSurface>();
  surface = ownedSurface.get();
  return surface;
}

// frames is cleared first, so any failure leaves the sprite with no frames. The length is trimmed
// to what the table holds: start 10, length 8 and 14 frames give 4.
bool classSprite::CopyPatternFrames(int32_t n) {
  frames.clear();
  if (!surface) return false;
  const SpritePatternTable& t = surface->patterns;
  if (n < 0 || n >= t.patternCount || static_cast<size_t>(n) >= t.patternStart.size() ||
      static_cast<size_t>(n) >= t.patternLength.size())
    return false;
  int64_t start = t.patternStart[n];
  int64_t len = t.patternLength[n];
  int64_t total = static_cast<int64_t>(t.frames.size());
  if (start < 0 || len < 0 || start > total) return false;
  len = std::min(len, total - start);
  frames.assign(t.frames.begin() + start, t.frames.begin() + start + len);
  return true;
}

bool classSprite::SetPattern(classSurface* s, int32_t n, int32_t px, int32_t py, uint32_t animationMode,
                             uint8_t vis) {
  // An invalid pattern fails before anything changes. A valid one shows its first frame through
  // StartAnimation, which sets width, height and source.
  if (!s || n < 0 || n >= s->patterns.patternCount) return false;
  surface = s;
  x = px;
  y = py;
  patternNumber = n;
  currentFrame = 0;
  remainingWait = 0;
  CopyPatternFrames(n);
  mode = animationMode;
  StartAnimation();
  visible = vis;
  return true;
}

bool classSprite::ChangePattern(int32_t n) {
  patternNumber = n;
  currentFrame = 0;
  remainingWait = 0;
  frames.clear();
  if (surface) {
    // When n is out of range a warning box appears and there are no frames, but patternNumber
    // keeps n and the call still returns true.
    if (n < 0 || n >= surface->patterns.patternCount) {
      char text[512];
      std::snprintf(text, sizeof text, "SurfaceFileName:%s\n SpriteCharacterNomber :%d\n", surface->fileName.c_str(), n);
      ShowMessageBox("Sprite CharacterNomber Error", text, win::MB_OK | win::MB_ICONWARNING);
    } else {
      CopyPatternFrames(n);
    }
  }
  StartAnimation();
  return true;
}

bool classSprite::SetFrames(classSurface* s, int32_t px, int32_t py, uint32_t animationMode, uint8_t vis,
                            const SpriteFrame* list, uint32_t count) {
  surface = s;
  x = px;
  y = py;
  patternNumber = -1;
  currentFrame = 0;
  remainingWait = 0;
  frames.clear();
  // Without a surface, a list or a count, the sprite gets no frames.
  if (s && list && count > 0) frames.assign(list, list + count);
  mode = animationMode;
  StartAnimation();
  visible = vis;
  return true;
}

bool classSprite::Assign(const classSprite& from) {
  if (this != &from) *this = from;  // vectors copy; string and owned surface are shared
  return true;
}

bool classSprite::SetGlyph(const char* text, int32_t px, int32_t py, uint32_t slot, uint32_t colour,
                           int32_t textStyle, uint32_t shadow, uint32_t border) {
  if (!text) return false;
  uint8_t first = static_cast<uint8_t>(text[0]);
  character[0] = first;
  // The second byte is kept only after a Shift JIS lead byte, so a single-byte character or empty
  // text stores 0 there.
  character[1] = (first != 0 && SjisIsLeadByte(first)) ? static_cast<uint8_t>(text[1]) : 0;
  x = px;
  y = py;
  fontSlot = slot;
  textColour = colour;
  style = textStyle;
  shadowColour = shadow;
  borderColour = border;
  FontSlotDrawGlyph(slot, *this);
  kind = kSpriteText;
  return true;
}

bool classSprite::SetString(const char* text, int32_t px, int32_t py, uint32_t slot, uint32_t colour,
                            int32_t textStyle, uint32_t shadow, uint32_t border) {
  string = std::make_shared<std::string>(text ? text : " ");
  x = px;
  y = py;
  fontSlot = slot;
  textColour = colour;
  style = textStyle;
  shadowColour = shadow;
  borderColour = border;
  FontSlotDrawString(fontSlot, *this);
  kind = kSpriteText;
  return true;
}

bool classSprite::RedrawText() {
  if (kind != kSpriteText) return false;
  if (string) return FontSlotDrawString(fontSlot, *this);
  return FontSlotDrawGlyph(fontSlot, *this);
}

bool classSprite::SetGraphicFontGlyph(int32_t n, int32_t px, int32_t py) {
  // fontSlot and kind are set even when SetPattern fails and false is returned.
  bool ok = SetPattern(&GraphicFontSurface, n, px, py, 0, 1);
  fontSlot = static_cast<uint32_t>(n);
  kind = kSpriteGraphicFont;
  return ok;
}

bool classSprite::SetOriginalFontGlyph(int32_t n, int32_t px, int32_t py, uint32_t colour, int32_t textStyle,
                                       uint32_t shadow, uint32_t border) {
  bool ok = SetPattern(&OriginalFontSurface, n, px, py, 0, 1);
  fontSlot = static_cast<uint32_t>(n);
  textColour = colour;
  style = textStyle;
  shadowColour = shadow;
  borderColour = border;
  kind = kSpriteOriginalFont;
  return ok;
}

bool classSprite::ApplyFrame() { return ApplyFrameDepth(0); }

// Jumps and pattern switches apply again; a chain longer than the frames
// (a cycle of jumps) ends without showing anything new.
bool classSprite::ApplyFrameDepth(int depth) {
  if (frames.empty()) return false;
  if (currentFrame < 0 || currentFrame >= FrameCount()) return false;
  if (depth > FrameCount() + 16) return false;
  const SpriteFrame r = frames[static_cast<size_t>(currentFrame)];
  switch (r.command) {
    case 0: {
      // A record's non-zero mode replaces the sprite's mode, and that new mode decides just below
      // whether waits add.
      if (r.mode != 0) mode = static_cast<uint32_t>(r.mode);
      width = r.width;
      height = r.height;
      source = SurfaceRect{r.x, r.y, static_cast<int32_t>(static_cast<int64_t>(r.x) + r.width),
                          static_cast<int32_t>(static_cast<int64_t>(r.y) + r.height)};
      // A negative wait (damaged data) counts as 0, so that the adding
      // modes never lose time.
      const int32_t wait = std::max(r.wait, 0);
      // For example, an adding mode with -20 left and a wait of 100 gives 80; the other modes take
      // 100.
      remainingWait = AddsWaits(mode) ? ClampWait(static_cast<int64_t>(remainingWait) + wait) : wait;
      // A single frame has nothing to step to, so it is held forever.
      if (frames.size() == 1) remainingWait = kSpriteHoldForever;
      break;
    }
    case 1:
      // A jump outside the frames is refused: the frame stays as it is.
      if (r.x < 0 || r.x >= FrameCount()) return false;
      currentFrame = r.x;
      return ApplyFrameDepth(depth + 1);
    // Switches to pattern r.x from its first frame. If the copy fails, frames is empty and the
    // next call returns false.
    case 2:
      patternNumber = r.x;
      currentFrame = 0;
      CopyPatternFrames(r.x);
      return ApplyFrameDepth(depth + 1);
    default:
      break;
  }
  return true;
}

bool classSprite::NextFrame() {
  const int32_t count = FrameCount();
  if (count < 2) return false;
  // An index out of range restarts at 0. The loop modes wrap (3 frames going backward from 0 go to
  // 2). The once modes stop at the end, hold forever and return false.
  if (currentFrame < 0 || currentFrame >= count) currentFrame = 0;
  if (IsLoopForward(mode)) {
    currentFrame = currentFrame + 1 >= count ? 0 : currentFrame + 1;
    return true;
  }
  if (IsLoopBackward(mode)) {
    currentFrame = currentFrame - 1 < 0 ? count - 1 : currentFrame - 1;
    return true;
  }
  if (IsOnceForward(mode)) {
    if (currentFrame >= count - 1) {
      remainingWait = kSpriteHoldForever;
      return false;
    }
    ++currentFrame;
    return true;
  }
  if (IsOnceBackward(mode)) {
    if (currentFrame <= 0) {
      currentFrame = 0;
      remainingWait = kSpriteHoldForever;
      return false;
    }
    --currentFrame;
    return true;
  }
  return false;
}

// A frame is shown for some time when its record (after jumps) is a show
// command with a wait of 1 or more; stepping that long without such a frame
// means the frames would cycle for ever.
static bool ShowsAWhile(const classSprite& s) {
  if (s.currentFrame < 0 || s.currentFrame >= s.FrameCount()) return false;
  const SpriteFrame& f = s.frames[static_cast<size_t>(s.currentFrame)];
  return f.command == 0 && f.wait >= 1;
}

bool classSprite::StartAnimation() {
  if (IsOnceForward(mode)) currentFrame = 0;
  if (IsOnceBackward(mode)) currentFrame = std::max(0, FrameCount() - 1);
  remainingWait = 0;
  int idle = 0;
  // Shows the current frame, then steps until one of three things happens: a frame with a wait of
  // at least 1 is current, the mode stops stepping, or more than FrameCount()+1 steps in a row
  // land on no waiting frame.
  for (;;) {
    ApplyFrame();
    if (remainingWait >= 1) break;
    if (!NextFrame()) break;
    idle = ShowsAWhile(*this) ? 0 : idle + 1;
    if (idle > FrameCount() + 1) break;
  }
  return true;
}

bool classSprite::CatchUp() {
  // Returns true whenever the sprite can animate, even if no frame changed, and the tick then
  // redraws it. Unlike StartAnimation it steps before applying, because the current frame's wait
  // is already spent.
  if (mode == 0 || mode == 1 || FrameCount() < 2) return false;
  int idle = 0;
  int64_t steps = 0;
  while (remainingWait < 1) {
    if (!NextFrame()) break;
    ApplyFrame();
    idle = ShowsAWhile(*this) ? 0 : idle + 1;
    if (idle > FrameCount() + 1) break;
    // After a very long pause the rest of the lost time is dropped.
    if (++steps >= kCatchUpLimit) {
      // A wait of at least 1 ends this call, so the next tick resumes from here.
      remainingWait = std::max(remainingWait, 1);
      break;
    }
  }
  return true;
}
