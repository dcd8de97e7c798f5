#include "tree_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

// This file is tests/support/tree_files.cpp of the checkout.
fs::path SourceFolder() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

fs::path DemoFolder() { return SourceFolder() / "demo"; }

fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadSourceFile(const fs::path& path) {
  const fs::path full = SourceFolder() / path;
  if (!fs::is_regular_file(full)) {
    ADD_FAILURE() << "cannot read " << full;
    return "";
  }
  return ReadWholeFile(full);
}
