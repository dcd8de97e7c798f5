// Already.dat parsing over arbitrary bytes; what was parsed must write back
// and parse again to the same store.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/already.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  classAlreadyStore store;
  std::vector<uint8_t> bytes(data, data + size);
  if (!AlreadyStoreParse(store, bytes)) return 0;
  std::vector<uint8_t> again = AlreadyStoreSerialize(store);
  classAlreadyStore second;
  if (!AlreadyStoreParse(second, again)) __builtin_trap();
  if (AlreadyStoreSerialize(second) != again) __builtin_trap();
  return 0;
}
