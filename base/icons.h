// The icons the program carries, by resource number: 219, the program's
// own (the window shows it from its creation), and 220, the same picture
// in the colours of night. WindowIconChange switches among them. The
// pictures are drawn by this unit, so the program needs no icon files.
#pragma once
#include <cstdint>

#include "platform/cursor.h"

constexpr uint32_t kProgramIcon = 219;

// The picture of icon n (32 x 32, top-down ARGB); null for a number the
// program does not carry.
const HostCursorImage* IconResource(uint32_t number);
