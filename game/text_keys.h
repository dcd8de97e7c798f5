// The commands the text waits rely on: the system key lists, the areas and
// key bindings, the right button's menu script and the mode commands
// (game/area.h, game/mode_commands.h). Message output installs them with its
// own commands so that a wait always finds them.
#pragma once

void TextKeyCommandsRegister();
