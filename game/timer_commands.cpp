#include "game/timer_commands.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "base/app_state.h"
#include "base/file_access.h"
#include "platform/clock.h"
#include "script/app_link.h"
#include "script/command_table.h"
#include "script/engine.h"

namespace {

constexpr int32_t kTimerCount = 16;
constexpr uint32_t kWaitStepMs = 100;

bool RequestPending() { return theAppState.LeaveRequested(); }

// Input given during a wait must not end the next click wait.
void MarkInputSeen() {
  ScriptAppLink& a = ScriptApp();
  *a.decide_key_seen = a.decide_key_count->load();
  *a.left_button_seen = a.left_button_count->load();
  *a.right_button_seen = a.right_button_count->load();
  *a.next_key_seen = a.next_key_count->load();
}

bool TimerIndexValid(int32_t n) { return n >= 0 && n < kTimerCount; }

std::optional<ScriptValue> CommandWait(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  const int32_t ms = argv[0].Int();
  if (ms < 1) return std::nullopt;
  const uint32_t start = TickMs();
  for (;;) {
    const uint32_t elapsed = TickMs() - start;
    if (elapsed >= static_cast<uint32_t>(ms)) break;
    const uint32_t left = static_cast<uint32_t>(ms) - elapsed;
    SleepMs(left < kWaitStepMs ? left : kWaitStepMs);
    e.PauseGate.Pass();  // a save or font change chosen meanwhile happens now
    if (RequestPending() || SkipCheck(e)) break;
  }
  if (!e.top || e.top->skip_mode != 2) MarkInputSeen();
  return std::nullopt;
}

std::optional<ScriptValue> CommandTimerStart(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc != 1) return std::nullopt;
  const int32_t n = argv[0].Int();
  if (TimerIndexValid(n)) theAppState.timers[n] = TickMs();
  return std::nullopt;
}

std::optional<ScriptValue> CommandTimerWait(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc != 2) return std::nullopt;
  const int32_t n = argv[0].Int();
  if (!TimerIndexValid(n) || theAppState.timers[n] == 0) return std::nullopt;
  const int64_t ms = argv[1].Int();
  const uint32_t started = theAppState.timers[n];
  for (;;) {
    const int64_t elapsed = TickMs() - started;
    if (ms <= elapsed) break;
    const int64_t left = ms - elapsed;
    SleepMs(static_cast<uint32_t>(left < kWaitStepMs ? left : kWaitStepMs));
    e.PauseGate.Pass();
    if (SkipCheck(e) || RequestPending()) break;
  }
  return std::nullopt;
}

std::optional<ScriptValue> CommandTimerGet(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc != 1) return ScriptValue::Integer(0);
  const int32_t n = argv[0].Int();
  if (!TimerIndexValid(n) || theAppState.timers[n] == 0) return ScriptValue::Integer(0);
  return ScriptValue::Integer(static_cast<int32_t>(TickMs() - theAppState.timers[n]));
}

std::optional<ScriptValue> CommandRandom(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  switch (argc) {
    case 0: return ScriptValue::Integer(RandomNext());
    case 1: return ScriptValue::Integer(ScriptRandomUpTo(argv[0].Int()));
    case 2: return ScriptValue::Integer(ScriptRandomBetween(argv[0].Int(), argv[1].Int()));
    default: return ScriptValue();  // an empty result record
  }
}

template <int F>
std::optional<ScriptValue> CommandTrig(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc != 1) return std::nullopt;
  return ScriptValue::Integer(ScriptTrig(F, argv[0].Int()));
}

std::optional<ScriptValue> CommandStringLength(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return ScriptValue::Integer(0);
  return ScriptValue::Integer(static_cast<int32_t>(std::strlen(argv[0].Text())));
}

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

int64_t RandomBounded(int64_t m) {
  if (m < 1) return 0;
  if (m <= 32767) {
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

int32_t ScriptRandomUpTo(int32_t n) { return Wrap(RandomBounded(int64_t(n) + 1)); }

int32_t ScriptRandomBetween(int32_t a, int32_t b) {
  return Wrap(RandomBounded(int64_t(b) - a + 1) + a + 1);
}

int32_t ScriptTrig(int function, int32_t degrees) {
  const double radians = double(degrees) * 3.141592 / 180.0;
  double f = function == 0 ? std::sin(radians) : function == 1 ? std::cos(radians) : std::tan(radians);
  const double v = f * 1000.0 + 0.4;
  if (!(v > double(INT32_MIN) - 1.0)) return INT32_MIN;
  if (!(v < double(INT32_MAX) + 1.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

void TimerCommandsRegister() {
  CommandTableSetHandler("Wait", CommandWait);
  CommandTableSetHandler("TimerStart", CommandTimerStart);
  CommandTableSetHandler("TimerWait", CommandTimerWait);
  CommandTableSetHandler("TimerGet", CommandTimerGet);
  CommandTableSetHandler("Random", CommandRandom);
  CommandTableSetHandler("sin", CommandTrig<0>);
  CommandTableSetHandler("cos", CommandTrig<1>);
  CommandTableSetHandler("tan", CommandTrig<2>);
  CommandTableSetHandler("StringLength", CommandStringLength);
}
