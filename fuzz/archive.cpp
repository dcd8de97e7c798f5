// The archive reader over arbitrary bytes given as data01.zvc: the index is
// loaded, every member it names is read, and a few fixed names are asked for.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/archive.h"

namespace {

// The archive file lies in a folder of its own; the working folder stays
// where it is (libFuzzer reads its corpus by relative names).
std::string ArchivePath() {
  static const std::string path = [] {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zuvorun-fuzz-archive-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    return (dir / "data01.zvc").string();
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  classArchive& archive = *theArchiveList[2];  // data01.zvc
  archive.path = ArchivePath();
  {
    std::ofstream out(archive.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ArchiveResetForTests();
  ArchiveLoadIndex(archive);
  const std::vector<ArchiveEntry> entries = archive.entries;
  std::vector<uint8_t> buffer;
  uint32_t member_size = 0;
  for (size_t i = 0; i < entries.size() && i < 64; ++i) {
    if (ArchiveReadFile(entries[i].name.c_str(), &buffer, &member_size)) {
      if (buffer.size() != size_t(member_size) + 1 || buffer.back() != 0) __builtin_trap();
    }
    ArchiveReadFileToVector(entries[i].name.c_str(), buffer);
  }
  for (const char* name : {"start.zvs", "A", "default.ini", ""}) {
    ArchiveReadFile(name, &buffer, &member_size);
    ArchiveReadFile(name, nullptr, nullptr);
  }
  if (!entries.empty()) ReadGameFile(entries[0].name, buffer);
  return 0;
}
