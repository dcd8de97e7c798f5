#include "base/error_log.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/sjis.h"

namespace {

constexpr char kErrorLogName[] = "error.log";

// The place installed on this thread (ErrorLogPlaceScope).
thread_local ErrorLogPlaceScope::PlaceFunction t_place = nullptr;
thread_local const void* t_place_context = nullptr;

// Two threads' lines must not interleave on standard error.
std::mutex& ErrorLogLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void ErrorLogWrite(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::lock_guard<std::mutex> guard(ErrorLogLock());
  AppendToFile(kErrorLogName, text);  // no log file: standard error still has the line
  // The file keeps the game's Shift-JIS names; the terminal reads UTF-8.
  std::fprintf(stderr, "zuvorun: error.log: %s", SjisToUtf8(text).c_str());
  std::fflush(stderr);
}

ErrorLogPlaceScope::ErrorLogPlaceScope(PlaceFunction place, const void* context)
    : saved_place_(t_place), saved_context_(t_place_context) {
  t_place = place;
  t_place_context = context;
}

ErrorLogPlaceScope::~ErrorLogPlaceScope() {
  t_place = saved_place_;
  t_place_context = saved_context_;
}

void ErrorLogWriteHere(std::string_view line) {
  if (!t_place) return ErrorLogWrite(line);
  ErrorLogWrite(std::string(line) + t_place(t_place_context));
}
