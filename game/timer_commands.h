// Timer commands: Wait and the 16 script timers (TimerStart, TimerWait,
// TimerGet). All run on the game thread. The maths and string commands are
// in game/maths_commands.h.
//
// The timers are theAppState.timers: TickMs() stamps, 0 = not started.
#pragma once
#include <cstdint>
#include <optional>

#include "script/value.h"

// Installs the handlers of the commands above.
void TimerCommandsRegister();
