// The drawing kit of the sample game's generator: pictures of 0xAARRGGBB
// pixels, their PNG and ZVG encodings, a block font for lettering, and
// mono 16-bit WAVE files from sample buffers. Used by the generator only
// (one thread).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kClear = 0x00000000u;
constexpr double kPi = 3.14159265358979323846;

uint32_t Opaque(uint32_t rgb);
// Each channel of 0xRRGGBB times percent / 100, at most 255.
uint32_t Shade(uint32_t rgb, int percent);
// a and b mixed: t 0 gives a, 255 gives b (0xRRGGBB).
uint32_t Mix(uint32_t a, uint32_t b, int t);

// A picture of 0xAARRGGBB pixels, rows top-down; drawing outside is clipped.
struct Picture {
  int width;
  int height;
  std::vector<uint32_t> px;
  Picture(int w, int h, uint32_t fill) : width(w), height(h), px(static_cast<size_t>(w) * h, fill) {}
  uint32_t Get(int x, int y) const;  // kClear outside
  void Set(int x, int y, uint32_t argb);
  void Fill(int x0, int y0, int x1, int y1, uint32_t argb);
  void Disc(double cx, double cy, double r, uint32_t argb);
  void Ring(double cx, double cy, double r0, double r1, uint32_t argb);
  // Pastes `from` at (x, y), skipping its fully transparent pixels.
  void Paste(const Picture& from, int x, int y);
};

// A rounded panel with a border of `border_width` pixels.
void Panel(Picture& p, int x0, int y0, int x1, int y1, uint32_t fill, uint32_t border, int radius = 24,
           int border_width = 6);

// Text in a 5 x 7 block font (A-Z, 0-9 and a few signs), centred on cx with
// its top at y, each font dot a square of `scale` pixels; other characters
// are blanks.
void Text(Picture& p, const std::string& text, int cx, int y, int scale, uint32_t argb);

// RGBA when the picture has any transparency, else RGB; empty on failure.
std::vector<uint8_t> EncodePng(const Picture& p);

// One sprite frame record: source rectangle, wait, mode, command.
struct Frame {
  int32_t x, y, w, h, wait, mode, command;
};
constexpr int32_t kModeOnce = 4;       // a frame that turns the sprite into a once-forward animation
constexpr int32_t kCommandJump = 1;    // to frame x of the pattern
constexpr int32_t kCommandSwitch = 2;  // to pattern x

// A sprite picture: the colour image (its alpha is the mask) and the frame
// table, patterns ended by all-zero records.
std::vector<uint8_t> EncodeZvg(const Picture& p, const std::vector<std::vector<Frame>>& patterns);

constexpr int kSampleRate = 22050;

// Mono 16-bit PCM WAVE of samples in -1 .. 1 (clamped) at kSampleRate.
std::vector<uint8_t> EncodeWav(const std::vector<double>& samples);

// Adds a decaying sine to `mix` at `at_ms` (grown as needed up to `limit`
// samples; 0 = no limit).
void AddTone(std::vector<double>& mix, int at_ms, double hz, double decay_s, double level, size_t limit = 0);

// Writes the bytes, making the folders on the way; false when empty or
// not written.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v);

}  // namespace kit
