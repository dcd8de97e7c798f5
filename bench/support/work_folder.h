// A scratch folder that is the working folder while it lives: the games and
// saves a benchmark makes go there and are removed with it.
#pragma once
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

struct WorkFolder {
  std::filesystem::path dir, previous;
  explicit WorkFolder(const std::string& prefix) {
    dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  ~WorkFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous, ec);
    std::filesystem::remove_all(dir, ec);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
};
