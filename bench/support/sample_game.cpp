/*
 * Prepares and plays the sample game for benchmarks through shell commands. SampleGameFolder
 * copies the demo's .zvs scripts and default.ini into a folder and runs the zuvo_demo_assets tool
 * there. SampleGamePlay then writes the input lines to input.txt in that folder and runs the bench
 * player with environment variables chosen by the video mode, sending its output to player.log.
 * Tools are found relative to the running executable, and the demo under ZUVO_SOURCE_DIR.
 */
#include "sample_game.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Reading /proc/self/exe ties this to Linux; the two parent_path steps drop the executable's file
// name and then its folder.
fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }
fs::path DemoFolder() { return fs::path(ZUVO_SOURCE_DIR) / "demo"; }

// Single-quotes a word for the shell, turning each embedded quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string SampleGameTour() {
  std::ifstream in(DemoFolder() / "tour.txt", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool SampleGameFolder(const fs::path& dir, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Failures to create, list or copy set ec instead of throwing; the asset tool below only runs
  // when ec is clear, because || short-circuits.
  for (const auto& entry : fs::directory_iterator(DemoFolder(), ec))
    if (entry.path().extension() == ".zvs" || entry.path().filename() == "default.ini")
      fs::copy_file(entry.path(), dir / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
  const std::string command = Quoted((BuildFolder() / "zuvo_demo_assets").string()) + " " + Quoted(dir.string());
  if (ec || std::system(command.c_str()) != 0) {
    *error = "cannot make the sample game in " + dir.string();
    return false;
  }
  return true;
}

bool SampleGamePlay(const fs::path& dir, const std::string& video, const std::string& input,
                    const std::vector<std::string>& args, std::string* error) {
  std::ofstream(dir / "input.txt", std::ios::binary | std::ios::trunc) << input;
  std::string command = "cd " + Quoted(dir.string()) + " && ";
  // Without DISPLAY, or with it empty, the run goes through xvfb-run under a 300-second timeout.
  // In the SDL mode the player reads the clicks itself; headless, the backend reads them.
  if (video == "sdl") {
    // A screen larger than the game, so that the window is not shrunk to fit.
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
      command += "timeout 300 xvfb-run -a -s '-screen 0 1920x1200x24' ";
    command += "env ZUVORUN_VIDEO=sdl SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy ZUVO_PLAYER_CLICKS=input.txt ";
  } else {
    command += "env ZUVORUN_VIDEO=headless ZUVORUN_INPUT=input.txt ";
  }
  command += "ZUVORUN_BOX_LOG=boxes.log " + Quoted((BuildFolder() / "bench" / "zuvo_bench_player").string());
  for (const std::string& a : args) command += " " + Quoted(a);
  command += " > player.log 2>&1";
  // A non-zero status from the timeout, xvfb-run or the player fails the play; the details stay in
  // player.log.
  if (std::system(command.c_str()) != 0) {
    *error = "the sample game did not play through (" + video + "); see " + (dir / "player.log").string();
    return false;
  }
  return true;
}
