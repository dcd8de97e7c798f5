/*
 * Connects the program's layers by one call to each layer's hook installer.
 */
#include "shell/program_hooks.h"

#include "audio/movie.h"
#include "game/save.h"
#include "script/selecter.h"
#include "shell/main_window.h"

void ProgramHooksInstall() {
  MainWindowInstall();
  SaveServicesInstall();
  MovieHooksInstall();
  SelecterHooksInstall();
}
