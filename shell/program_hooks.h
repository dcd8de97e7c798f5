// The one place where the program connects its layers: every hook by which
// a lower layer calls a higher one that the whole program needs is set here,
// by a call, so that it holds in every program that calls this (zuvorun, the
// test programs, the benchmarks), whichever object files the linker pulls in.
// UI thread, while the program starts, before the window is made; the test
// programs call it before every test.
//
// The game's own units set their hooks where they register their commands
// (GameCommandsRegister, game/game_commands.h), as each run of the game
// starts; hooks that only tests set (the test seams) stay null otherwise.
#pragma once

void ProgramHooksInstall();
