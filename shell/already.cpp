/*
 * Hands out read-history byte buffers by name, under the store's lock, and creates a zero-filled
 * buffer the first time one is asked for.
 */
#include "shell/already.h"

#include "platform/sjis.h"

classAlreadyStore AlreadyStore;

bool AlreadyStoreGetBuffer(classAlreadyStore& store, const std::string& name, uint32_t size, uint8_t** data) {
  CriticalSectionGuard guard(store.lock);
  for (AlreadyEntry& e : store.entries) {
    // An entry with the same name but a different size does not match, so a second buffer is added
    // under that name.
    if (e.data.size() == size && SjisEqualNoCase(e.name, name)) {
      *data = e.data.data();
      return true;
    }
  }
  store.entries.push_back(AlreadyEntry{name, std::vector<uint8_t>(size, 0)});
  *data = store.entries.back().data.data();
  return true;
}
