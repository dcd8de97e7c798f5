// A statement whose command does not take its number of arguments leaves
// one line in error.log naming the command, the counts it takes, the count
// it has, the script and the line; every count a command takes leaves none.
// The commands here are probes: what is checked is the interpreter's note,
// and the statement still runs.
#include <gtest/gtest.h>

#include <string>

#include "script/command_arguments.h"
#include "script_runner.h"

namespace {

int g_calls = 0;

std::optional<ScriptValue> Probe(classScriptEngine&, int32_t, const ScriptArg*) {
  ++g_calls;
  return std::nullopt;
}

// "Name(0, 1, 2, …)" with n arguments.
std::string Call(const std::string& name, int n) {
  std::string text = name + "(";
  for (int i = 0; i < n; ++i) text += (i ? ", " : "") + std::to_string(i);
  return text + ")";
}

TEST(CommandArguments, EveryCountACommandTakesRunsQuietlyAndAnyOtherIsNoted) {
  const struct {
    std::string statement;
    const char* line;  // the line before " at start.txt:2" (empty: none)
  } cases[] = {
      // The fixed areas: off, and the five forms.
      {Call("AreaSetSkip", 0), ""},
      {Call("AreaSetSkip", 5), ""},
      {Call("AreaSetSkip", 11), ""},
      {Call("AreaSetSkip", 12), ""},
      {Call("AreaSetSkip", 14), ""},
      {Call("AreaSetSkip", 16), ""},
      {Call("AreaSetSkip", 3), "AreaSetSkip takes 0, 5, 11, 12 or 14 to 16 arguments and has 3"},
      {Call("AreaSetHistoryScrollBarV", 17),
       "AreaSetHistoryScrollBarV takes 0, 5, 11, 12 or 14 to 16 arguments and has 17"},
      // A numbered area: six arguments or fewer switch it off.
      {Call("AreaSetMouseLeftScript", 1), ""},
      {Call("AreaSetMouseLeftScript", 6), ""},
      {Call("AreaSetMouseLeftScript", 7), ""},
      {Call("AreaSetMouseAreaScript", 18), ""},
      {Call("AreaSetMouseLeftScript", 0), "AreaSetMouseLeftScript needs at least 1 argument and has 0"},
      {Call("AreaSetMouseLeftScript", 8), "AreaSetMouseLeftScript takes 1 to 7, 13, 14 or 16 to 18 arguments and has 8"},
      // A key binding: fewer than five switch it off.
      {Call("AreaSetKeyInScript", 1), ""},
      {Call("AreaSetKeyInScript", 4), ""},
      {Call("KeySetScript", 7), ""},
      {Call("AreaSetKeyInScript", 8), "AreaSetKeyInScript takes at most 7 arguments and has 8"},
      // An indicator: two to five switch it off.
      {Call("AreaSetIndicate", 2), ""},
      {Call("AreaSetIndicate", 5), ""},
      {Call("AreaSetIndicate", 6), ""},
      {Call("AreaSetHistoryIndicate", 12), ""},
      {Call("AreaSetIndicate", 1), "AreaSetIndicate needs at least 2 arguments and has 1"},
      {Call("AreaSetIndicate", 7), "AreaSetIndicate takes 2 to 6, 11 or 12 arguments and has 7"},
      // A font slot needs its weight.
      {"DefaultFontSet(0, \"\", 24, 400)", ""},
      {"DefaultFontSet(0, \"\", 24, 0, 400, 12, 24)", ""},
      {"DefaultFontSet(0, \"\", 24)", "DefaultFontSet needs at least 4 arguments and has 3"},
      // Separate forms.
      {Call("Transition", 1), ""},
      {Call("Transition", 2), ""},
      {Call("Transition", 6), ""},
      {Call("Transition", 3), "Transition takes 1, 2 or 6 arguments and has 3"},
      {Call("Transition", 7), "Transition takes 1, 2 or 6 arguments and has 7"},
      // Too few and too many of one form.
      {Call("GraphicMove", 3), ""},
      {Call("GraphicMove", 2), "GraphicMove needs at least 3 arguments and has 2"},
      {Call("GraphicMove", 4), "GraphicMove takes at most 3 arguments and has 4"},
      {Call("KeyWait", 0), ""},
      {Call("KeyWait", 1), "KeyWait takes no arguments and has 1"},
      // A list of keys: up to 16.
      {Call("SystemKeySetDecide", 16), ""},
      {Call("SystemKeySetDecide", 17), "SystemKeySetDecide takes at most 16 arguments and has 17"},
      // A list without a most.
      {Call("KeyWaitGraphicShow", 0), ""},
      {Call("KeyWaitGraphicShow", 40), ""},
      // The right side of an assignment.
      {"Flag[2] = " + Call("Random", 2), ""},
      {"Flag[2] = " + Call("Random", 3), "Random takes at most 2 arguments and has 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    const size_t open = c.statement.find('(');
    const size_t blank = c.statement.rfind(' ', open);  // before the name of an assignment's right side
    const size_t from = blank == std::string::npos ? 0 : blank + 1;
    const std::string name = c.statement.substr(from, open - from);
    ScriptRunner run;
    ScopedCommand probe(name, Probe);
    g_calls = 0;
    ASSERT_TRUE(run.RunText("Flag[1] = 1\n" + c.statement + "\n"));
    EXPECT_EQ(g_calls, 1);  // the statement runs either way
    const std::string want = *c.line ? std::string("Command Parameter Error: ") + c.line + " at start.txt:2\n" : "";
    EXPECT_EQ(run.dir().Read("error.log"), want);
    EXPECT_TRUE(run.Boxes().empty());
  }
}

}  // namespace
