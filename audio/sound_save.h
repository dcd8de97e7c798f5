// The sound slots in a save file: a chain of 32-byte records, each followed
// at once by its slot's file list (the names joined by TAB, then a zero
// byte). Positions are absolute byte positions in the save file.
//
// Record, little-endian:
//    0 u32 header size (32)        4 u32 position of the next record
//    8 i32 slot number            12 u8  playing (looping slots restart)
//   13 u8  loop                   14 u8  streaming        15 u8 0
//   16 u32 file-list position     20 u32 file-list length with its zero
//   24 i32 volume                 28 u32 loop-back part
//
// classSoundManager::Save (declared with the manager) writes one record for
// every slot not fading out for deletion, in list order, under SoundLock;
// start and count are 0 and the result false when the manager has no slot.
// A slot fading with a stop at the end is written stopped, at the volume it
// will have once stopped; any other fade is written at its target.
//
// classSoundManager::Load takes the whole file: it first walks every record
// (each header, list position and length must lie in the file, each list
// must end in a zero byte within its length, and count cannot exceed what
// the file could hold); a section that fails refuses with false and leaves
// the slots as they are. Otherwise every slot is destroyed and the records
// rebuilt: files loaded, loop, streaming, a loop-back part (past the last
// part: the last one) and the volume set; a slot both playing and looping
// is played again.
#pragma once
#include <cstdint>
#include <span>

#include "base/byte_io.h"

inline constexpr uint32_t kSoundSaveRecordSize = 32;
