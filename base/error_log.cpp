#include "base/error_log.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "platform/sjis.h"

namespace {

constexpr char kErrorLogName[] = "error.log";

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
