/*
 * Gives a test a fresh working folder and a bounded file size, and undoes both when the object
 * goes. The constructor makes a uniquely named folder under the system temporary folder and moves
 * into it; the destructor moves back and removes it. Write, Read and Exists take paths below that
 * folder.
 */
#include "scratch_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tree_files.h"

namespace fs = std::filesystem;

// The name joins a steady-clock count, a random number and a process-wide atomic counter, so two
// objects made in the same tick still get different folders.
ScratchDir::ScratchDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::ostringstream name;
  name << "zuvorun-test-" << std::chrono::steady_clock::now().time_since_epoch().count() << "-" << rd() << "-"
       << counter++;
  path_ = fs::temp_directory_path() / name.str();
  fs::create_directories(path_);
  previous_ = fs::current_path();
  fs::current_path(path_);
}

// Errors go into ec rather than being thrown, so a folder that cannot be removed is simply left
// behind.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

void ScratchDir::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  // An existing file is replaced, not appended to.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ScratchDir::Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
  Write(relative, std::string(bytes.begin(), bytes.end()));
}

std::string ScratchDir::Read(const std::string& relative) const { return ReadWholeFile(path_ / relative); }

bool ScratchDir::Exists(const std::string& relative) const { return fs::exists(path_ / relative); }

// The old limit is read before the new one is set, so the destructor restores what was in force
// before.
ScopedFileSizeLimit::ScopedFileSizeLimit(uint64_t bytes) : previous_(FileSizeLimit()) {
  if (!SetFileSizeLimit(bytes)) ADD_FAILURE() << "the file size limit cannot be set";
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() { SetFileSizeLimit(previous_); }
