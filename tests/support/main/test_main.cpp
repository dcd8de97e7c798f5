// The main function of every test program. Besides running the tests it
// guards the state that all of them share, so that a program passes when run
// whole as one process and not only test by test:
// - every test starts from the application state's defaults, with the
//   program's hooks installed as zuvorun installs them, and with no
//   compiled script image kept from an earlier test;
// - a test that leaves the main window without the layer manager it found
//   fails by name, and the manager is put back for the tests after it; so
//   does a test that leaves the main window destroyed, or sounds and sound
//   groups in the interpreter's sound manager, which the next test would
//   find (a wait on a destroyed window ends at once);
// - the save-slot watcher of a window the test made (and did not destroy)
//   stops, so that it reads nothing of the next test.
#include <gtest/gtest.h>

#include <memory>

#include "base/app_state.h"
#include "graphics/layer.h"
#include "script/engine.h"
#include "script/loader.h"
#include "shell/main_window.h"
#include "shell/program_hooks.h"
#include "shell/slot_watcher.h"

namespace {

// Sounds, groups or voice groups in the interpreter's sound manager.
bool EngineSoundsLeft() {
  CriticalSectionGuard lock(SoundLock());
  const classSoundManager& m = MainScriptEngine.sound_manager;
  return !m.slots.empty() || !m.groups.empty() || !m.voice_group_ids.empty();
}

void EngineSoundsClear() {
  CriticalSectionGuard lock(SoundLock());
  classSoundManager& m = MainScriptEngine.sound_manager;
  m.Clear();
  m.groups.clear();
  m.voice_group_ids.clear();
}

class SharedStateGuard : public ::testing::EmptyTestEventListener {
  bool had_layer_manager_ = false;

  void OnTestStart(const ::testing::TestInfo&) override {
    theAppState.SetDefaults(nullptr);
    ProgramHooksInstall();  // as the program has them, whatever an earlier test set
    ScriptCacheClear();  // no compiled image carries over from an earlier test
    had_layer_manager_ = theMainWindow.layer_manager != nullptr;
  }

  void OnTestEnd(const ::testing::TestInfo& info) override {
    SaveSlotWatcher.Stop(1000);
    if (theMainWindow.destroyed) {
      ADD_FAILURE() << info.test_suite_name() << "." << info.name() << " left the main window destroyed";
      theMainWindow.destroyed = false;
    }
    if (EngineSoundsLeft()) {
      ADD_FAILURE() << info.test_suite_name() << "." << info.name()
                    << " left sounds or sound groups in the engine's sound manager";
      EngineSoundsClear();
    }
    if (had_layer_manager_ && !theMainWindow.layer_manager) {
      ADD_FAILURE() << info.test_suite_name() << "." << info.name()
                    << " left the main window without its layer manager";
      theMainWindow.layer_manager = std::make_unique<classGraphicLayerManager>();
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new SharedStateGuard);
  return RUN_ALL_TESTS();
}
