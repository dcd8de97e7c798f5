/*
 * Provides the Random, sin, cos, tan and StringLength script commands and the integer arithmetic
 * behind them. Random draws from the engine's 15-bit generator through RandomBounded, and Wrap
 * keeps the low 32 bits of each result. One template handler serves all three trig commands, with
 * its parameter picking the function inside ScriptTrig.
 */
#include "game/maths_commands.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "base/file_access.h"
#include "script/command_table.h"
#include "script/engine.h"

namespace {

// No arguments gives a raw generator value, one gives 0..n, and two give a+1..b+1.
std::optional<ScriptValue> CommandRandom(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  switch (argc) {
    case 0: return ScriptValue::Integer(RandomNext());
    case 1: return ScriptValue::Integer(ScriptRandomUpTo(argv[0].Int()));
    case 2: return ScriptValue::Integer(ScriptRandomBetween(argv[0].Int(), argv[1].Int()));
    default: return ScriptValue();  // an empty result record
  }
}

// F is fixed at registration: 0 for sin, 1 for cos, 2 for tan.
template <int F>
std::optional<ScriptValue> CommandTrig(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc != 1) return std::nullopt;
  return ScriptValue::Integer(ScriptTrig(F, argv[0].Int()));
}

std::optional<ScriptValue> CommandStringLength(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return ScriptValue::Integer(0);
  // Counts bytes, so a double-byte character adds 2.
  return ScriptValue::Integer(static_cast<int32_t>(std::strlen(argv[0].Text())));
}

// Keeps the low 32 bits: 2^31 becomes INT32_MIN.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

int64_t RandomBounded(int64_t m) {
  if (m < 1) return 0;
  if (m <= 32767) {
    // For m = 10, 32767 % 10 = 7 and limit = 32760, so draws 0..32759 are kept and each remainder
    // 0..9 comes from exactly 3276 of them.
    const int64_t limit = 32767 - (32767 % m);
    for (;;) {
      const int64_t r = RandomNext();
      if (r < limit) return r % m;
    }
  }
  // Three draws: 45 bits, enough for every 32-bit range.
  constexpr int64_t kSpan = int64_t(1) << 45;
  const int64_t limit = kSpan - (kSpan % m);
  for (;;) {
    const int64_t r = (int64_t(RandomNext()) << 30) | (int64_t(RandomNext()) << 15) | RandomNext();
    if (r < limit) return r % m;
  }
}

// n = -1 or below gives m < 1, so the result is 0.
int32_t ScriptRandomUpTo(int32_t n) { return Wrap(RandomBounded(int64_t(n) + 1)); }

int32_t ScriptRandomBetween(int32_t a, int32_t b) {
  // For a = 1 and b = 6, m = 6 and the result is 2..7. For b < a, m < 1, so the result is a + 1.
  return Wrap(RandomBounded(int64_t(b) - a + 1) + a + 1);
}

int32_t ScriptTrig(int function, int32_t degrees) {
  const double radians = double(degrees) * 3.141592 / 180.0;
  double f = function == 0 ? std::sin(radians) : function == 1 ? std::cos(radians) : std::tan(radians);
  // For 30 degrees, sin is just under 0.5, so v is about 500.4 and truncates to 500. For -30
  // degrees, v is about -499.6, which truncates toward zero to -499.
  const double v = f * 1000.0 + 0.4;
  // Written as negated comparisons so that a NaN fails the first test and gives INT32_MIN. tan at
  // 90 degrees is about 3.06e6, so v is about 3.06e9 and is clamped to INT32_MAX.
  if (!(v > double(INT32_MIN) - 1.0)) return INT32_MIN;
  if (!(v < double(INT32_MAX) + 1.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

void MathsCommandsRegister() {
  CommandTableSetHandler("Random", CommandRandom);
  CommandTableSetHandler("sin", CommandTrig<0>);
  CommandTableSetHandler("cos", CommandTrig<1>);
  CommandTableSetHandler("tan", CommandTrig<2>);
  CommandTableSetHandler("StringLength", CommandStringLength);
}
