// Optional shared libraries bound at run time.
#pragma once
#include <string>

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Opens a library by host path; false when it cannot be loaded.
  bool Open(const std::string& path);
  // Opens the first of: the file beside the running program, the file in
  // the working folder.
  bool OpenBesideProgram(const std::string& file_name);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  // The address of an exported symbol, or null.
  void* Symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
};
