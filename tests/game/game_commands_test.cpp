// The one registration list: the program and every test scene call
// GameCommandsRegister, so a row added to the command table without its
// registration shows here, by name, rather than as "Command not available"
// in a player's error.log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_commands.h"
#include "script/command_table.h"

namespace {

TEST(GameCommands, TheOneListGivesEveryCommandOfTheTableItsHandler) {
  GameCommandsRegister();
  std::vector<std::string> placeholders;
  for (int32_t i = 0; i < kCommandCount; ++i)
    if (!CommandHasHandler(i)) placeholders.push_back(CommandTable()[i].name);
  EXPECT_EQ(placeholders, std::vector<std::string>{})
      << "set each handler with CommandTableSetHandler in the ...CommandsRegister() of its game/ unit, "
         "and call a new unit's register function from GameCommandsRegister (game/game_commands.cpp)";
}

}  // namespace
