// The hooks by which the lower layers reach the higher ones hold in every
// program that calls ProgramHooksInstall, whichever object files it links.
#include <gtest/gtest.h>

#include "game/save.h"
#include "graphics/main_window.h"
#include "graphics/window.h"
#include "script/app_link.h"
#include "script/flow.h"
#include "shell/program_hooks.h"

namespace {

TEST(ProgramHooks, OneCallInstallsEveryHookTheProgramNeeds) {
  MainWindowProcedure = nullptr;
  WindowMovieCreate = nullptr;
  WindowMovieRelease = nullptr;
  WindowCreatedHook = nullptr;
  ScriptSendReturnToTitle = nullptr;
  const SaveSlotService kept_slots = SaveSlots;
  SaveSlots = SaveSlotService{};
  ScriptApp().skip_key_held = nullptr;

  ProgramHooksInstall();

  EXPECT_NE(MainWindowProcedure, nullptr);
  EXPECT_NE(WindowMovieCreate, nullptr);
  EXPECT_NE(WindowMovieRelease, nullptr);
  EXPECT_NE(WindowCreatedHook, nullptr);
  EXPECT_NE(ScriptSendReturnToTitle, nullptr);
  EXPECT_NE(SaveSlots.info, nullptr);
  EXPECT_NE(SaveSlots.loadable, nullptr);
  EXPECT_NE(ScriptApp().skip_key_held, nullptr);
  SaveSlots = kept_slots;
}

}  // namespace
