// Where a test program finds the project's files, and whole files read
// from them: the source tree the tests were built from (docs, the sample
// game in demo/) and the build folder (zuvorun and the tools built beside
// it), and a game folder made of the sample game. Any thread may call
// these.
#pragma once
#include <filesystem>
#include <string>

// The checkout the tests were built from.
std::filesystem::path SourceFolder();
// The sample game's scripts and default.ini.
std::filesystem::path DemoFolder();
// The folder holding zuvorun; the test programs stand in its tests/.
std::filesystem::path BuildFolder();

// Makes `folder` a game folder of the sample game as scripts/demo makes it:
// the demo's scripts and default.ini, and the pictures and sounds that
// zuvo_demo_assets makes (the player's System.dat is the caller's). Answers
// why it could not; empty when it could.
std::string MakeDemoGameFolder(const std::filesystem::path& folder);

// The whole file, byte for byte; empty when it cannot be read (a log the
// run did not write).
std::string ReadWholeFile(const std::filesystem::path& path);
// A file of the source tree (a path below SourceFolder, or an absolute
// one), whole; empty and a failure of the running test when it cannot be
// read.
std::string ReadSourceFile(const std::filesystem::path& path);
