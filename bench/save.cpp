// Save files: writing and loading a whole save against the number of
// layers, of text sprites in them and of history pages.
//
// Each row times SaveDataWrite (the save built and written through a
// temporary file) beside writing the same bytes the same way with
// WriteFileReplacing (file_ms, x_file: what the engine adds to the disk's
// own cost), and SaveDataRead (the file read, checked and the game
// restored: layers, sprites drawn again, history) beside reading the same
// file whole (read_ms, x_read). kb is the size of the save.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "game/history.h"
#include "game/save.h"
#include "graphics/layer.h"
#include "graphics/sprite.h"
#include "platform/files.h"
#include "script/engine.h"
#include "support/work_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kPageCharacters = 120;  // characters on a history page
constexpr int32_t kLineCharacters = 30;
constexpr int32_t kCell = 24;
const char kKanji[] = "\x88\xA4";  // a kanji, Shift-JIS

// Fills the engine with `layers` layers holding `sprites` text sprites in
// all and `pages` history pages.
void BuildGame(classGraphicLayerManager& m, int32_t layers, int32_t sprites, int32_t pages) {
  classScriptEngine& e = MainScriptEngine;
  e.layer_manager = &m;
  for (int32_t i = 0; i < layers; ++i) {
    classGraphicLayer* l = LayerCreate(m, i);
    l->visible = 1;
    l->x = 10.0 * i;
  }
  for (int32_t i = 0; i < sprites; ++i) {
    classGraphicLayer* l = LayerFind(m, i % layers);
    auto s = std::make_unique<classSprite>();
    SpriteInit(*s);
    const int32_t at = i / layers;
    s->SetGlyph(kKanji, (at % kLineCharacters) * kCell, (at / kLineCharacters) * kCell, 0, 0xFFFFFF, 1, 0, 0);
    LayerAddSprite(*l, std::move(s));
  }
  HistoryRing& ring = EngineHistory(e);
  ClearHistory(e);
  for (int32_t p = 0; p < pages && p < kHistoryEntryCount - 1; ++p) {
    HistoryEntry& entry = ring.entries[static_cast<size_t>(p)];
    for (int32_t c = 0; c < kPageCharacters; ++c) {
      HistoryTextRecord r;
      r.kind = 3;
      r.x = (c % kLineCharacters) * kCell;
      r.y = (c / kLineCharacters) * kCell;
      r.character[0] = static_cast<uint8_t>(kKanji[0]);
      r.character[1] = static_cast<uint8_t>(kKanji[1]);
      r.text_colour = 0xFFFFFF;
      entry.records.push_back(r);
    }
    entry.voice = "voice" + std::to_string(p) + ".ogg";
    ring.write = p + 1;
  }
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void BM_SaveWriteLoad(benchmark::State& state) {
  const int32_t layers = static_cast<int32_t>(state.range(0));
  const int32_t sprites = static_cast<int32_t>(state.range(1));
  const int32_t pages = static_cast<int32_t>(state.range(2));
  WorkFolder folder("zuvorun-bench-save-");
  theAppState.SaveDataDirectory.clear();
  theAppState.SaveDataIntoHistoryData = true;
  theAppState.SelectPointSaveDataEnable = false;
  SaveCommandsRegister();
  classGraphicLayerManager m;
  BuildGame(m, layers, sprites, pages);
  // A save holds the script it was made in; one without a frame is refused.
  if (!WriteFileReplacing("start.zvs", std::vector<uint8_t>{'F', 'l', 'a', 'g', '[', '1', ']', '=', '1', '\n'}) ||
      !MainScriptEngine.PushFrame()->Load("start.zvs"))
    state.SkipWithError("the script was not loaded");
  const std::string path = SaveDataFileName(1);
  const std::string plain = "plain.bin";
  std::vector<uint8_t> bytes, back;
  double write = 0, file = 0, load = 0, read = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!SaveDataWrite(path, "bench")) state.SkipWithError("the save was not written");
    const auto t1 = std::chrono::steady_clock::now();
    if (!ReadWholeFile(path, bytes)) state.SkipWithError("the save cannot be read");
    const auto t2 = std::chrono::steady_clock::now();
    if (!SaveDataRead(path)) state.SkipWithError("the save did not load");
    const auto t3 = std::chrono::steady_clock::now();
    if (!WriteFileReplacing(plain, bytes)) state.SkipWithError("the plain file was not written");
    const auto t4 = std::chrono::steady_clock::now();
    write += Ms(t0, t1);
    read += Ms(t1, t2);
    load += Ms(t2, t3);
    file += Ms(t3, t4);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["kb"] = static_cast<double>(bytes.size()) / 1024.0;
  state.counters["write_ms"] = write / n;
  state.counters["file_ms"] = file / n;
  state.counters["x_file"] = file > 0 ? write / file : 0;
  state.counters["load_ms"] = load / n;
  state.counters["read_ms"] = read / n;
  state.counters["x_read"] = read > 0 ? load / read : 0;
  MainScriptEngine.PopAllFrames();
  MainScriptEngine.layer_manager = nullptr;
  ClearHistory(MainScriptEngine);
}

void SaveArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"layers", "sprites", "pages"})->Unit(benchmark::kMillisecond);
  b->Args({1, 0, 0});
  for (int64_t layers : {16, 64, 256}) b->Args({layers, 0, 0});
  // At most kLayerSpriteLimit sprites a layer.
  for (int64_t sprites : {100, 900, 3600}) b->Args({4, sprites, 0});
  for (int64_t pages : {100, 999}) b->Args({4, 0, pages});
  b->Args({16, 1600, 999});
}

}  // namespace

BENCHMARK(BM_SaveWriteLoad)->Apply(SaveArgs);
