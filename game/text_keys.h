// The system key lists (SystemKeySetDecide ... SystemKeySetSkip: each list
// := the non-zero codes given; no argument changes nothing) and the frame's
// skip mode (ScriptSkipMode 0 forbids skipping this script, switches skip
// and already-read skip off and takes the pending clicks; 1 lets skipping
// hurry it, 2 lets skipping end it; other values change nothing), and the
// right button's menu script (SubMenuScript (script [, flag]); no argument
// or an empty name: none) with the frame's permission for it
// (SubMenuEnableMode 0 or 1).
#pragma once

void TextKeyCommandsRegister();
