// Recorded scenes for the composition benchmarks: what composition reads of
// a layer manager at one moment of a running game (each layer's place,
// transmittance, transform and picture, and its visible sprites with their
// pictures), written to a file, read back into a layer manager of its own,
// and composed beside pixman composing the same pictures.
//
// A recording is taken on the game thread while it waits for input, under
// LayerLock; everything else runs on the benchmark's own thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/layer.h"

struct RecordedSurface {
  int32_t width = 0, height = 0, kind = 0;
  std::vector<uint32_t> colour, mask;  // bottom-up rows, as the surface keeps them; mask empty: none
};

struct RecordedSprite {
  int32_t surface = -1;  // index into RecordedScene::surfaces
  int32_t x = 0, y = 0;
  SurfaceRect source;
};

struct RecordedLayer {
  int32_t number = 0;
  uint8_t visible = 0;
  double x = 0, y = 0, transmittance = 0;
  int32_t drawOffsetX = 0, drawOffsetY = 0;
  uint8_t spritesIgnoreTransmittance = 0;
  uint8_t zoom = 0;
  double scaleX = 0, scaleY = 0, angle = 0;
  int32_t scaleCentreX = 0, scaleCentreY = 0, rotationCentreX = 0, rotationCentreY = 0;
  uint8_t raster = 0;
  int32_t rasterAmplitude = 0, rasterWaves = 0;
  double rasterPhase = 0;
  int32_t image = -1;  // index into RecordedScene::surfaces; -1: no picture
  std::vector<RecordedSprite> sprites;
};

struct RecordedScene {
  int32_t width = 0, height = 0;  // the screen
  std::vector<RecordedSurface> surfaces;
  std::vector<RecordedLayer> layers;
};

// Records the manager as composition sees it. Call under LayerLock.
RecordedScene SceneRecord(const classGraphicLayerManager& m, int32_t width, int32_t height);
// False when the file cannot be written, or read (missing, or not a
// recording this program wrote).
bool SceneWrite(const RecordedScene& scene, const std::string& path);
bool SceneRead(const std::string& path, RecordedScene& scene);
// The scene with every picture, place and rectangle scaled by num / den
// (a 1280 x 720 scene at 3 / 2 is a 1920 x 1080 one).
RecordedScene SceneScaled(const RecordedScene& scene, int32_t num, int32_t den);

// A recorded scene made live: layers in a manager of their own, the sprite
// pictures owned beside them.
struct LiveScene {
  classGraphicLayerManager manager;
  std::vector<std::unique_ptr<classSurface>> pictures;
  int32_t width = 0, height = 0;
};
void SceneBuild(const RecordedScene& scene, LiveScene& live);

// The same pictures as pixman images, composed with OVER in the same order
// (an added or subtracted picture with ADD; a turned, scaled or waved layer
// drawn plain: the peer of what composition reads, not of every effect).
class PixmanSceneComposer {
 public:
  explicit PixmanSceneComposer(const RecordedScene& scene);
  ~PixmanSceneComposer();
  PixmanSceneComposer(const PixmanSceneComposer&) = delete;
  PixmanSceneComposer& operator=(const PixmanSceneComposer&) = delete;
  void Compose();
  const uint32_t* Pixels() const { return target_pixels_.data(); }

 private:
  struct Draw;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<uint32_t> target_pixels_;
};
