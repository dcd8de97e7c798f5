// Loading the indexes of five archives of 10,000 members each (what the
// first file lookup of a game costs), beside reading the five archive files
// whole, measured in the same iterations. Two layouts: the names kept
// together in one block, and each name beside its member's data.
//
// Reported: index_ms (all five indexes), read_ms (the five files read whole)
// and their ratio.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/archive.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kArchives = 5;
constexpr size_t kMembers = 10000;
constexpr size_t kMemberSize = 64;
const char* const kArchiveNames[kArchives] = {"data01.zvc", "data02.zvc", "data03.zvc", "data04.zvc", "data05.zvc"};

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

size_t Append(std::vector<uint8_t>& b, const void* bytes, size_t n) {
  const size_t at = b.size();
  b.insert(b.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
  return at;
}

// An archive: 24-byte header, then names and data in the chosen layout,
// then the index.
std::vector<uint8_t> BuildArchive(size_t archive, bool names_together) {
  std::vector<uint8_t> b(24, 0);
  std::vector<std::array<uint32_t, 4>> index(kMembers);
  const std::vector<uint8_t> data(kMemberSize, uint8_t(archive));
  auto name_of = [&](size_t i) { return "cg\\a" + std::to_string(archive) + "_member" + std::to_string(i) + ".zvg"; };
  for (size_t i = 0; i < kMembers; ++i) {
    const std::string name = name_of(i);
    index[i][0] = uint32_t(Append(b, name.c_str(), name.size() + 1));
    index[i][1] = uint32_t(name.size() + 1);
    if (!names_together) index[i][2] = uint32_t(Append(b, data.data(), data.size()));
    index[i][3] = uint32_t(kMemberSize);
  }
  if (names_together)
    for (size_t i = 0; i < kMembers; ++i) index[i][2] = uint32_t(Append(b, data.data(), data.size()));
  const size_t index_at = b.size();
  b.resize(index_at + 20 * kMembers, 0);
  for (size_t i = 0; i < kMembers; ++i)
    for (int k = 0; k < 4; ++k) PutU32(b, index_at + 20 * i + 4 * k, index[i][k]);
  PutU32(b, 16, uint32_t(index_at));
  PutU32(b, 20, uint32_t(20 * kMembers));
  return b;
}

struct ArchiveFolder {
  fs::path dir;
  fs::path previous;
  explicit ArchiveFolder(bool names_together) {
    dir = fs::temp_directory_path() / ("zuvorun-bench-index-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    previous = fs::current_path();
    fs::current_path(dir);
    for (size_t a = 0; a < kArchives; ++a) {
      const std::vector<uint8_t> bytes = BuildArchive(a, names_together);
      std::ofstream(dir / kArchiveNames[a], std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
  }
  ~ArchiveFolder() {
    std::error_code ec;
    fs::current_path(previous, ec);
    fs::remove_all(dir, ec);
    ArchiveResetForTests();
  }
};

void BM_ArchiveIndexes(benchmark::State& state) {
  ArchiveFolder folder(state.range(0) != 0);
  double index_s = 0, read_s = 0;
  std::vector<char> whole;
  std::vector<uint8_t> data;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const char* name : kArchiveNames) {
      std::ifstream in(name, std::ios::binary);
      whole.resize(size_t(fs::file_size(name)));
      in.read(whole.data(), std::streamsize(whole.size()));
      benchmark::DoNotOptimize(whole.data());
    }
    const auto t1 = std::chrono::steady_clock::now();
    ArchiveResetForTests();
    // A name that no archive holds: every index is loaded and walked.
    if (ArchiveReadFileToVector("missing.zvs", data)) state.SkipWithError("a missing member was found");
    const auto t2 = std::chrono::steady_clock::now();
    read_s += std::chrono::duration<double>(t1 - t0).count();
    index_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const std::string last = "cg\\a4_member" + std::to_string(kMembers - 1) + ".zvg";
  if (!ArchiveReadFileToVector(last.c_str(), data) || data.size() != kMemberSize)
    state.SkipWithError("the last member was not found");
  const double n = double(state.iterations());
  state.counters["index_ms"] = index_s / n * 1e3;
  state.counters["read_ms"] = read_s / n * 1e3;
  state.counters["index/read"] = read_s > 0 ? index_s / read_s : 0;
}
// Arg 1: names kept together; 0: each name beside its member's data.
BENCHMARK(BM_ArchiveIndexes)->ArgName("names_together")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
