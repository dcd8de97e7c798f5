// The one list of script command groups. Each game/ unit with commands sets
// their handlers in its own ...CommandsRegister() (CommandTableSetHandler,
// plus the hooks those commands need); GameCommandsRegister calls every one
// of them. GameThreadMain calls it once before the first script runs, and
// every test scene that runs commands calls it too, so the program and its
// tests always run on the same table and no second list can drift.
//
// Call it on the thread that will run scripts, before they run: the table
// and the hooks are plain globals. Calling it again sets the same handlers
// again (and clears the history, as the history's register does).
//
// A new command is one row in script/command_table.cpp and one
// CommandTableSetHandler line in its unit's register function; a new unit
// is one line here (game/game_commands.cpp).
#pragma once

void GameCommandsRegister();
