// A scratch folder that is the process's working folder while it lives, for
// benchmarks of the engine's files (saves, slots); removed with what it holds.
#pragma once
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

class ScratchWorkingFolder {
 public:
  // The folder's name starts with `prefix` in the system's temporary folder.
  explicit ScratchWorkingFolder(const std::string& prefix) {
    dir_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  ~ScratchWorkingFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchWorkingFolder(const ScratchWorkingFolder&) = delete;
  ScratchWorkingFolder& operator=(const ScratchWorkingFolder&) = delete;

 private:
  std::filesystem::path dir_, previous_;
};
