/*
 * Installs the area commands and then the mode commands through one call.
 */
#include "game/text_keys.h"

#include "game/area.h"
#include "game/mode_commands.h"

void TextKeyCommandsRegister() {
  AreaCommandsRegister();
  ModeCommandsRegister();
}
