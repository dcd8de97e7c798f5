// The sample game's story: its pictures (title, backgrounds, characters,
// text window, buttons, menu and save screens) and its sounds (music,
// effects, voices), written into a game folder for a 1280 x 720 screen.
#pragma once
#include <string>

// False when a file cannot be written.
bool MakeStoryAssets(const std::string& folder);
