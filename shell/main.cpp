// zuvorun: runs the game in the working folder.
#include <string>
#include <vector>

#include "shell/startup.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ZuvoMain(args);
}
