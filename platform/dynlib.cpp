/*
 * Loads a shared library with dlopen, binding every symbol at once and keeping them out of the
 * global namespace. Opening again or destroying the object closes the old handle first, and Symbol
 * answers null while none is open.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

DynamicLibrary::~DynamicLibrary() { Close(); }

bool DynamicLibrary::Open(const std::string& path) {
  Close();
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

bool DynamicLibrary::OpenBesideProgram(const std::string& file_name) {
  char exe[PATH_MAX];
  // readlink adds no terminator, so only its n bytes are used; on failure the working folder is
  // tried.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string path(exe, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && Open(path.substr(0, slash + 1) + file_name)) return true;
  }
  return Open("./" + file_name);
}

void DynamicLibrary::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }
