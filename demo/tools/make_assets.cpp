// Makes every picture and sound of the sample game into a game folder:
//   system.zvg  the engine's system picture: the click-wait icon (pattern 0,
//               two frames of 32 x 32, 500 ms each)
//   the story's files (story_assets.h) and the rhythm round's (rhythm_assets.h)
// Usage: zuvo_demo_assets <game folder>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "demo/tools/asset_kit.h"
#include "demo/tools/rhythm_assets.h"
#include "demo/tools/story_assets.h"

namespace {

constexpr int kIconSize = 32;
constexpr int kIconBlinkMs = 500;

// The click-wait icon: a diamond that is small in frame 0 and large in frame 1.
bool SystemPicture(const std::string& folder) {
  kit::Picture p(2 * kIconSize, kIconSize, kit::kClear);
  for (int f = 0; f < 2; ++f) {
    const int r = f == 0 ? 9 : 13;
    for (int y = 0; y < kIconSize; ++y)
      for (int x = 0; x < kIconSize; ++x) {
        const int d = std::abs(x - kIconSize / 2) + std::abs(y - kIconSize / 2);
        if (d <= r) p.Set(f * kIconSize + x, y, kit::Opaque(d > r - 2 ? 0xFFFFFF : 0xFFAA3C + (d * 4 << 8)));
      }
  }
  const std::vector<std::vector<kit::Frame>> patterns = {{{0, 0, kIconSize, kIconSize, kIconBlinkMs, 0, 0},
                                                          {kIconSize, 0, kIconSize, kIconSize, kIconBlinkMs, 0, 0},
                                                          {0, 0, 0, 0, 0, 0, kit::kCommandJump}}};
  return kit::WriteFile(folder + "/system.zvg", kit::EncodeZvg(p, patterns));
}

}  // namespace

int main(int argc, char** argv) {
  constexpr char kUsage[] =
      "usage: zuvo_demo_assets <game folder>\n"
      "Writes the sample game's pictures and sounds into the folder.\n"
      "(A folder whose name begins with '-' is given as ./-name.)\n";
  // An option is never taken for a folder to write into.
  const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string folder = argv[1];
  if (!SystemPicture(folder) || !MakeStoryAssets(folder) || !MakeRhythmAssets(folder)) {
    std::fprintf(stderr, "zuvo_demo_assets: cannot write the pictures and sounds into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
