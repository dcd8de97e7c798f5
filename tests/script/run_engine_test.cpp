// The command table, dispatch, text-output repetition, requests, mode
// cancelling and the pause gate.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "graphics/layer.h"
#include "graphics/main_window.h"
#include "platform/clock.h"
#include "platform/win_codes.h"
#include "script/app_link.h"
#include "script_runner.h"

namespace {

// The table's layout is fixed by index: its size is kCommandCount, the text outputs come first,
// and a name lookup is case-sensitive. A name that is not found gives kCommandCount, which the
// EXPECT_LT on GamePart_PlayMusic and the "IF" check rely on.
TEST(CommandTable, NamesFlagsAndGroups) {
  auto table = CommandTable();
  // The rows the interpreter uses by index; a new command is added at the
  // end of script/command_table.cpp and never moves them.
  ASSERT_EQ(table.size(), static_cast<size_t>(kCommandCount));
  const char* const kTextOutputs[] = {"StrOut", "StrOutNW", "StrOutNWC", "NameOut"};
  // kTextOutputs has four names, so this loop only stays inside the array while
  // kCommandLastTextOutput is 3; the rows must also be in this order.
  for (int32_t i = 0; i <= kCommandLastTextOutput; ++i) EXPECT_STREQ(table[i].name, kTextOutputs[i]);
  EXPECT_STREQ(table[kCommandAssign].name, "=");
  EXPECT_LT(CommandFind("GamePart_PlayMusic"), kCommandCount);
  // Which commands run inside a timed item's block is held to the list of
  // docs/commands/README.md by CommandReference.TheInterruptListMatchesTheTable.
  EXPECT_EQ(table[CommandFind("=")].stateOnly, 1u);
  EXPECT_EQ(table[CommandFind("StrOut")].stateOnly, 0u);
  EXPECT_EQ(table[CommandFind("WindowSizeSet")].stateOnly, 1u);
  // "If" and "if" are two rows, 5 and 6, that share one handler, while "IF" is not found at all.
  EXPECT_EQ(CommandFind("If"), 5);
  EXPECT_EQ(CommandFind("if"), 6);
  EXPECT_EQ(CommandFind("IF"), kCommandCount);
  EXPECT_EQ(table[CommandFind("If")].handler, table[CommandFind("if")].handler);
  // In the plain table ScriptCall has a handler and StrOut has none; text output only works once a
  // handler is set, as the probes below do.
  EXPECT_TRUE(CommandHasHandler(CommandFind("ScriptCall")));
  EXPECT_FALSE(CommandHasHandler(CommandFind("StrOut")));

  // The unary + turns the capture-less lambda into the plain function pointer that the table
  // stores, so the handlers can be compared.
  auto probe = [](classScriptEngine&, int32_t, const ScriptArg*) -> std::optional<ScriptValue> { return {}; };
  ScopedCommand scoped("Case", probe);
  // Setting the handler of "Case" alone is expected to change all four Case rows, which share one
  // handler, while Select keeps its own.
  for (const char* shared : {"Case", "Case2", "MouseKeyCase", "WindowMessageCase"})
    EXPECT_EQ(table[CommandFind(shared)].handler, +probe) << shared;
  EXPECT_NE(table[CommandFind("Select")].handler, +probe);
}

// Each command without a handler leaves one "Command not available" line in error.log, in call
// order, and the statement after it still runs.
TEST(ScriptEngine, CommandWithoutHandlerIsLoggedAndPassedOver) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Call("StrOut", {b.Text("abc")});
  b.Call("StrOutNW", {b.Int(0), b.Text("x"), b.Int(0), b.Text("yz")});
  b.Assign(b.Flag(1), {b.Int(1)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 1);
  EXPECT_EQ(run.dir().Read("error.log"), "Command not available: StrOut\nCommand not available: StrOutNW\n");
}

// A text-output probe: writes one byte of its texts per call.
std::atomic<int> g_calls{0};
// This probe stands in for a text output whose progress is kept in the top frame's
// strout_progress. With one argument it advances slot 0 by one per call. With more, each slot i
// follows the text at argv[2*i+1], and a call advances only the first slot that is still short of
// its text's length.
std::optional<ScriptValue> OnePiece(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  ++g_calls;
  classScriptFrame* f = e.top;
  if (argc == 1) {
    ++f->strout_progress[0];
    return std::nullopt;
  }
  // For {"n","ab","m","xyz"} the texts followed are "ab" and "xyz": two calls fill slot 0 and
  // three fill slot 1, which makes the five calls the test expects.
  for (int32_t i = 0; i < argc / 2; ++i) {
    if (f->strout_progress[i] < static_cast<int32_t>(std::strlen(argv[2 * i + 1].Text()))) {
      ++f->strout_progress[i];
      break;
    }
  }
  return std::nullopt;
}

TEST(ScriptEngine, TextOutputRunsAgainUntilEveryTextIsOut) {
  ScriptRunner run;
  ScopedCommand probe("StrOut", OnePiece);
  struct Case {
    std::vector<std::string> texts;
    int calls;
  };
  // The empty text still gets one call, so the engine runs a text output at least once even when
  // there is nothing to write. "abc" with one argument takes three calls.
  for (const Case& c : {Case{{"abc"}, 3}, Case{{"n", "ab", "m", "xyz"}, 5}, Case{{""}, 1}}) {
    g_calls = 0;
    ScriptImageBuilder b;
    std::vector<uint32_t> args;
    for (const std::string& t : c.texts) args.push_back(b.Text(t));
    b.Call("StrOut", args);
    b.Assign(b.Flag(1), {b.Int(1)});
    run.AddImage("start.zvs", b);
    ASSERT_TRUE(run.Run("start.zvs"));
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(run.Flag(1), 1);
  }
}

// With inside_select set, StrOut (stateOnly 0) is skipped, so the probe never runs, while "="
// (stateOnly 1) still sets Flag[1].
TEST(ScriptEngine, InsideSelectOnlyStateCommandsRun) {
  ScriptRunner run;
  ScopedCommand probe("StrOut", OnePiece);
  g_calls = 0;
  ScriptImageBuilder b;
  b.Call("StrOut", {b.Text("a")});
  b.Assign(b.Flag(1), {b.Int(1)});
  run.AddImage("start.zvs", b);
  run.engine().inside_select = 1;
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(g_calls, 0);
  EXPECT_EQ(run.Flag(1), 1);
}

// The 130 terms alternate 1 and "+". Only the first 128 are passed: 64 ones and 64 pluses, the
// last of them without a right-hand value, which counts as 0 and gives 64. The box reports the
// full count of 130.
TEST(ScriptEngine, MoreThan128ArgumentsShowABoxAndPassTheFirst128) {
  ScriptRunner run;
  ScriptImageBuilder b;
  std::vector<uint32_t> terms;
  for (int i = 0; i < 130; ++i) terms.push_back(i % 2 == 0 ? b.Int(1) : b.Op("+"));
  b.Assign(b.Flag(1), terms);
  b.Assign(b.Flag(2), {b.Int(2)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  auto boxes = run.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Parameter Area OverFlow");
  EXPECT_EQ(boxes[0].text, "ParameterCount \n\n [130]");
  EXPECT_EQ(boxes[0].type, win::MB_OK | win::MB_ICONERROR);
  EXPECT_EQ(run.Flag(1), 64);  // 64 ones of the first 128 terms
  EXPECT_EQ(run.Flag(2), 2);   // the next statement follows all 130
}

// RunFrame returns as soon as ScriptCall has pushed the sub frame. The new frame sits above the
// caller, and the caller's current_line already stands at 3, so e.Run finishes the sub script and
// then the caller's assignment copies Flag[2] into Flag[1].
TEST(ScriptEngine, CallReturnsFromRunFrameAtOnce) {
  ScriptRunner run;
  ScriptImageBuilder sub;
  sub.Assign(sub.Flag(2), {sub.Int(2)});
  run.AddImage("sub.zvs", sub);
  ScriptImageBuilder b;
  b.Call("ScriptCall", {b.Text("sub.zvs")});
  b.Assign(b.Flag(1), {b.Flag(2)});
  run.AddImage("start.zvs", b);
  classScriptEngine& e = run.engine();
  e.CallScript("start.zvs");
  classScriptFrame* caller = e.top;
  EXPECT_TRUE(e.RunFrame());
  ASSERT_NE(e.top, caller);
  EXPECT_EQ(e.top->below, caller);
  EXPECT_EQ(caller->above, e.top);
  EXPECT_EQ(caller->current_line, 3);
  EXPECT_TRUE(e.Run());
  EXPECT_EQ(e.top, nullptr);
  EXPECT_EQ(run.Flag(1), 2);
}

// Records the modes at the moment it runs.
uint8_t g_auto = 9, g_skip = 9, g_already = 9;
// This probe copies the three mode atomics at the moment the statement runs. They start at 9, so a
// probe that never ran shows up as 9.
std::optional<ScriptValue> ModeProbe(classScriptEngine&, int32_t, const ScriptArg*) {
  g_auto = theAppState.auto_mode.load();
  g_skip = theAppState.skip_mode.load();
  g_already = theAppState.already_skip_mode.load();
  return std::nullopt;
}

// A right click cancels auto mode and its count is taken. A left click cancels auto only when
// AutoModeCancelLKey is on, and with no input that setting alone changes nothing. With
// ModeExclusive and skip on, auto is dropped and skip is kept even without a click.
TEST(ScriptEngine, InputCancelsModesBeforeTheNextStatement) {
  struct Case {
    const char* what;
    uint32_t left, right;
    uint8_t auto_cancel, exclusive, skip;
    uint8_t auto_after, skip_after;
  };
  for (const Case& c : {Case{"right click", 0, 1, 0, 0, 0, 0, 0}, Case{"left click, cancel on", 1, 0, 1, 0, 0, 0, 0},
                        Case{"left click, cancel off", 1, 0, 0, 0, 0, 1, 0}, Case{"no input", 0, 0, 1, 0, 0, 1, 0},
                        Case{"exclusive keeps skip", 0, 0, 1, 1, 1, 0, 1}}) {
    ScriptRunner run;
    ScopedCommand probe("Random", ModeProbe);
    // theAppState and theMainWindow are globals that every case shares, so each case sets every
    // field it later reads.
    theAppState.auto_mode.store(true);
    theAppState.skip_mode.store(c.skip != 0);
    theAppState.AutoModeCancelLKey = c.auto_cancel != 0;
    theAppState.SkipModeCancelLKey = false;
    theAppState.ModeExclusive = c.exclusive != 0;
    theMainWindow.left_button.count.store(c.left);
    theMainWindow.right_button.count.store(c.right);
    ScriptImageBuilder b;
    b.Call("Random", {});
    run.AddImage("start.zvs", b);
    ASSERT_TRUE(run.Run("start.zvs"));
    EXPECT_EQ(g_auto, c.auto_after) << c.what;
    EXPECT_EQ(g_skip, c.skip_after) << c.what;
    EXPECT_EQ(theMainWindow.right_button.taken, c.right) << c.what;
    // The left click is looked at but not taken, so a later click wait can still use it.
    EXPECT_EQ(theMainWindow.left_button.taken, 0u) << c.what;  // left for the click waits
  }
}

// These three probes only raise a request flag; the engine acts on it between statements, not
// inside the command.
std::optional<ScriptValue> RequestQuit(classScriptEngine&, int32_t, const ScriptArg*) {
  theAppState.quit_request.store(true);
  return std::nullopt;
}
std::optional<ScriptValue> RequestLoad(classScriptEngine&, int32_t, const ScriptArg* argv) {
  theAppState.load_slot.store(argv[0].Int());
  theAppState.load_request.store(true);
  return std::nullopt;
}
std::optional<ScriptValue> RequestTitle(classScriptEngine&, int32_t, const ScriptArg*) {
  theAppState.reset_request.store(true);
  return std::nullopt;
}

int32_t g_loaded_slot = -1;

// A quit request ends both the sub frame and its caller at once: Run returns false, and neither
// Flag[2] nor Flag[1] is set.
TEST(ScriptEngine, RequestsStopTheScriptBetweenStatements) {
  VirtualClock clock;
  {
    ScriptRunner run;
    ScopedCommand quit("Random", RequestQuit);
    ScriptImageBuilder sub;
    sub.Call("Random", {});
    sub.Assign(sub.Flag(2), {sub.Int(1)});
    run.AddImage("sub.zvs", sub);
    ScriptImageBuilder b;
    b.Call("ScriptCall", {b.Text("sub.zvs")});
    b.Assign(b.Flag(1), {b.Int(1)});
    run.AddImage("start.zvs", b);
    EXPECT_FALSE(run.Run("start.zvs"));
    EXPECT_EQ(run.Flag(1) + run.Flag(2), 0);
  }
  {
    // Load: every frame goes, the reader restores the game (here: a new script).
    ScriptRunner run;
    ScopedCommand load("Random", RequestLoad);
    g_loaded_slot = -1;
    // ScriptLoadSlotReader is a global hook. It gets the slot from load_slot (7 here) and rebuilds
    // the game by calling restored.zvs; it is reset to nullptr afterwards so that later tests do
    // not call it.
    ScriptLoadSlotReader = [](classScriptEngine& e, int32_t slot) {
      g_loaded_slot = slot;
      e.CallScript("restored.zvs");
      return true;
    };
    ScriptImageBuilder restored;
    restored.Assign(restored.Flag(3), {restored.Int(1)});
    run.AddImage("restored.zvs", restored);
    ScriptImageBuilder b;
    b.Call("Random", {b.Int(7)});
    b.Assign(b.Flag(1), {b.Int(1)});
    run.AddImage("start.zvs", b);
    EXPECT_TRUE(run.Run("start.zvs"));
    ScriptLoadSlotReader = nullptr;
    EXPECT_EQ(g_loaded_slot, 7);
    EXPECT_FALSE(theAppState.load_request.load());
    EXPECT_EQ(run.Flag(1), 0);
    EXPECT_EQ(run.Flag(3), 1);
  }
  {
    ScriptRunner run;
    ScopedCommand title("Random", RequestTitle);
    ScriptImageBuilder b;
    b.Call("Random", {});
    b.Assign(b.Flag(1), {b.Int(1)});
    run.AddImage("start.zvs", b);
    EXPECT_TRUE(run.Run("start.zvs"));
    // A title request clears every frame, leaving top null, yet Run still counts as a success,
    // unlike a quit.
    EXPECT_EQ(run.Flag(1), 0);
    EXPECT_EQ(run.engine().top, nullptr);
  }
}

// The counter is atomic because the game thread increments it while the test thread reads it.
std::atomic<int> g_ticks{0};
std::optional<ScriptValue> Tick(classScriptEngine&, int32_t, const ScriptArg*) {
  ++g_ticks;
  return std::nullopt;
}

// A script that runs Random (the probe) for ever.
ScriptImageBuilder EndlessLoop() {
  ScriptImageBuilder b;
  b.Label("loop");
  b.Call("Random", {});
  b.Call("ScriptJump", {b.LabelRef("loop")});
  return b;
}

TEST(PauseGate, ClosingWaitsUntilTheGameThreadIsHeld) {
  ScriptRunner run;
  ScopedCommand tick("Random", Tick);
  run.AddImage("start.zvs", EndlessLoop());
  classPauseGate& gate = run.engine().PauseGate;
  // With no game thread running, Close(0) succeeds at once, and the gate has to be opened again
  // before the game can run.
  EXPECT_TRUE(gate.Close(0));  // nothing runs yet: held at once
  gate.Open();
  g_ticks = 0;
  std::thread game([&] { run.Run("start.zvs"); });
  while (g_ticks.load() < 10) std::this_thread::yield();
  // Close with a timeout is expected to return true only once the game thread is held. After that
  // the tick count must stay frozen through the 1000 yields that follow.
  ASSERT_TRUE(gate.Close(10000));
  int held_at = g_ticks.load();
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_EQ(g_ticks.load(), held_at);
  // The endless loop ends only through the quit request checked between statements, so it must be
  // raised before the gate opens, or join would never return.
  theAppState.quit_request.store(true);
  gate.Open();
  game.join();
  EXPECT_GE(g_ticks.load(), held_at);
}

std::atomic<int> g_idle_state{0};
// EnterIdle marks the game thread as held while it waits for input, so a Close can succeed during
// the wait. LeaveIdle then blocks while the gate is closed, which keeps g_idle_state at 2 until
// Open.
std::optional<ScriptValue> IdleWait(classScriptEngine& e, int32_t, const ScriptArg*) {
  e.PauseGate.EnterIdle();
  g_idle_state = 1;
  while (g_idle_state.load() == 1) std::this_thread::yield();  // "waiting for input"
  e.PauseGate.LeaveIdle();  // holds while the gate is closed
  g_idle_state = 3;
  return std::nullopt;
}

TEST(PauseGate, AWaitForInputCountsAsHeld) {
  ScriptRunner run;
  ScopedCommand wait("Random", IdleWait);
  ScriptImageBuilder b;
  b.Call("Random", {});
  run.AddImage("start.zvs", b);
  classPauseGate& gate = run.engine().PauseGate;
  g_idle_state = 0;
  std::thread game([&] { run.Run("start.zvs"); });
  while (g_idle_state.load() != 1) std::this_thread::yield();
  ASSERT_TRUE(gate.Close(10000));
  g_idle_state = 2;  // the input arrives while the save is written
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  EXPECT_EQ(g_idle_state.load(), 2);  // still held
  gate.Open();
  game.join();
  EXPECT_EQ(g_idle_state.load(), 3);
}

}  // namespace

namespace {

// An unknown command on the right side of an assignment leaves Flag[1] at its old 9, shows no box,
// and the next statement still runs.
TEST(ScriptEngine, UnknownCommandRunsNothing) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.AssignCall(b.Flag(1), "NoSuchCommand", {b.Int(4)});
  b.Assign(b.Flag(2), {b.Int(2)});
  run.AddImage("start.zvs", b);
  run.engine().Flag[1] = 9;
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 9);
  EXPECT_EQ(run.Flag(2), 2);
  EXPECT_EQ(run.Boxes().size(), 0u);
}

// With current_line set to CodeCount there is nothing left to run. RunFrame must return true
// without waiting at the closed gate, and the assignment stays unrun, so Flag[1] stays 0.
TEST(ScriptEngine, FrameAtItsEndDoesNotWaitAtTheGate) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Assign(b.Flag(1), {b.Int(1)});
  run.AddImage("start.zvs", b);
  classScriptEngine& e = run.engine();
  e.CallScript("start.zvs");
  e.top->current_line = e.top->CodeCount();
  e.PauseGate.Close(0);
  EXPECT_TRUE(e.RunFrame());  // would wait for ever at a closed gate
  e.PauseGate.Open();
  EXPECT_EQ(run.Flag(1), 0);
}

// PushFrame copies skip_mode, skip_mode_aux and system_script from the frame below. PopFrame on a
// middle frame joins its neighbours, and popping that frame again returns false.
TEST(ScriptEngine, PushedFrameTakesTheSkipModeOfTheFrameBelow) {
  ScriptRunner run;
  classScriptEngine& e = run.engine();
  classScriptFrame* a = e.PushFrame();
  a->skip_mode = 2;
  a->skip_mode_aux = 1;
  a->system_script = 1;
  classScriptFrame* b = e.PushFrame();
  EXPECT_EQ(b->below, a);
  EXPECT_EQ(b->skip_mode, 2u);
  EXPECT_EQ(b->skip_mode_aux, 1);
  EXPECT_EQ(b->system_script, 1);
  classScriptFrame* c = e.PushFrame();
  EXPECT_TRUE(e.PopFrame(b));  // from the middle: the neighbours are joined
  EXPECT_EQ(c->below, a);
  EXPECT_EQ(a->above, c);
  EXPECT_FALSE(e.PopFrame(b));
  e.PopAllFrames();
  EXPECT_EQ(e.top, nullptr);
  EXPECT_EQ(e.bottom, nullptr);
}

}  // namespace

namespace {

bool g_stack_was_empty = false;

// With a load request already set when Run starts, the reader sees an empty frame stack, and
// start.zvs is dropped before its assignment runs.
TEST(ScriptEngine, LoadRequestAtStartReplacesTheFrames) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Assign(b.Flag(1), {b.Int(1)});
  run.AddImage("start.zvs", b);
  ScriptLoadSlotReader = [](classScriptEngine& e, int32_t) {
    g_stack_was_empty = e.top == nullptr;
    return true;
  };
  theAppState.load_request.store(true);
  ASSERT_TRUE(run.Run("start.zvs"));
  ScriptLoadSlotReader = nullptr;
  EXPECT_TRUE(g_stack_was_empty);
  EXPECT_EQ(run.Flag(1), 0);  // the first script was dropped for the loaded game
}

// An else whose "{" has no "}" ends the script. Jumping to the bad target would instead restart
// from the top and raise Flag[1] a second time.
TEST(ScriptEngine, ElseBlockWithoutEndEndsTheScript) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Assign(b.Flag(1), {b.Flag(1), b.Op("+"), b.Int(1)});
  b.Emit(b.Word("else"));
  b.Emit(b.Word("{"));  // cell -1: no matching "}"
  b.Assign(b.Flag(2), {b.Int(1)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 1);  // not run again from the top
  EXPECT_EQ(run.Flag(2), 0);
}

}  // namespace

namespace {

uint32_t g_skip_mode_to_set = 0;
// This probe sets the running frame's skip_mode, so a statement later in the same frame runs under
// that mode.
std::optional<ScriptValue> SetSkipMode(classScriptEngine& e, int32_t, const ScriptArg*) {
  e.top->skip_mode = g_skip_mode_to_set;
  return std::nullopt;
}

// Flag[1] carries over between the two runs on one runner. With skip on and frame mode 2, the
// frame ends right after the probe, so neither run adds 1. With already-read skip, only the second
// run of the same script ends early.
TEST(ScriptEngine, SkippingEndsAScriptInSkipModeTwo) {
  struct Case {
    const char* what;
    bool skip, already_skip;
    uint32_t frame_mode;
    int32_t first_run, second_run;  // Flag[1] after one and after two runs
  };
  for (const Case& c : {Case{"skip, mode 2", true, false, 2, 0, 0}, Case{"skip, mode 1", true, false, 1, 1, 2},
                        Case{"no skip, mode 2", false, false, 2, 1, 2},
                        Case{"already-read skip, mode 2", false, true, 2, 1, 1}}) {
    ScriptRunner run;
    ScopedCommand probe("Random", SetSkipMode);
    g_skip_mode_to_set = c.frame_mode;
    theAppState.skip_mode.store(c.skip);
    theAppState.already_skip_mode.store(c.already_skip);
    ScriptImageBuilder b;
    b.Call("Random", {});
    b.Assign(b.Flag(1), {b.Flag(1), b.Op("+"), b.Int(1)});
    run.AddImage("start.zvs", b);
    ASSERT_TRUE(run.Run("start.zvs"));
    EXPECT_EQ(run.Flag(1), c.first_run) << c.what;
    ASSERT_TRUE(run.Run("start.zvs"));
    EXPECT_EQ(run.Flag(1), c.second_run) << c.what;
  }
}

}  // namespace

namespace {

classGraphicLayerManager* g_manager = nullptr;
double g_scale_seen = 0;
// Each call records the layer manager's timeScale, and a call with an argument also sets the
// frame's skip_mode. g_scale_seen therefore holds the value seen by the second call, after the
// mode was set.
std::optional<ScriptValue> ScaleProbe(classScriptEngine& e, int32_t argc, const ScriptArg* argv) {
  g_scale_seen = g_manager->timeScale;
  if (argc > 0) e.top->skip_mode = static_cast<uint32_t>(argv[0].Int());
  return std::nullopt;
}

TEST(ScriptEngine, LayerTimeScaleFollowsSkipping) {
  struct Case {
    bool skip;
    int32_t frame_mode;
    double scale;
  };
  // With skip on and frame mode 1 the scale becomes SkipScrollSpeed, 4. In every other case it
  // becomes 1, and the starting 2.5 is never kept.
  for (const Case& c : {Case{true, 1, 4.0}, Case{true, 0, 1.0}, Case{false, 1, 1.0}}) {
    ScriptRunner run;
    ScopedCommand probe("Random", ScaleProbe);
    classGraphicLayerManager manager;
    manager.timeScale = 2.5;
    g_manager = &manager;
    run.engine().layer_manager = &manager;
    theAppState.SkipScrollSpeed = 4;
    theAppState.skip_mode.store(c.skip);
    ScriptImageBuilder b;
    b.Call("Random", {b.Int(c.frame_mode)});
    b.Call("Random", {});
    run.AddImage("start.zvs", b);
    ASSERT_TRUE(run.Run("start.zvs"));
    // The manager is local to this pass of the loop, so the engine's pointer to it is cleared
    // before it goes out of scope.
    run.engine().layer_manager = nullptr;
    EXPECT_EQ(g_scale_seen, c.scale) << c.skip << c.frame_mode;
  }
}

// A script that calls itself without returning ends with one box naming the
// script and the line of the call, and the game ends in order instead of
// growing until memory runs out.
TEST(ScriptEngine, CallsWithoutReturnEndAtTheFrameLimit) {
  // Each frame adds 1 to Flag[1] and calls itself again. At kScriptFrameLimit the call fails with
  // one nesting box and a quit request, so Run returns false and Flag[2] is never set.
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Assign(b.Flag(1), {b.Flag(1), b.Op("+"), b.Int(1)});
  b.Call("ScriptCall", {b.Text("start.zvs")});
  b.Assign(b.Flag(2), {b.Int(1)});
  run.AddImage("start.zvs", b);
  EXPECT_FALSE(run.Run("start.zvs"));  // ended by the quit request
  EXPECT_EQ(run.Flag(1), kScriptFrameLimit);
  EXPECT_EQ(run.Flag(2), 0);
  ASSERT_EQ(run.Boxes().size(), 1u);
  EXPECT_EQ(run.Boxes()[0].caption, "Script Nesting Error");
  // Line 6: the call follows the six words of the assignment.
  EXPECT_EQ(run.Boxes()[0].text,
            "ScriptCall Nested Too Deeply\n\nScripte[start.zvs]\nLine[6]\n\nCallFile[start.zvs]\n\n2000 scripts are "
            "running without returning; the game ends.");
  EXPECT_EQ(run.Boxes()[0].type, win::MB_OK | win::MB_ICONERROR);
}

// A call to a label in another file that meets the limit shows the nesting
// box alone: no frame was pushed, so no label was looked for.
TEST(ScriptEngine, ACallToALabelAtTheFrameLimitShowsOneBox) {
  // b.txt and c.txt call each other's labels. The outermost frame is the RunText script, which
  // adds nothing, so Flag[1] reaches kScriptFrameLimit - 1.
  ScriptRunner run;
  run.AddText("b.txt", "x Flag[1] = Flag[1] + 1 ScriptCall(\"c.txt\", y) Flag[2] = 1");
  run.AddText("c.txt", "y Flag[1] = Flag[1] + 1 ScriptCall(\"b.txt\", x) Flag[2] = 1");
  EXPECT_FALSE(run.RunText("ScriptCall(\"b.txt\", x) Flag[3] = 3"));  // ended by the quit request
  EXPECT_EQ(run.Flag(1), kScriptFrameLimit - 1);  // every frame but the first counted
  EXPECT_EQ(run.Flag(2), 0);
  ASSERT_EQ(run.Boxes().size(), 1u);
  EXPECT_EQ(run.Boxes()[0].caption, "Script Nesting Error");
  // Line 7: the call follows the label and the six words of the assignment.
  EXPECT_EQ(run.Boxes()[0].text,
            "ScriptCall Nested Too Deeply\n\nScripte[b.txt]\nLine[7]\n\nCallFile[c.txt]\n\n2000 scripts are "
            "running without returning; the game ends.");
}

// Frames that jumped away do not count against the limit: calls that each
// jump on to another script before they return nest as deep as plain calls.
TEST(ScriptEngine, FramesThatJumpedAwayDoNotCountAgainstTheLimit) {
  // Each call into b.txt jumps straight back to start.txt. Flag[1] still reaches exactly
  // kScriptFrameLimit, the same as with plain self-calls, so the jumps add no frames to the count.
  ScriptRunner run;
  run.AddText("start.txt", "Flag[1] = Flag[1] + 1 ScriptCall(\"b.txt\") Flag[2] = 1");
  run.AddText("b.txt", "ScriptJump(\"start.txt\")");
  EXPECT_FALSE(run.Run("start.txt"));
  EXPECT_EQ(run.Flag(1), kScriptFrameLimit);
  EXPECT_EQ(run.Flag(2), 0);
  ASSERT_EQ(run.Boxes().size(), 1u);
  EXPECT_EQ(run.Boxes()[0].caption, "Script Nesting Error");
}

}  // namespace
