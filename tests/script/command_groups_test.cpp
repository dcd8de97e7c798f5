// Command groups are keyed by name: a row that shares a handler names the
// command leading its group, so rows added at the end regroup nothing.
#include <gtest/gtest.h>

#include <string>

#include "script/command_table.h"

namespace {

TEST(CommandGroups, EachGroupIsLedByACommandThatLeadsItself) {
  int shared = 0;
  for (const CommandEntry& e : CommandTable()) {
    if (!e.group) continue;
    ++shared;
    const int32_t leader = CommandFind(e.group);
    ASSERT_LT(leader, kCommandCount) << e.name << " names " << e.group;
    EXPECT_EQ(CommandTable()[leader].group, nullptr) << e.name << " names " << e.group;
  }
  EXPECT_GT(shared, 0);
}

TEST(CommandGroups, SettingOneNameSetsItsWholeGroup) {
  const int32_t upper = CommandFind("If"), lower = CommandFind("if");
  ASSERT_LT(upper, kCommandCount);
  ASSERT_LT(lower, kCommandCount);
  const CommandHandler before = CommandTable()[upper].handler;
  const CommandHandler probe = [](classScriptEngine&, int32_t, const ScriptArg*) -> std::optional<ScriptValue> {
    return std::nullopt;
  };
  ASSERT_TRUE(CommandTableSetHandler("if", probe));
  EXPECT_EQ(CommandTable()[upper].handler, probe);
  EXPECT_EQ(CommandTable()[lower].handler, probe);
  CommandTableSetHandler("If", before);  // the table is shared by the whole program
  EXPECT_EQ(CommandTable()[lower].handler, before);
}

}  // namespace
