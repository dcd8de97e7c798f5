// Reading a member from an archive of 2,000 members (the last one in the
// index, so the whole name table is walked), beside a copy of the same bytes
// in memory. The member is 256 KiB, about the size of a background image.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/archive.h"

namespace {

// The 1,999 other members take 1 KiB each, so about 2.3 MB of data lies before the index.
constexpr size_t kMembers = 2000;
constexpr size_t kMemberSize = 256 * 1024;
constexpr size_t kSmallSize = 1024;

// Little-endian on every host.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Builds data01.zvc in a fresh folder and makes that the working folder.
struct ArchiveFolder {
  ArchiveFolder() {
    namespace fs = std::filesystem;
    // A random suffix keeps two runs apart.
    dir = fs::temp_directory_path() / ("zuvorun-bench-archive-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    fs::current_path(dir);
    // The 24-byte header stays zero except for the index offset at 16 and the index size at 20,
    // patched once the index is placed.
    std::vector<uint8_t> b(24, 0);
    std::vector<std::array<uint32_t, 4>> index;
    for (size_t i = 0; i < kMembers; ++i) {
      const std::string name = "cg\\member" + std::to_string(i) + ".zvg";
      const size_t size = i + 1 == kMembers ? kMemberSize : kSmallSize;
      const uint32_t name_at = uint32_t(b.size());
      b.insert(b.end(), name.begin(), name.end());
      b.push_back(0);
      const uint32_t data_at = uint32_t(b.size());
      // Each member's bytes all equal its number cut to 8 bits: member 1,999 holds 207.
      b.resize(b.size() + size, uint8_t(i));
      // Index entries are 20 bytes: name offset, name length with its zero, data offset, data
      // size, and a fifth word left 0.
      index.push_back({name_at, uint32_t(name.size() + 1), data_at, uint32_t(size)});
    }
    const size_t index_at = b.size();
    b.resize(b.size() + 20 * index.size(), 0);
    for (size_t i = 0; i < index.size(); ++i) {
      for (int k = 0; k < 4; ++k) PutU32(b, index_at + 20 * i + 4 * k, index[i][k]);
    }
    PutU32(b, 16, uint32_t(index_at));
    PutU32(b, 20, uint32_t(20 * index.size()));
    std::ofstream(dir / "data01.zvc", std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    ArchiveResetForTests();
  }
  ~ArchiveFolder() {
    std::error_code ec;
    // Leaves the folder before removing it; errors go to ec, so the destructor never throws.
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
};

// Made on first use, by the archive benchmark only, and removed at program exit when the static is
// destroyed.
ArchiveFolder& Folder() {
  static ArchiveFolder folder;
  return folder;
}

void BM_ArchiveReadLastMember(benchmark::State& state) {
  Folder();
  // The member was written in lower case; asking in upper case means the lookup has to match names
  // whatever their ASCII letter case.
  const std::string name = "CG\\MEMBER" + std::to_string(kMembers - 1) + ".ZVG";
  std::vector<uint8_t> data;
  for (auto _ : state) {
    if (!ArchiveReadFileToVector(name.c_str(), data)) state.SkipWithError("member not found");
    benchmark::DoNotOptimize(data.data());
  }
  // Counting the member's bytes per iteration puts both benchmarks in bytes per second of the same
  // data.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMemberSize));
}

void BM_MemcpySameBytes(benchmark::State& state) {
  std::vector<uint8_t> from(kMemberSize, 7), to(kMemberSize);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kMemberSize);
    benchmark::DoNotOptimize(to.data());
    // Keeps the copy from being dropped as unused.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMemberSize));
}

BENCHMARK(BM_MemcpySameBytes);
BENCHMARK(BM_ArchiveReadLastMember);

// Prints the usual table and remembers each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Keyed by name, so a later run of the same name overwrites an earlier one.
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark left out by a filter reads as 0 here, which skips the ratio; 20 µs of memcpy and
  // 50 µs of archive read print 2.5x.
  const double base = reporter.times["BM_MemcpySameBytes"];
  const double archive = reporter.times["BM_ArchiveReadLastMember"];
  if (base > 0 && archive > 0) std::printf("archive read / memcpy of the same bytes: %.1fx\n", archive / base);
  benchmark::Shutdown();
  return 0;
}
