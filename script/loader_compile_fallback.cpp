// Stands in for the script compiler until it is part of the build: script
// text then does not compile. The compiler's own definition replaces this one.
#include "script/compiler.h"

__attribute__((weak)) bool ScriptCompile(const char*, size_t, ScriptImage& out) {
  out = ScriptImage();
  return false;
}
