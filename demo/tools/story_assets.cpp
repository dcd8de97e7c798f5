// Makes the story of the sample game into a game folder (1280 x 720):
//   title.png                      the title picture (the buttons are sprites of ui.zvg)
//   bg_street.png, bg_festival.png, bg_hill.png   the three backgrounds
//   mio.png, mio_smile.png, ren.png               the two speakers (alpha = mask)
//   window.png, nameplate.png      the text window and the speaker's name plate
//   ui.zvg                         every button in its normal and pointed look, the
//                                  mode badges and the voice icon (the pattern numbers
//                                  are listed in demo/setup.zvs)
//   menu.png, save.png, load.png, log.png   the right-click menu, the save and load
//                                  screens with their four card frames, the history backdrop
//   rule.png                       the grey rule of the rule-image transition
//   petal.zvg                      the falling petals, near and far
//   title.wav, story.wav           the music (loops)
//   chime.wav, firework.wav        sound effects
//   mio_1.wav, mio_2.wav, ren_1.wav   the voices
// The positions written here are the ones the scripts use (see the comments
// in demo/*.zvs).
#include "demo/tools/story_assets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "demo/tools/asset_kit.h"

namespace {

using kit::kClear;
using kit::kPi;
using kit::Mix;
using kit::Opaque;
using kit::Panel;
using kit::Picture;
using kit::Shade;
using kit::Text;

constexpr int kScreenW = 1280;
constexpr int kScreenH = 720;

// ---- Scenery ---------------------------------------------------------------------------

// A vertical gradient from `top` to `bottom` (0xRRGGBB).
Picture Sky(uint32_t top, uint32_t bottom) {
  Picture p(kScreenW, kScreenH, 0);
  for (int y = 0; y < kScreenH; ++y) p.Fill(0, y, kScreenW, y + 1, Opaque(Mix(top, bottom, y * 255 / (kScreenH - 1))));
  return p;
}

// Stars scattered by a small fixed sequence, so every build draws the same sky.
void Stars(Picture& p, int count, int max_y, uint32_t seed) {
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int x = static_cast<int>((seed >> 8) % kScreenW);
    seed = seed * 1103515245u + 12345u;
    const int y = static_cast<int>((seed >> 8) % static_cast<uint32_t>(max_y));
    const bool big = (seed >> 20) % 7 == 0;
    p.Disc(x, y, big ? 2.2 : 1.0, Opaque(big ? 0xFFF8E0 : 0xC8D0F0));
  }
}

// Rolling hills: the ground below a sum of sines, darkening downwards.
void Hills(Picture& p, int base, int amplitude, double period, uint32_t colour) {
  for (int x = 0; x < kScreenW; ++x) {
    const double top = base + amplitude * std::sin(x / period) + amplitude / 2.0 * std::sin(x / (period / 3.1));
    for (int y = static_cast<int>(top); y < kScreenH; ++y)
      p.Set(x, y, Opaque(Shade(colour, 100 - (y - static_cast<int>(top)) * 40 / kScreenH)));
  }
}

// Houses along the bottom with lit windows; `lit` in percent.
void Street(Picture& p, uint32_t wall, int lit) {
  uint32_t seed = 7;
  for (int x = -20; x < kScreenW; x += 150) {
    seed = seed * 1103515245u + 12345u;
    const int h = 200 + static_cast<int>((seed >> 10) % 160), top = kScreenH - 140 - h;
    p.Fill(x, top, x + 140, kScreenH, Opaque(wall));
    for (int k = 0; k < 70; ++k) p.Fill(x - 10 + k, top - k / 2, x + 150 - k, top - k / 2 + 1, Opaque(Shade(wall, 70)));
    for (int wy = top + 30; wy < kScreenH - 180; wy += 70)
      for (int wx = x + 20; wx < x + 120; wx += 55) {
        seed = seed * 1103515245u + 12345u;
        const bool on = static_cast<int>((seed >> 12) % 100) < lit;
        p.Fill(wx, wy, wx + 35, wy + 40, Opaque(on ? 0xFFD27A : Shade(wall, 60)));
      }
  }
  p.Fill(0, kScreenH - 140, kScreenW, kScreenH, Opaque(Shade(wall, 55)));
}

// Paper lanterns on a string across the street.
void Lanterns(Picture& p) {
  for (int x = 0; x < kScreenW; ++x) {
    const int y = 150 + static_cast<int>(40 * std::sin(x * kPi / 320.0) * std::sin(x * kPi / 320.0));
    p.Set(x, y, Opaque(0x202020));
    if (x % 80 == 40) {
      p.Disc(x, y + 34, 30, Opaque(0xFF9A3C));
      p.Disc(x, y + 34, 20, Opaque(0xFFD080));
      p.Fill(x - 14, y + 4, x + 14, y + 8, Opaque(0x302018));
    }
  }
}

Picture Title() {
  Picture p = Sky(0x0A0A2A, 0x5A3A7A);
  Stars(p, 260, 480, 11);
  p.Disc(1130, 90, 56, Opaque(0xFFF4D0));
  p.Disc(1150, 76, 50, Opaque(Mix(0x0A0A2A, 0x5A3A7A, 20)));
  Hills(p, 560, 30, 90.0, 0x1C2440);
  Text(p, "STARLIGHT FESTIVAL", 640, 170, 10, Opaque(0xFFE9A8));
  Text(p, "A ZUVORUN SAMPLE GAME", 640, 270, 4, Opaque(0xC8C0F0));
  return p;
}

Picture StreetAtDusk() {
  Picture p = Sky(0x3A4C8C, 0xF6A05A);
  p.Disc(860, 470, 90, Opaque(0xFFE0A0));
  Street(p, 0x4A3A48, 25);
  return p;
}

Picture Festival() {
  Picture p = Sky(0x0C0C30, 0x3A2050);
  Stars(p, 120, 300, 5);
  Street(p, 0x2C2234, 70);
  Lanterns(p);
  return p;
}

Picture Hilltop() {
  Picture p = Sky(0x050818, 0x1A2850);
  Stars(p, 420, 560, 3);
  for (int i = 0; i < 30; ++i) p.Disc(200 + i * 30, 120 + i * 8 + (i % 3) * 6, 1.5, Opaque(0xFFFFFF));  // the river of stars
  Hills(p, 440, 22, 140.0, 0x102018);
  // A lone tree on the hill.
  p.Fill(1000, 330, 1016, 460, Opaque(0x181010));
  p.Disc(1008, 310, 70, Opaque(0x0C1A10));
  return p;
}

// ---- Characters --------------------------------------------------------------------------

struct Look {
  uint32_t hair;
  uint32_t robe;
  uint32_t sash;
  bool long_hair;
  bool smile;
};

constexpr int kCharW = 420;
constexpr int kCharH = 640;

void Face(Picture& p, double cx, double cy, const Look& look) {
  constexpr uint32_t kSkin = 0xFFE2CC, kInk = 0x3A2A2A;
  p.Disc(cx, cy, 92, Opaque(kSkin));
  for (int side : {-1, 1}) {
    if (look.smile) {
      p.Ring(cx + side * 36, cy + 14, 10, 15, Opaque(kInk));
      p.Fill(static_cast<int>(cx + side * 36 - 16), static_cast<int>(cy + 14), static_cast<int>(cx + side * 36 + 16),
             static_cast<int>(cy + 31), Opaque(kSkin));
    } else {
      p.Disc(cx + side * 36, cy + 10, 13, Opaque(kInk));
      p.Disc(cx + side * 36 - 4, cy + 5, 4, Opaque(0xFFFFFF));
    }
    p.Disc(cx + side * 52, cy + 42, 12, Opaque(0xFFB8B0));  // cheeks
  }
  for (int x = -16; x <= 16; ++x) {
    const int y = static_cast<int>(cy + 52 + (look.smile ? 8 : 3) * (1.0 - x * x / 256.0));
    p.Fill(static_cast<int>(cx) + x, y, static_cast<int>(cx) + x + 1, y + 3, Opaque(kInk));
  }
}

Picture Character(const Look& look) {
  Picture p(kCharW, kCharH, kClear);
  const double cx = kCharW / 2.0, cy = 170;
  if (look.long_hair) {
    p.Disc(cx, cy, 112, Opaque(look.hair));
    p.Fill(static_cast<int>(cx) - 112, static_cast<int>(cy), static_cast<int>(cx) + 112, 330, Opaque(look.hair));
  }
  // The robe: a trapezoid with a sash.
  for (int y = 250; y < kCharH; ++y) {
    const int half = 70 + (y - 250) * 2 / 5;
    p.Fill(static_cast<int>(cx) - half, y, static_cast<int>(cx) + half, y + 1, Opaque(look.robe));
  }
  for (int y = 250; y < 420; ++y) {  // the collar over a white under-robe
    const int d = (y - 250) / 4;
    p.Fill(static_cast<int>(cx) - 46 + d, y, static_cast<int>(cx) + 46 - d, y + 1, Opaque(Shade(look.robe, 70)));
    p.Fill(static_cast<int>(cx) - 36 + d, y, static_cast<int>(cx) + 36 - d, y + 1, Opaque(0xF4F4F0));
  }
  p.Fill(static_cast<int>(cx) - 26, 240, static_cast<int>(cx) + 26, 262, Opaque(0xFFE2CC));  // the neck
  p.Fill(static_cast<int>(cx) - 130, 420, static_cast<int>(cx) + 130, 470, Opaque(look.sash));
  for (int i = 0; i < 6; ++i) p.Disc(cx - 120 + i * 45, 540 + (i % 2) * 40, 14, Opaque(Shade(look.robe, 140)));
  Face(p, cx, cy, look);
  // Hair: a cap over the top of the head with a fringe.
  for (int y = static_cast<int>(cy) - 104; y < static_cast<int>(cy) - 20; ++y)
    for (int x = static_cast<int>(cx) - 104; x <= static_cast<int>(cx) + 104; ++x) {
      const double dx = x - cx, dy = y - cy;
      const bool in_cap = dx * dx + dy * dy <= 104.0 * 104.0;
      const bool fringe = y > cy - 50 && std::abs(dx) < 80 && static_cast<int>(std::abs(dx)) % 46 > 30;
      if (in_cap && !fringe) p.Set(x, y, Opaque(look.hair));
    }
  return p;
}

// ---- The text window, the plate and the screens ------------------------------------------

constexpr uint32_t kWindowFill = 0xD0182038;  // a see-through dark blue
constexpr uint32_t kFrame = 0xFFE9D7A8;
constexpr uint32_t kHeading = 0xE9D7A8;
constexpr uint32_t kCardPaper = 0xF4F0E4;

Picture TextWindow() {
  Picture p(1200, 210, kClear);
  Panel(p, 0, 20, 1200, 210, kWindowFill, kFrame, 18, 3);
  return p;
}

Picture NamePlate() {
  Picture p(260, 48, kClear);
  Panel(p, 0, 0, 260, 48, 0xF0402858, kFrame, 14, 3);
  return p;
}

// A full-screen see-through backdrop with a heading and `cards` card frames
// (the save and load screens) of 500 x 130 in two columns.
Picture Screen(const std::string& heading, int cards, uint32_t ink) {
  Picture p(kScreenW, kScreenH, 0xE0101428);
  Text(p, heading, 640, 40, 8, Opaque(kHeading));
  for (int i = 0; i < cards; ++i) {
    const int x = 100 + (i % 2) * 560, y = 150 + (i / 2) * 190;
    Panel(p, x, y, x + 520, y + 150, Opaque(kCardPaper), Opaque(ink), 12, 4);
    Text(p, "NO " + std::to_string(i + 1), x + 470, y + 124, 2, Opaque(Shade(ink & 0xFFFFFF, 60)));
  }
  return p;
}

Picture Rule() {
  Picture p(kScreenW, kScreenH, 0);
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x) {
      const double d = std::hypot(x - 640.0, y - 360.0) / std::hypot(640.0, 360.0);
      const int swirl = static_cast<int>(40 * std::sin(std::atan2(y - 360.0, x - 640.0) * 6));
      const int g = std::clamp(255 - static_cast<int>(d * 230) + swirl, 0, 255);
      p.Set(x, y, Opaque(static_cast<uint32_t>(g) * 0x010101u));
    }
  return p;
}

// Petals for the falling-petal effect: pattern 0 a near one, pattern 1 a
// far one (the effect gives layer k of its list pattern k).
std::vector<uint8_t> Petals() {
  constexpr int kNear = 28, kFar = 16;
  Picture p(kNear + kFar, kNear, kClear);
  auto petal = [&](int x0, int size) {
    const double c = size / 2.0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const double u = (x - c) / (c - 1), v = (y - c) / (c * 0.55);
        if (u * u + v * v <= 1.0) p.Set(x0 + x, y, Opaque(Mix(0xFFD2E2, 0xFF86AE, static_cast<int>((u * u + v * v) * 255))));
      }
  };
  petal(0, kNear);
  petal(kNear, kFar);
  return kit::EncodeZvg(p, {{{0, 0, kNear, kNear, 0, 0, 0}}, {{kNear, 0, kFar, kFar, 0, 0, 0}}});
}

// ---- Buttons -------------------------------------------------------------------------------

constexpr int kBigW = 320, kBigH = 60, kSmallW = 96, kSmallH = 28;
const char* const kBigLabels[] = {"START", "LOAD", "EXIT", "SAVE", "LOG", "TITLE", "BACK"};
const char* const kSmallLabels[] = {"LOG", "SKIP", "AUTO", "SAVE", "LOAD", "AUTO"};
constexpr int kBigCount = sizeof kBigLabels / sizeof kBigLabels[0];
constexpr int kSmallCount = sizeof kSmallLabels / sizeof kSmallLabels[0];
constexpr int kSmallTop = kBigCount * kBigH;
constexpr int kBadgeTop = kSmallTop + kSmallCount * kSmallH;
constexpr int kBadgeW = 120, kBadgeH = 36, kVoiceSize = 32;

void Button(Picture& p, int x, int y, int w, int h, const std::string& label, bool pointed, bool lit, int scale) {
  const uint32_t fill = pointed ? 0xF0E9B04A : (lit ? 0xF0A04060 : 0xE0283050);
  const uint32_t ink = pointed ? 0xFF201008 : 0xFFF4ECD8;
  Panel(p, x, y, x + w, y + h, fill, pointed ? 0xFFFFF4C0 : kFrame, h / 3, 2);
  Text(p, label, x + w / 2, y + (h - 7 * scale) / 2, scale, ink);
}

void Badge(Picture& p, int x, const std::string& label, uint32_t fill) {
  Panel(p, x, kBadgeTop, x + kBadgeW, kBadgeTop + kBadgeH, Opaque(fill), Opaque(0xFFFFFF), 12, 2);
  Text(p, label, x + kBadgeW / 2, kBadgeTop + 8, 3, Opaque(0xFFFFFF));
}

// A loudspeaker with two sound arcs.
void Speaker(Picture& p, int x, int y, bool pointed) {
  const uint32_t ink = Opaque(pointed ? 0xFFE070 : 0xF0F0F0);
  p.Fill(x + 3, y + 12, x + 10, y + 21, ink);
  for (int k = 0; k < 8; ++k) p.Fill(x + 10 + k, y + 12 - k, x + 11 + k, y + 21 + k, ink);
  for (int j = 0; j < kVoiceSize; ++j)
    for (int i = 0; i < kVoiceSize; ++i) {
      const double d = std::hypot(i - 14.0, j - 16.5);
      if (i > 20 && ((d >= 8 && d <= 10) || (d >= 13 && d <= 15))) p.Set(x + i, y + j, ink);
    }
}

std::vector<uint8_t> Ui() {
  Picture p(2 * kBigW, kBadgeTop + kBadgeH, kClear);
  std::vector<std::vector<kit::Frame>> patterns;
  auto still = [&](int x, int y, int w, int h) { patterns.push_back({{x, y, w, h, 0, 0, 0}}); };
  for (int i = 0; i < kBigCount; ++i)
    for (int pointed = 0; pointed < 2; ++pointed) {
      Button(p, pointed * kBigW, i * kBigH, kBigW, kBigH, kBigLabels[i], pointed, false, 4);
      still(pointed * kBigW, i * kBigH, kBigW, kBigH);
    }
  for (int i = 0; i < kSmallCount; ++i)
    for (int pointed = 0; pointed < 2; ++pointed) {
      const bool lit = i == kSmallCount - 1;  // the last AUTO is the look while automatic play runs
      Button(p, pointed * kSmallW, kSmallTop + i * kSmallH, kSmallW, kSmallH, kSmallLabels[i], pointed, lit, 2);
      still(pointed * kSmallW, kSmallTop + i * kSmallH, kSmallW, kSmallH);
    }
  Badge(p, 0, "SKIP", 0xC04040);
  Badge(p, kBadgeW, "AUTO", 0x3C7AC8);
  for (int i = 0; i < 2; ++i) still(i * kBadgeW, kBadgeTop, kBadgeW, kBadgeH);
  for (int pointed = 0; pointed < 2; ++pointed) {
    const int x = 2 * kBadgeW + pointed * kVoiceSize;
    Speaker(p, x, kBadgeTop, pointed);
    still(x, kBadgeTop, kVoiceSize, kVoiceSize);
  }
  return kit::EncodeZvg(p, patterns);
}

// ---- Sounds ----------------------------------------------------------------------------------

double NoteHz(int semitones_from_a4) { return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0); }

// A gentle loop: a bass note and an arpeggio per bar over a chord cycle.
std::vector<uint8_t> Music(const std::vector<std::vector<int>>& chords, int bar_ms, int step_ms, double level) {
  std::vector<double> mix;
  const size_t total = static_cast<size_t>(kit::kSampleRate) * chords.size() * bar_ms / 1000;
  for (size_t bar = 0; bar < chords.size(); ++bar) {
    const int at = static_cast<int>(bar) * bar_ms;
    kit::AddTone(mix, at, NoteHz(chords[bar][0] - 24), 0.6, level * 0.8, total);
    for (int t = 0, k = 0; t < bar_ms; t += step_ms, ++k) {
      const std::vector<int>& c = chords[bar];
      kit::AddTone(mix, at + t, NoteHz(c[static_cast<size_t>(k) % c.size()] + (k / c.size() % 2) * 12), 0.35, level * 0.5,
                   total);
    }
  }
  mix.resize(total, 0.0);
  return kit::EncodeWav(mix);
}

std::vector<uint8_t> Chime() {
  std::vector<double> mix;
  for (int k = 0; k < 3; ++k) kit::AddTone(mix, k * 120, NoteHz(15 + k * 4), 0.3, 0.4);
  return kit::EncodeWav(mix);
}

std::vector<uint8_t> Firework() {
  std::vector<double> mix(static_cast<size_t>(kit::kSampleRate) * 3 / 2, 0.0);
  uint32_t seed = 99;
  for (size_t i = 0; i < mix.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    const double noise = static_cast<double>((seed >> 9) % 2001) / 1000.0 - 1.0;
    const double t = static_cast<double>(i) / kit::kSampleRate;
    mix[i] = noise * 0.7 * std::exp(-t / 0.25) + 0.5 * std::exp(-t / 0.4) * std::sin(2 * kPi * 55 * t);
  }
  return kit::EncodeWav(mix);
}

// A voice-like murmur: syllables of a buzzing pitch with two vowel
// resonances, gliding as speech does.
std::vector<uint8_t> Voice(double pitch, int syllables, uint32_t seed) {
  constexpr int kSyllableMs = 170;
  const size_t n = static_cast<size_t>(kit::kSampleRate) * (syllables * kSyllableMs + 200) / 1000;
  std::vector<double> mix(n, 0.0);
  static constexpr double kVowels[][2] = {{800, 1200}, {400, 2200}, {300, 2700}, {500, 900}, {450, 1800}};
  for (int s = 0; s < syllables; ++s) {
    seed = seed * 1103515245u + 12345u;
    const double* f = kVowels[(seed >> 10) % 5];
    const size_t start = static_cast<size_t>(kit::kSampleRate) * s * kSyllableMs / 1000;
    const size_t len = static_cast<size_t>(kit::kSampleRate) * (kSyllableMs - 20) / 1000;
    for (size_t i = 0; i < len && start + i < n; ++i) {
      const double t = static_cast<double>(i) / kit::kSampleRate;
      const double hz = pitch * (1.0 + 0.08 * std::sin(2 * kPi * 5 * t) - 0.1 * s / syllables);
      const double env = std::sin(kPi * static_cast<double>(i) / len);
      double v = 0;
      for (int h = 1; h <= 12; ++h) {
        const double fh = hz * h;
        const double gain = 1.0 / (1.0 + std::pow((fh - f[0]) / 120.0, 2)) + 0.6 / (1.0 + std::pow((fh - f[1]) / 200.0, 2));
        v += gain * std::sin(2 * kPi * fh * t) / h;
      }
      mix[start + i] += 0.5 * env * v;
    }
  }
  return kit::EncodeWav(mix);
}

}  // namespace

bool MakeStoryAssets(const std::string& folder) {
  auto png = [&](const std::string& name, const Picture& p) { return kit::WriteFile(folder + "/" + name, kit::EncodePng(p)); };
  auto file = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    return kit::WriteFile(folder + "/" + name, bytes);
  };
  const Look mio{0xB04060, 0x3C5AB4, 0xF0C040, true, false};
  Look mio_smile = mio;
  mio_smile.smile = true;
  const Look ren{0x302820, 0x3C6A4A, 0x202020, false, false};
  // Chords as semitones from A4: F, G, Em, Am and C, Am, F, G.
  const std::vector<std::vector<int>> title_chords = {{-4, 0, 3}, {-2, 2, 5}, {-5, -2, 2}, {0, 3, 7}};
  const std::vector<std::vector<int>> story_chords = {{3, 7, 10}, {0, 3, 7}, {-4, 0, 3}, {-2, 2, 5}};
  return png("title.png", Title()) && png("bg_street.png", StreetAtDusk()) && png("bg_festival.png", Festival()) &&
         png("bg_hill.png", Hilltop()) && png("mio.png", Character(mio)) && png("mio_smile.png", Character(mio_smile)) &&
         png("ren.png", Character(ren)) && png("window.png", TextWindow()) && png("nameplate.png", NamePlate()) &&
         file("ui.zvg", Ui()) && png("menu.png", Screen("MENU", 0, 0xFFE9D7A8)) &&
         png("save.png", Screen("SAVE", 4, 0xFF3C5AB4)) && png("load.png", Screen("LOAD", 4, 0xFF3C7A50)) &&
         png("log.png", Screen("LOG", 0, 0xFFE9D7A8)) && png("rule.png", Rule()) && file("petal.zvg", Petals()) &&
         file("title.wav", Music(title_chords, 2000, 250, 0.3)) && file("story.wav", Music(story_chords, 2400, 300, 0.25)) &&
         file("chime.wav", Chime()) && file("firework.wav", Firework()) && file("mio_1.wav", Voice(330, 7, 1)) &&
         file("mio_2.wav", Voice(350, 5, 2)) && file("ren_1.wav", Voice(150, 6, 3));
}
