// The sample game's rhythm round: its pictures (1280 x 720 stage, boards,
// notes, effects, characters) and its music, written into a game folder.
#pragma once
#include <string>

// False when a file cannot be written.
bool MakeRhythmAssets(const std::string& folder);
