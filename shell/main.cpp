// zuvorun: runs the game in the working folder.
#include <string>
#include <vector>

#include "script/compiler.h"
#include "shell/startup.h"

// The program compiles script text itself: naming the compiler here links
// it in ahead of the library's stand-in that refuses script text.
bool (*ScriptCompilerLinked)(const char*, size_t, ScriptImage&) = ScriptCompile;

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ZuvoMain(args);
}
