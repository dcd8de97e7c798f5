/*
 * Fills the script command table by calling each game unit's register function in turn; each one
 * sets its commands' handlers and any hooks they need. HistoryCommandsRegister also empties the
 * main engine's history, so calling this again after scripts have run loses the backlog.
 */
#include "game/game_commands.h"

#include "game/area.h"
#include "game/click_wait.h"
#include "game/draw_commands.h"
#include "game/history.h"
#include "game/layer_commands.h"
#include "game/maths_commands.h"
#include "game/media_commands.h"
#include "game/message.h"
#include "game/mode_commands.h"
#include "game/rhythm.h"
#include "game/save.h"
#include "game/select.h"
#include "game/select_settings.h"
#include "game/sound_commands.h"
#include "game/system_commands.h"
#include "game/text_box.h"
#include "game/timer_commands.h"

void GameCommandsRegister() {
  GameTextCommandsRegister();
  ClickWaitCommandsRegister();
  AreaCommandsRegister();
  ModeCommandsRegister();
  LayerCommandsRegister();
  LayerSpriteCommandsRegister();
  DrawCommandsRegister();
  MediaCommandsRegister();
  SaveCommandsRegister();
  HistoryCommandsRegister();
  SoundCommandsRegister();
  SelectCommandsRegister();
  SelectSettingsCommandsRegister();
  SystemCommandsRegister();
  TimerCommandsRegister();
  MathsCommandsRegister();
  TextBoxCommandsRegister();
  RhythmCommandsRegister();
}
