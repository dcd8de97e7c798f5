// The read-history store: named zero-filled byte buffers (the already-read
// mark of every line of every script, the marks of choices already taken),
// loaded from Already.dat at start and written back at exit.
//
// Already.dat (numbers u32 little-endian, offsets absolute):
//   0  "ZVALREADY01" and one zero byte
//   12 entry count
//   16 directory offset
//   20 for each entry: its name with its zero byte, then its data
//   directory: per entry name offset, name length (with the zero byte),
//              data size, data offset
// Entries with an empty name or no data are not written.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sync.h"

struct AlreadyEntry {
  std::string name;           // Shift-JIS, compared without regard to ASCII case
  std::vector<uint8_t> data;  // one byte per mark; its address never changes
  // A script's marks, once taken by AlreadyStoreGetMarks: one bit each (mark
  // i is bit i % 64 of word i / 64), `count` of them; data is then empty.
  // The file holds them one byte each all the same.
  std::vector<uint64_t> bits;
  uint32_t count = 0;
};

// The read marks of one script, one bit per code word, held by the store:
// a null handle holds none.
struct AlreadyMarks {
  uint64_t* words = nullptr;
  uint32_t count = 0;

  explicit operator bool() const { return words != nullptr; }
  // Whether mark i is set (false outside the marks).
  bool Get(int64_t i) const { return words && i >= 0 && i < count && (words[i >> 6] >> (i & 63)) & 1; }
  // Sets mark i (nothing outside the marks).
  void Set(int64_t i) const {
    if (words && i >= 0 && i < count) words[i >> 6] |= uint64_t{1} << (i & 63);
  }
};

class classAlreadyStore {
 public:
  std::list<AlreadyEntry> entries;  // in creation order; a list, so data blocks stay where they are
  // The entries by folded name and size, so that finding one does not walk
  // the list (a store of many entries would make loading quadratic).
  std::unordered_map<std::string, AlreadyEntry*> lookup;
  // No retries and no boxes when set (FileWriteFalseContinue).
  bool silent = false;
  // Folder of Already.dat, ending in a backslash; empty: the working folder.
  std::string save_directory;
  // Taken by every change of the entry list and by the writer of the file.
  CriticalSection lock;
};

extern classAlreadyStore AlreadyStore;

// The block registered under name (ASCII case ignored) with exactly size
// bytes; a new zero-filled one is appended when there is none. The block
// lives until the store is cleared. False, with *data null, only when that
// block was taken as a script's marks (AlreadyStoreGetMarks).
bool AlreadyStoreGetBuffer(classAlreadyStore& store, const std::string& name, uint32_t size, uint8_t** data);

// A script's read marks: the block registered under name with exactly
// count marks (one read from Already.dat keeps its marks: a nonzero byte is
// a set mark), held from now on as bits; a new clear one when there is
// none. The marks live until the store is cleared. A null handle for no
// marks (count 0).
AlreadyMarks AlreadyStoreGetMarks(classAlreadyStore& store, const std::string& name, uint32_t count);

// The file's name: the save directory + "Already.dat".
std::string AlreadyStoreFileName(const classAlreadyStore& store);

// Fills an empty store from Already.dat (true at once when it holds
// entries). False, leaving the store empty, when the file is missing,
// foreign, too short, or cannot be read (after the retries and the
// "File Access Error" box: Abort ends the process, Retry tries again,
// Ignore gives up).
bool AlreadyStoreLoad(classAlreadyStore& store);

// Writes the store to Already.dat (nothing when it is empty). The new file
// replaces the old one only once it is complete. On failure: 10 tries 100 ms
// apart, then the "File Access Error" box with Retry and Cancel; none of
// that when silent.
bool AlreadyStoreSave(classAlreadyStore& store);

// Frees every entry.
void AlreadyStoreClear(classAlreadyStore& store);

// Parses the bytes of an Already.dat into an empty store; false when they
// are foreign or too short, or when their names and marks together would
// take more bytes than the file holds (entries that overlap): the store is
// then left empty. Entries reaching beyond the bytes are skipped.
bool AlreadyStoreParse(classAlreadyStore& store, const std::vector<uint8_t>& bytes);
// The bytes of Already.dat for the store.
std::vector<uint8_t> AlreadyStoreSerialize(classAlreadyStore& store);
