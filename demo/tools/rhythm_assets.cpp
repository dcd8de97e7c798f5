// Makes the rhythm round of the sample game into a game folder:
//   rhythm.txt   the round's settings: music, pass mark and a dozen notes
//   rhythm.wav   the music: a beat and a pluck at every note (mono, 16 bit)
//   system/black.png, system/null.png (a transparent pixel)
//   system/game/minigame_bg01.png .. bg06.png  the stage with its five tracks
//   system/game/minigame_wait.png, minigame_finish_good.png, minigame_finish_bad.png
//   system/game/minigame_effect.zvg            the hit burst (pattern 1)
//   system/game/minigame_button_*.zvg          the notes of the five lanes
//   system/game/minigame_<name>.zvg            the five characters, six patterns each
// Every picture is drawn for the mini-game's 1280 x 720 screen.
#include "demo/tools/rhythm_assets.h"

#include "demo/tools/asset_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using kit::EncodePng;
using kit::EncodeZvg;
using kit::Frame;
using kit::kClear;
using kit::kCommandJump;
using kit::kCommandSwitch;
using kit::kModeOnce;
using kit::kOpaque;
using kit::kPi;
using kit::Opaque;
using kit::Panel;
using kit::Picture;
using kit::Shade;
using kit::Text;
using kit::WriteFile;

constexpr int kScreenW = 1280;
constexpr int kScreenH = 720;
constexpr int kLanes = 5;
constexpr int kNoteSize = 40;
constexpr int kEffectSize = 100;
constexpr int kCharW = 120;
constexpr int kCharH = 130;

// The round: every note's lane and time (ms after the start delay).
constexpr int kStartDelayMs = 1000;
constexpr int kBeatMs = 500;
constexpr int kPassMark = 8;
constexpr int kNoteLanes[] = {3, 2, 4, 1, 5, 3, 3, 2, 4, 1, 5, 3};
constexpr int kNoteCount = sizeof kNoteLanes / sizeof kNoteLanes[0];
constexpr int kMusicMs = kStartDelayMs + kBeatMs * (kNoteCount + 3);

// Lane colours (0xRRGGBB): red, yellow, white, green, blue.
constexpr uint32_t kLaneColours[kLanes] = {0xE8323C, 0xF4C430, 0xF0F0F0, 0x3CC85A, 0x3C6EE8};
const char* const kButtonNames[kLanes] = {"red", "yellow", "white", "green", "blue"};
const char* const kCharacterNames[kLanes] = {"pelia", "korimi", "sifaru", "rolena", "tavi"};

// ---- The stage ----------------------------------------------------------------

// The left edge of a lane's note on screen row y, as the game places it.
int NoteLeft(int lane, int y) {
  switch (lane) {
    case 0: return y * 152 / 676 + 367;
    case 1: return y * 81 / 650 + 487;
    case 2: return 607;
    case 3: return 731 - y * 81 / 650;
    default: return 848 - y * 152 / 676;
  }
}
constexpr int kJudgeRow = 536;  // where a note is at its time

// A night stage in the type's hue, with the five tracks converging towards
// the top and a bright line where the notes are due.
Picture Stage(int type) {
  static constexpr uint32_t kSky[6] = {0x1A1040, 0x0E2A3A, 0x301028, 0x102A18, 0x2A2410, 0x202020};
  const uint32_t sky = kSky[(type - 1) % 6];
  Picture p(kScreenW, kScreenH, 0);
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x) p.Set(x, y, Opaque(Shade(sky, 60 + y * 80 / kScreenH)));
  // Spotlights behind the characters.
  for (int i = 0; i < kLanes; ++i) p.Disc(i % 2 == 0 ? 69 : 139, 76 + 140 * i, 70, Opaque(Shade(sky, 170)));
  for (int lane = 0; lane < kLanes; ++lane)
    for (int y = 0; y < kScreenH; ++y) {
      const int centre = NoteLeft(lane, y) + kNoteSize / 2;
      const int half = kNoteSize / 2 + 4;
      for (int x = centre - half; x <= centre + half; ++x)
        p.Set(x, y, Opaque(std::abs(x - centre) >= half - 2 ? Shade(kLaneColours[lane], 80)
                                                            : Shade(kLaneColours[lane], 18 + y * 12 / kScreenH)));
    }
  for (int lane = 0; lane < kLanes; ++lane) {
    const int centre = NoteLeft(lane, kJudgeRow) + kNoteSize / 2;
    p.Ring(centre, kJudgeRow + kNoteSize / 2, kNoteSize / 2 + 2, kNoteSize / 2 + 6, Opaque(0xFFFFFF));
  }
  Text(p, "Z", NoteLeft(0, 660) + kNoteSize / 2, 660, 5, Opaque(kLaneColours[0]));
  Text(p, "S", NoteLeft(1, 660) + kNoteSize / 2, 660, 5, Opaque(kLaneColours[1]));
  Text(p, "X", NoteLeft(2, 660) + kNoteSize / 2, 660, 5, Opaque(kLaneColours[2]));
  Text(p, "D", NoteLeft(3, 660) + kNoteSize / 2, 660, 5, Opaque(kLaneColours[3]));
  Text(p, "C", NoteLeft(4, 660) + kNoteSize / 2, 660, 5, Opaque(kLaneColours[4]));
  return p;
}

// A board over the screen: clear around a lettered panel.
Picture Board(const std::string& title, const std::string& line, uint32_t fill, uint32_t ink) {
  Picture p(kScreenW, kScreenH, kClear);
  Panel(p, 340, 200, 940, 520, Opaque(fill), Opaque(ink));
  Text(p, title, 640, 260, 14, Opaque(ink));
  Text(p, line, 640, 420, 5, Opaque(ink));
  return p;
}

// A note: a gem of the lane's colour with a light rim and a gleam.
std::vector<uint8_t> Note(uint32_t colour) {
  Picture p(kNoteSize, kNoteSize, kClear);
  const double c = kNoteSize / 2.0 - 0.5;
  p.Disc(c, c, kNoteSize / 2.0 - 1, Opaque(Shade(colour, 60)));
  p.Disc(c, c, kNoteSize / 2.0 - 5, Opaque(colour));
  p.Disc(c - 6, c - 6, 5, Opaque(0xFFFFFF));
  return EncodeZvg(p, {{{0, 0, kNoteSize, kNoteSize, 0, 0, 0}}});
}

// The hit burst: pattern 0 is a still spark; pattern 1 grows four rings
// once, then shows an empty frame until it is started again.
std::vector<uint8_t> Effect() {
  constexpr int kSteps = 4;
  Picture p(kEffectSize * kSteps, kEffectSize, kClear);
  for (int k = 0; k < kSteps; ++k) {
    const double c = kEffectSize / 2.0, r = 14.0 + k * 11;
    p.Ring(k * kEffectSize + c, c, r - 5, r, Opaque(Shade(0xFFE080, 100 - k * 15)));
    for (int a = 0; a < 8; ++a) {
      const double t = a * kPi / 4;
      p.Disc(k * kEffectSize + c + std::cos(t) * (r + 6), c + std::sin(t) * (r + 6), 3, Opaque(0xFFFFFF));
    }
  }
  std::vector<Frame> burst;
  for (int k = 0; k < kSteps; ++k) burst.push_back({k * kEffectSize, 0, kEffectSize, kEffectSize, 60, kModeOnce, 0});
  burst.push_back({0, 0, 0, 0, 1, 0, 0});
  return EncodeZvg(p, {{{0, 0, kEffectSize, kEffectSize, 0, 0, 0}}, burst});
}

// ---- Characters -------------------------------------------------------------------

enum class Mood { kIdle, kBob, kJoy, kSad };

// One cell: a round face in the lane's colour; the other look wears a hat.
void DrawCharacter(Picture& p, int cell, uint32_t colour, Mood mood, bool other_look) {
  const int ox = cell * kCharW, lift = mood == Mood::kBob ? 4 : (mood == Mood::kJoy ? 12 : 0);
  const double cx = ox + kCharW / 2.0, cy = 72.0 - lift;
  p.Disc(cx, cy + 40, 34, Opaque(Shade(colour, 55)));  // body
  p.Disc(cx, cy, 42, Opaque(Shade(colour, 90)));
  p.Disc(cx, cy, 38, Opaque(Shade(colour, 110)));
  const uint32_t ink = Opaque(0x202020);
  for (int side : {-1, 1}) {
    if (mood == Mood::kJoy) {
      p.Ring(cx + side * 14, cy - 4, 5, 8, ink);
      p.Fill(static_cast<int>(cx + side * 14 - 9), static_cast<int>(cy - 4), static_cast<int>(cx + side * 14 + 9),
             static_cast<int>(cy + 6), Opaque(Shade(colour, 110)));
    } else {
      p.Disc(cx + side * 14, cy - 6, mood == Mood::kSad ? 4 : 6, ink);
    }
  }
  for (int x = -14; x <= 14; ++x) {
    const double bend = x * x / 14.0;
    // Screen rows grow downwards: a smile's corners sit higher than its
    // middle, a frown's lower.
    const int y = static_cast<int>(mood == Mood::kSad ? cy + 18 + bend * 0.6 : cy + 14 + (14 - bend) * 0.5);
    p.Fill(static_cast<int>(cx) + x, y, static_cast<int>(cx) + x + 1, y + 3, ink);
  }
  if (mood == Mood::kJoy) p.Disc(cx, cy + 22, 7, Opaque(0x802020));
  if (other_look) {
    for (int y = 0; y < 30; ++y) p.Fill(static_cast<int>(cx) - 30 + y, static_cast<int>(cy) - 36 - y + 14,
                                        static_cast<int>(cx) + 30 - y, static_cast<int>(cy) - 35 - y + 14,
                                        Opaque(0x7030A0));
    p.Disc(cx, cy - 52, 5, Opaque(0xFFD040));
  }
}

// Patterns 0 to 2: idle (a slow bob), hit (joy, then idle) and miss (sad,
// then idle); 3 to 5 the same in the other look.
std::vector<uint8_t> Character(uint32_t colour) {
  constexpr Mood kCells[4] = {Mood::kIdle, Mood::kBob, Mood::kJoy, Mood::kSad};
  Picture p(kCharW * 8, kCharH, kClear);
  for (int look = 0; look < 2; ++look)
    for (int k = 0; k < 4; ++k) DrawCharacter(p, look * 4 + k, colour, kCells[k], look == 1);
  std::vector<std::vector<Frame>> patterns;
  for (int look = 0; look < 2; ++look) {
    const int x = look * 4 * kCharW, idle = look * 3;
    patterns.push_back({{x, 0, kCharW, kCharH, 450, 0, 0},
                        {x + kCharW, 0, kCharW, kCharH, 450, 0, 0},
                        {0, 0, 0, 0, 0, 0, kCommandJump}});
    patterns.push_back({{x + 2 * kCharW, 0, kCharW, kCharH, 350, 0, 0}, {idle, 0, 0, 0, 0, 0, kCommandSwitch}});
    patterns.push_back({{x + 3 * kCharW, 0, kCharW, kCharH, 500, 0, 0}, {idle, 0, 0, 0, 0, 0, kCommandSwitch}});
  }
  return EncodeZvg(p, patterns);
}

// ---- The music and the settings ------------------------------------------------------

constexpr int kRate = kit::kSampleRate;

// A beat on every half second and a pluck at each note, pitched by lane.
std::vector<uint8_t> Music() {
  static constexpr double kLaneHz[kLanes] = {523.25, 587.33, 659.26, 783.99, 880.0};
  const int samples = kRate * kMusicMs / 1000;
  std::vector<double> mix(static_cast<size_t>(samples), 0.0);
  auto add = [&](int at_ms, double hz, double decay_s, double level) {
    const int start = kRate * at_ms / 1000;
    for (int i = 0; start + i < samples && i < kRate; ++i) {
      const double t = static_cast<double>(i) / kRate;
      mix[static_cast<size_t>(start + i)] += level * std::exp(-t / decay_s) * std::sin(2 * kPi * hz * t);
    }
  };
  for (int ms = kStartDelayMs % kBeatMs; ms < kMusicMs - kBeatMs; ms += kBeatMs) add(ms, 70.0, 0.08, 0.5);
  for (int n = 0; n < kNoteCount; ++n) add(kStartDelayMs + kBeatMs * (n + 1), kLaneHz[kNoteLanes[n] - 1], 0.25, 0.35);
  return kit::EncodeWav(mix);
}

std::vector<uint8_t> Settings() {
  std::string s = "BackGraphicType,1\r\nSoundFile,rhythm.wav\r\nSuccessBorder," + std::to_string(kPassMark) +
                  "\r\nMusicTotalTime," + std::to_string(kMusicMs) + "\r\nStartDelay," + std::to_string(kStartDelayMs) +
                  "\r\n";
  for (int n = 0; n < kNoteCount; ++n)
    s += std::to_string(kNoteLanes[n]) + "," + std::to_string(kBeatMs * (n + 1)) + ",0\r\n";
  return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace

bool MakeRhythmAssets(const std::string& folder) {
  const std::string game = folder + "/system/game/";
  bool ok = WriteFile(folder + "/rhythm.txt", Settings()) && WriteFile(folder + "/rhythm.wav", Music()) &&
            WriteFile(folder + "/system/black.png", EncodePng(Picture(kScreenW, kScreenH, kOpaque))) &&
            WriteFile(folder + "/system/null.png", EncodePng(Picture(1, 1, kClear)));
  for (int type = 1; ok && type <= 6; ++type)
    ok = WriteFile(game + "minigame_bg0" + std::to_string(type) + ".png", EncodePng(Stage(type)));
  ok = ok && WriteFile(game + "minigame_wait.png", EncodePng(Board("READY?", "Z S X D C, CLICK TO START", 0x202860, 0xF0F0F0)));
  ok = ok && WriteFile(game + "minigame_finish_good.png", EncodePng(Board("CLEAR!", "", 0x185828, 0xFFE060)));
  ok = ok && WriteFile(game + "minigame_finish_bad.png", EncodePng(Board("FAILED", "", 0x401010, 0xF08080)));
  ok = ok && WriteFile(game + "minigame_effect.zvg", Effect());
  for (int i = 0; ok && i < kLanes; ++i)
    ok = WriteFile(game + "minigame_button_" + kButtonNames[i] + ".zvg", Note(kLaneColours[i])) &&
         WriteFile(game + "minigame_" + kCharacterNames[i] + ".zvg", Character(kLaneColours[i]));
  return ok;
}
