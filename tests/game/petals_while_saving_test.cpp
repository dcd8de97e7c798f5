// Falling petals while selections save: the UI thread's frame tick spawns
// petals and counts their spawn time down under LayerLock, while the game
// thread writes the selection-point save (slot 0), which keeps the petals'
// state. Run under the tsan preset this scene shows any read of that state
// that the lock does not order; in every build it checks that the save keeps
// the petals and that they fall again after a load.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "byte_fields.h"
#include "game/game_commands.h"
#include "game/save.h"
#include "graphics/frame_sync.h"
#include "graphics/layer_tick.h"
#include "layer_commands_fixture.h"
#include "load_scene.h"
#include "platform/files.h"

namespace {

constexpr int32_t kPetalLayer = 6;
constexpr int32_t kSpawnEveryMs = 5;
constexpr int kSaves = 40;
// Frames the petals get to come back after the load: they spawn every few
// milliseconds above the screen and cross it in well under a second.
constexpr uint32_t kFramesToFall = 600;

// Where the interpreter state of a save begins, and the petal fields in it.
constexpr size_t kStateSectionAt = 32;
constexpr size_t kParticleModeAt = 100;
constexpr size_t kParticleLayersAt = 104;
constexpr size_t kParticleIntervalAt = 144;

class PetalsWhileSavingScene : public LoadScene {
 protected:
  void SetUp() override {
    LoadScene::SetUp();
    GameCommandsRegister();
    SaveFilesInstall();
    ui_pass_sleep = std::chrono::microseconds(100);
    WriteSpritePatternZvg(run.dir(), "petal.zvg");  // pattern 0: red, then blue
  }
  void TearDown() override {
    run.RunText("SakuraEffect()\n");
    LoadScene::TearDown();
    CriticalSectionGuard lock(LayerLock);
    ParticleEffectState = ParticleEffectStateRecord{};
    for (int32_t& n : ParticleLayerTable) n = -1;
  }

  // Whether a petal shows anywhere in the picture the frame tick composed.
  static bool PetalShown() {
    CriticalSectionGuard lock(LayerLock);
    const classSurface& s = theMainWindow.compose_surface;
    if (!s.colourBits) return false;
    for (size_t i = 0; i < size_t(s.width) * size_t(s.height); ++i)
      if ((s.colourBits[i] & kRgb) == kRed || (s.colourBits[i] & kRgb) == kBlue) return true;
    return false;
  }
  static bool WaitForPetal() {
    for (uint32_t i = 0; i < kFramesToFall; ++i) {
      if (PetalShown()) return true;
      WaitFrames(1);
    }
    return PetalShown();
  }
};

TEST_F(PetalsWhileSavingScene, SelectionSavesKeepThePetalsThatFallMeanwhile) {
  StartUi();
  ASSERT_TRUE(run.RunText("SakuraEffect(\"petal.zvg\", " + std::to_string(kSpawnEveryMs) + ", " +
                          std::to_string(kPetalLayer) + ")\n"));
  ASSERT_TRUE(WaitForPetal());
  ASSERT_NE(run.PushRunningFrame(), nullptr);
  for (int i = 0; i < kSaves; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(SaveDataWriteSelectPoint());
    if (i % 4 == 0) WaitFrames(1);
  }

  // The last selection point keeps the petals: their kind, their layer and
  // how often they come.
  std::vector<uint8_t> save;
  ASSERT_TRUE(ReadWholeFile(SaveDataFileName(0), save));
  const size_t state = U32(save, kStateSectionAt);
  EXPECT_EQ(U32(save, state + kParticleModeAt), 2u);
  EXPECT_EQ(U32(save, state + kParticleLayersAt), uint32_t(kPetalLayer));
  EXPECT_EQ(U32(save, state + kParticleIntervalAt), uint32_t(kSpawnEveryMs));

  // The petals stop and their layer goes; loading the selection point
  // brings them back falling.
  ASSERT_TRUE(run.RunText("SakuraEffect()\n"));
  WaitFrames(2);
  ASSERT_FALSE(PetalShown());
  ASSERT_TRUE(SaveDataReadSlot(0));
  EXPECT_TRUE(WaitForPetal());
}

}  // namespace
