// The read-history store: named zero-filled byte buffers (the already-read
// mark of every line of every script, the marks of choices already taken),
// loaded from Already.dat at start and written back at exit.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/sync.h"

struct AlreadyEntry {
  std::string name;           // Shift-JIS, compared without regard to ASCII case
  std::vector<uint8_t> data;  // one byte per mark; its address never changes
};

class classAlreadyStore {
 public:
  std::list<AlreadyEntry> entries;  // a list, so data blocks stay where they are
  CriticalSection lock;
};

extern classAlreadyStore AlreadyStore;

// The block registered under name with exactly size bytes; a new zero-filled
// one is appended when there is none. The block lives until exit.
bool AlreadyStoreGetBuffer(classAlreadyStore& store, const std::string& name, uint32_t size, uint8_t** data);
