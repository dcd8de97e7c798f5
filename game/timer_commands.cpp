/*
 * Script waits and the 16 timers: Wait and TimerWait sleep in steps of at most kWaitStepMs,
 * passing the engine's PauseGate after each step and ending early on a leave request or SkipCheck.
 * TimerStart stamps theAppState.timers with TickMs; TimerWait and TimerGet measure from that
 * stamp, treating 0 as never started.
 */
#include "game/timer_commands.h"

#include "base/app_state.h"
#include "graphics/main_window.h"
#include "platform/clock.h"
#include "script/app_link.h"
#include "script/command_table.h"
#include "script/engine.h"

namespace {

constexpr int32_t kTimerCount = 16;
// The longest single sleep: how late a skip or a leave request can be noticed.
constexpr uint32_t kWaitStepMs = 100;

bool RequestPending() { return theAppState.LeaveRequested(); }

// Input given during a wait must not end the next click wait.
void MarkInputSeen() {
  theMainWindow.decide.Take();
  theMainWindow.left_button.Take();
  theMainWindow.right_button.Take();
  theMainWindow.window_erase.Take();
}

bool TimerIndexValid(int32_t n) { return n >= 0 && n < kTimerCount; }

std::optional<ScriptValue> CommandWait(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc < 1) return std::nullopt;
  const int32_t ms = argv[0].Int();
  // Zero or negative times return at once, without clearing pending input.
  if (ms < 1) return std::nullopt;
  const uint32_t start = TickMs();
  for (;;) {
    // Unsigned subtraction keeps the elapsed time right across a TickMs wrap.
    const uint32_t elapsed = TickMs() - start;
    if (elapsed >= static_cast<uint32_t>(ms)) break;
    const uint32_t left = static_cast<uint32_t>(ms) - elapsed;
    SleepMs(left < kWaitStepMs ? left : kWaitStepMs);
    e.PauseGate.Pass();  // a save or font change chosen meanwhile happens now
    if (RequestPending() || SkipCheck(e)) break;
  }
  // With no top frame, or its skip_mode other than 2, clicks and keys given during the wait are
  // taken.
  if (!e.top || e.top->skip_mode != 2) MarkInputSeen();
  return std::nullopt;
}

std::optional<ScriptValue> CommandTimerStart(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc != 1) return std::nullopt;
  const int32_t n = argv[0].Int();
  // An index outside 0 to 15 is ignored.
  if (TimerIndexValid(n)) theAppState.timers[n] = TickMs();
  return std::nullopt;
}

std::optional<ScriptValue> CommandTimerWait(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  if (argc != 2) return std::nullopt;
  const int32_t n = argv[0].Int();
  // An unstarted timer or bad index returns at once; the wait ends `ms` after TimerStart, not
  // after this call, so a passed time does not wait.
  if (!TimerIndexValid(n) || theAppState.timers[n] == 0) return std::nullopt;
  const int64_t ms = argv[1].Int();
  const uint32_t started = theAppState.timers[n];
  for (;;) {
    // Subtracted as uint32 before widening, so a TickMs wrap still gives the true elapsed time.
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
  // Milliseconds since TimerStart; 0 for wrong arguments or an unstarted timer.
  return ScriptValue::Integer(static_cast<int32_t>(TickMs() - theAppState.timers[n]));
}

}  // namespace

void TimerCommandsRegister() {
  CommandTableSetHandler("Wait", CommandWait);
  CommandTableSetHandler("TimerStart", CommandTimerStart);
  CommandTableSetHandler("TimerWait", CommandTimerWait);
  CommandTableSetHandler("TimerGet", CommandTimerGet);
}
