// Games written in the docs, played as an author plays them: the script
// (and the default.ini) taken from the doc's text, put in a scratch folder
// with the pictures the test makes, and run by zuvorun headless with input
// lines; the frames it writes at its waits are read back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/surface.h"
#include "platform/frame_png.h"
#include "scratch_dir.h"
#include "tree_files.h"

namespace doc_game {

namespace fs = std::filesystem;

// The text between two marks; empty (and a failure) when either is missing.
inline std::string Between(const std::string& text, const std::string& begin, const std::string& end) {
  const size_t from = text.find(begin);
  const size_t to = from == std::string::npos ? std::string::npos : text.find(end, from + begin.size());
  EXPECT_NE(from, std::string::npos) << "the doc has no " << begin;
  EXPECT_NE(to, std::string::npos) << "the doc has no " << end << " after " << begin;
  if (from == std::string::npos || to == std::string::npos) return {};
  return text.substr(from + begin.size(), to - from - begin.size());
}

// A picture of one colour (0xRRGGBB) as a 24-bit BMP, bottom-up; a BMP
// named .png is read by its contents.
inline std::string PlainBmp(int width, int height, uint32_t rgb) {
  const uint32_t stride = uint32_t(width) * 3;  // a multiple of 4 for the widths used here
  std::string b(54, '\0');
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  };
  b.replace(0, 2, "BM");
  le32(2, uint32_t(54 + stride * uint32_t(height)));
  le32(10, 54);
  le32(14, 40);
  le32(18, uint32_t(width));
  le32(22, uint32_t(height));
  b[26] = 1;
  b[28] = 24;
  for (int i = 0; i < width * height; ++i) {
    b += char(rgb & 0xFF);
    b += char((rgb >> 8) & 0xFF);
    b += char((rgb >> 16) & 0xFF);
  }
  return b;
}

// How long one run may take before it counts as hung: far more than a run
// needs, so that a machine under heavy load does not fail it.
inline constexpr int kPlayGuardSeconds = 480;

// Plays start.zvs (already in dir) with the input lines, the message boxes
// into boxes.log and the frames into frames/; false when the program did
// not end with status 0 (its output is in out.log).
inline bool Play(const ScratchDir& dir, const std::string& input) {
  dir.Write("input.txt", input);
  fs::create_directories(dir.path() / "frames");
  const fs::path& d = dir.path();
  const std::string command = "cd '" + d.string() + "' && env ZUVORUN_VIDEO=headless ZUVORUN_BOX_LOG='" +
                              (d / "boxes.log").string() + "' ZUVORUN_FRAMES='" + (d / "frames").string() +
                              "' ZUVORUN_INPUT='" + (d / "input.txt").string() + "' timeout " +
                              std::to_string(kPlayGuardSeconds) + " '" +
                              (BuildFolder() / "zuvorun").string() + "' >'" + (d / "out.log").string() + "' 2>&1";
  return std::system(command.c_str()) == 0;
}

// The frame written at the n-th wait (counted from 1) of the game played
// last in the working folder, as 0xAARRGGBB pixels of a 640 x 480 screen.
inline std::vector<uint32_t> Frame(int n) {
  classSurface f;
  EXPECT_TRUE(f.LoadGraphic("frames/" + FramePngName(uint32_t(n)))) << "frame " << n;
  EXPECT_EQ(f.width, 640);
  EXPECT_EQ(f.height, 480);
  return std::vector<uint32_t>(f.colourBits, f.colourBits + size_t(f.width) * size_t(f.height));
}

}  // namespace doc_game
