// The sample game in demo/ played for a benchmark: a game folder made as
// scripts/demo makes it, and zuvo_bench_player (bench/support/player.cpp)
// run in it, headless or in an SDL window, over input lines.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

// The tour of the sample game (demo/tour.txt): its input lines.
std::string SampleGameTour();

// Makes the game folder in `dir` (the scripts, default.ini and every picture
// and sound zuvo_demo_assets makes). False, with the reason in *error, when
// it cannot.
bool SampleGameFolder(const std::filesystem::path& dir, std::string* error);

// Runs zuvo_bench_player in the game folder with `args`, the input lines in
// `input` (headless: ZUVORUN_INPUT; SDL: the player clicks them itself) and
// `video` "headless" or "sdl" (under xvfb-run when no display is set).
// False, with the reason in *error, when the player fails or cannot run.
bool SampleGamePlay(const std::filesystem::path& dir, const std::string& video, const std::string& input,
                    const std::vector<std::string>& args, std::string* error);
