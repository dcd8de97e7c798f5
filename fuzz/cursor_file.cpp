// Cursor files, static and animated: read, then made into a cursor.
#include <cstddef>
#include <cstdint>

#include "graphics/cursor_file.h"
#include "platform/cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<CursorFileImage> image = CursorFileRead({data, size});
  if (!image) return 0;
  HostCursorRelease(HostCursorCreate(std::move(image->pictures), std::move(image->steps)));
  HostCursorPass();
  return 0;
}
