/*
 * Finds the source tree through a path fixed at build time and the build folder through the
 * running program's own path, copies the sample game into a folder, and reads files whole into
 * strings. ReadSourceFile fails the running test when its file is missing; the other functions
 * answer empty instead.
 */
#include "tree_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

// The build names the checkout: a file's own path may be written relative to
// the build folder.
fs::path SourceFolder() { return fs::path(ZUVO_SOURCE_DIR); }

fs::path DemoFolder() { return SourceFolder() / "demo"; }

// /proc/self/exe resolves to the test program itself, so two parent_path steps lead from
// build/tests/prog up to build.
fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

fs::path ZuvorunPath() { return BuildFolder() / "zuvorun"; }

std::string MakeDemoGameFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The error_code overloads keep a failed listing from throwing; ec is checked after the loop, so
  // a missing demo folder gives "cannot list".
  for (const auto& entry : fs::directory_iterator(DemoFolder(), ec))
    if (entry.path().extension() == ".zvs" || entry.path().filename() == "default.ini")
      if (!fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing, ec))
        return "cannot copy " + entry.path().string();
  if (ec) return "cannot list " + DemoFolder().string();
  const fs::path assets = BuildFolder() / "zuvo_demo_assets";
  // The asset tool runs through the shell with both paths in single quotes, so paths with spaces
  // pass as one word; any nonzero exit fails.
  if (std::system(("'" + assets.string() + "' '" + folder.string() + "'").c_str()) != 0)
    return "zuvo_demo_assets failed";
  return "";
}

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
