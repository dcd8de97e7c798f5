// Maths and string commands: Random, sin/cos/tan in the script's integer
// arithmetic, and StringLength. All run on the game thread.
#pragma once
#include <cstdint>

// Installs the handlers of the commands above.
void MathsCommandsRegister();

// Random with one bound: a value from 0 to n. With n + 1 outside 1..32767
// see RandomBounded.
int32_t ScriptRandomUpTo(int32_t n);
// Random with two bounds: a value from a + 1 to b + 1 (b - a + 1 values
// starting one above a; wraps in 32 bits).
int32_t ScriptRandomBetween(int32_t a, int32_t b);
// A value from 0 to m - 1 drawn from the engine's 15-bit generator. For m
// from 1 to 32767 one draw at a time, rejecting draws at or above
// 32767 - 32767 mod m. A larger m (up to 2^32) combines draws into 45 bits
// and rejects the same way, so every m gives an equally likely value;
// m below 1 has no values and gives 0 without drawing.
int64_t RandomBounded(int64_t m);

// trunc(f(degrees * 3.141592 / 180) * 1000 + 0.4) for f = sin, cos, tan
// (0, 1, 2), clamped to the 32-bit range (tan near 90 degrees exceeds it).
int32_t ScriptTrig(int function, int32_t degrees);
