// The program as a player runs it: zuvorun started in a game folder with
// the headless contract, checked by the files it leaves and its boxes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/already.h"
#include "base/app_state.h"
#include "base/byte_io.h"
#include "base/system_data.h"
#include "base/zvc_builder.h"
#include "platform/clock.h"
#include "graphics/surface.h"
#include "platform/files.h"
#include "platform/frame_png.h"
#include "platform/instance_lock.h"
#include "platform/sjis.h"
#include "program_end.h"
#include "scratch_dir.h"
#include "shell/startup.h"
#include "shell/startup_texts.h"

namespace {

namespace fs = std::filesystem;

// Runs zuvorun in the scratch folder, after the shell commands `before`;
// answers its exit status (-1 when it did not end by itself).
int RunProgramStatus(const ScratchDir& dir, const std::string& args = "", const std::string& env = "",
                     const std::string& before = "true") {
  fs::path exe = ZuvorunPath();
  EXPECT_TRUE(fs::exists(exe)) << exe << " is built with the tests";
  std::string command = "cd '" + dir.path().string() + "' && " + before + " && env ZUVORUN_VIDEO=headless ZUVORUN_BOX_LOG='" +
                        (dir.path() / "boxes.log").string() + "' ZUVORUN_FRAMES='" + (dir.path() / "frames").string() +
                        "' " + env + " timeout 60 '" + exe.string() + "' " + args + " >'" +
                        (dir.path() / "out.log").string() + "' 2>&1";
  fs::create_directories(dir.path() / "frames");
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs zuvorun in the scratch folder; answers whether it ended with 0.
bool RunProgram(const ScratchDir& dir, const std::string& args = "", const std::string& env = "",
                const std::string& before = "true") {
  return RunProgramStatus(dir, args, env, before) == 0;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

struct SavedState {
  std::unique_ptr<AppState> state = std::make_unique<AppState>();
  SystemFontSlots fonts;
  bool parsed = false;
};

SavedState ReadSystemDat(const ScratchDir& dir) {
  SavedState s;
  std::string bytes = dir.Read("System.dat");
  s.state->SetDefaults(nullptr);
  s.parsed = SystemDataParse(Bytes(bytes), *s.state, s.fonts);
  return s;
}

}  // namespace

// A script run end to end: the GlobalFlag values it sets come back in the
// System.dat written at exit, which is exactly what the shell's serializer
// makes of them; Already.dat keeps the entries it had and gains the
// scripts' marks; save slot 0 and the temporary save are gone.
TEST(Program, RunsTheGameAndWritesItsDataAtExit) {
  ScratchDir dir;
  dir.Write("start.zvs",
            "GlobalFlag[1] = 7\n"
            "GlobalFlag[2] = GlobalFlag[1] * 6\n"
            "ScriptCall(\"second.zvs\")\n"
            "GlobalFlag[4] = GlobalFlag[3] + 1\n");
  dir.Write("second.zvs", "GlobalFlag[3] = -5\n");
  classAlreadyStore before;
  uint8_t* marks = nullptr;
  AlreadyStoreGetBuffer(before, "old.zvs", 3, &marks);
  marks[0] = 1;
  marks[2] = 1;
  dir.Write("Already.dat", AlreadyStoreSerialize(before));
  dir.Write("savedata.000", "slot zero");
  dir.Write("savedata.---", "temporary");
  dir.Write("savedata.001", "slot one");

  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");

  SavedState saved = ReadSystemDat(dir);
  ASSERT_TRUE(saved.parsed);
  EXPECT_EQ(saved.state->GlobalFlag[1], 7);
  EXPECT_EQ(saved.state->GlobalFlag[2], 42);
  EXPECT_EQ(saved.state->GlobalFlag[3], -5);
  EXPECT_EQ(saved.state->GlobalFlag[4], -4);
  saved.state->play_time_start = TickMs();
  EXPECT_EQ(SystemDataSerialize(*saved.state, saved.fonts), Bytes(dir.Read("System.dat")));

  classAlreadyStore after;
  ASSERT_TRUE(AlreadyStoreParse(after, Bytes(dir.Read("Already.dat"))));
  EXPECT_EQ(AlreadyStoreSerialize(after), Bytes(dir.Read("Already.dat")));
  std::vector<std::string> names;
  for (const AlreadyEntry& e : after.entries) names.push_back(e.name);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "old.zvs");
  EXPECT_EQ(after.entries.front().data, (std::vector<uint8_t>{1, 0, 1}));

  EXPECT_FALSE(dir.Exists("savedata.000"));
  EXPECT_FALSE(dir.Exists("savedata.---"));
  EXPECT_TRUE(dir.Exists("savedata.001"));
  EXPECT_EQ(dir.Read("boxes.log"), "");
  EXPECT_TRUE(fs::exists(dir.path() / "frames" / "frame_00001.png"));
}

// A second copy in the same folder shows the box and ends at once, writing
// nothing.
TEST(Program, SecondInstanceIsRefusedWithTheBox) {
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 1\n");
  InstanceLock first;
  ASSERT_TRUE(first.Acquire(InstanceLockName(WorkingFolder()), nullptr));
  ASSERT_EQ(RunProgramStatus(dir), 1) << dir.Read("out.log");  // the game did not start
  EXPECT_EQ(dir.Read("boxes.log"),
            SjisToUtf8(kAlreadyRunningCaption) + "\t" + SjisToUtf8(kAlreadyRunningText) + "\tOK\tOK\n");
  EXPECT_FALSE(dir.Exists("System.dat"));

  // Once the first copy has gone, the game starts.
  first.Release();
  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
  EXPECT_EQ(ReadSystemDat(dir).state->GlobalFlag[1], 1);
}

// "-windowconfig" (any letter case) keeps the settings, writes System.dat
// and ends without running the game.
TEST(Program, WindowConfigWritesSystemDatAndEnds) {
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 99\n");
  {
    AppState state;
    state.SetDefaults(nullptr);
    state.GlobalFlag[8] = 123;
    state.chosen_screen_width = 800;
    state.chosen_screen_height = 600;
    SystemFontSlots fonts;
    dir.Write("System.dat", SystemDataSerialize(state, fonts));
  }
  ASSERT_TRUE(RunProgram(dir, "-WindowConfig")) << dir.Read("out.log");
  SavedState saved = ReadSystemDat(dir);
  ASSERT_TRUE(saved.parsed);
  EXPECT_EQ(saved.state->GlobalFlag[8], 123);
  EXPECT_EQ(saved.state->GlobalFlag[1], 0);
  EXPECT_EQ(saved.state->chosen_screen_width, 800);
  EXPECT_EQ(saved.state->chosen_screen_height, 600);
}

// Restart with a script name starts that script once; the run after starts
// "start.zvs" again; the game ends when a run ends without a restart.
TEST(Program, ReturnsToTheTitleAndRunsAgain) {
  ScratchDir dir;
  dir.Write("start.zvs",
            "GlobalFlag[10] = GlobalFlag[10] + 1\n"
            "if (GlobalFlag[10] = 1) { Restart(1, \"second.zvs\") }\n"
            "if (GlobalFlag[10] = 2) { Restart(1) }\n");
  dir.Write("second.zvs", "GlobalFlag[11] = GlobalFlag[11] + 1\nRestart(1)\n");
  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
  SavedState saved = ReadSystemDat(dir);
  EXPECT_EQ(saved.state->GlobalFlag[10], 3);
  EXPECT_EQ(saved.state->GlobalFlag[11], 1);
  EXPECT_EQ(dir.Read("boxes.log"), "");
}

// A font set by the script is written to System.dat at exit, taken into the
// font slots at the next start and written again from them.
TEST(Program, FontSlotsAreKeptFromOneStartToTheNext) {
  ScratchDir dir;
  dir.Write("start.zvs", "DefaultFontSet(2, \"Face\", 30, 700, 15, 31)\n");
  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
  dir.Write("start.zvs", "GlobalFlag[1] = 1\n");
  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
  SavedState saved = ReadSystemDat(dir);
  ASSERT_TRUE(saved.parsed);
  EXPECT_EQ(saved.state->GlobalFlag[1], 1);
  const SystemFontRecord& slot = saved.fonts[2];
  EXPECT_EQ(slot.logfont.face_name, "Face");
  EXPECT_EQ(slot.logfont.height, 30);
  EXPECT_EQ(slot.logfont.weight, 700);
  EXPECT_EQ(slot.logfont.char_set, 128);
  EXPECT_EQ(slot.cell_width, 15);
  EXPECT_EQ(slot.cell_height, 31);
  // The slots the script left alone keep the default font.
  EXPECT_EQ(saved.fonts[0].logfont.height, 24);
  EXPECT_EQ(saved.fonts[0].cell_width, 24);
  EXPECT_EQ(dir.Read("boxes.log"), "");
}

// A game left in full screen starts in full screen, goes back to the window
// before it ends, and records full screen again for the next start.
TEST(Program, FullScreenIsKeptFromOneStartToTheNext) {
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 1\n");
  {
    AppState state;
    state.SetDefaults(nullptr);
    state.full_screen = true;
    SystemFontSlots fonts;
    dir.Write("System.dat", SystemDataSerialize(state, fonts));
  }
  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
  SavedState saved = ReadSystemDat(dir);
  ASSERT_TRUE(saved.parsed);
  EXPECT_EQ(saved.state->GlobalFlag[1], 1);
  EXPECT_TRUE(saved.state->full_screen);
}

// System.dat cannot be written (its folder is missing): the program ends
// after the box, unless FileWriteFalseContinue lets it go on silently.
TEST(Program, UnwritableSystemDatEndsTheProgram) {
  const std::string question = SjisToUtf8("\x8A\x6D\x94\x46") + "\tmissing\\" +
                               SjisToUtf8("\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81\x42\x83\x74\x83"
                                          "\x48\x83\x8B\x83\x5F\x82\xF0\x8D\xEC\x90\xAC\x82\xB5\x82\xDC\x82\xB7\x82\xA9"
                                          "\x81\x48") +
                               "\tOK/Cancel\tCancel\n";
  {
    ScratchDir dir;
    dir.Write("default.ini", "SaveDataDirectory=missing\n");
    dir.Write("start.zvs", "GlobalFlag[1] = 1\n");
    ASSERT_EQ(RunProgramStatus(dir, "", "ZUVORUN_BOX_ANSWERS=Cancel"), 1) << dir.Read("out.log");
    std::string boxes = dir.Read("boxes.log");
    EXPECT_EQ(boxes.rfind(question, 0), 0u) << boxes;
    std::string text = SjisToUtf8(kSystemFileWriteText);
    text.replace(text.find('\n'), 1, "\\n");  // the log writes a line break as \n
    const std::string last = "SystemFile Write Error\t" + text + "\tOK\tOK\n";
    ASSERT_GE(boxes.size(), last.size());
    EXPECT_EQ(boxes.substr(boxes.size() - last.size()), last);
    EXPECT_FALSE(fs::exists(dir.path() / "frames" / "frame_00001.png"));  // the game never showed
  }
  {
    ScratchDir dir;
    dir.Write("default.ini", "SaveDataDirectory=missing\nFileWriteFalseContinue=1\n");
    dir.Write("start.zvs", "GlobalFlag[1] = 1\n");
    ASSERT_TRUE(RunProgram(dir, "", "ZUVORUN_BOX_ANSWERS=Cancel")) << dir.Read("out.log");
    EXPECT_EQ(dir.Read("boxes.log"), question);
    EXPECT_TRUE(fs::exists(dir.path() / "frames" / "frame_00001.png"));  // the game ran
  }
}

// Every box also reaches standard error as one line, so that an author who
// sees no box on the screen still reads what went wrong.
TEST(Program, EveryBoxIsAlsoALineOnStandardError) {
  ScratchDir dir;
  dir.Write("start.zvs", "ScriptJump(nowhere)\nGlobalFlag[1] = 1\n");
  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
  const std::string boxes = dir.Read("boxes.log");
  ASSERT_FALSE(boxes.empty());
  const std::string out = dir.Read("out.log");
  size_t lines = 0;
  for (size_t at = 0; (at = boxes.find('\n', at)) != std::string::npos; ++at) ++lines;
  size_t stderr_lines = 0;
  for (size_t at = 0; (at = out.find("zuvorun: message box [", at)) != std::string::npos; ++at) ++stderr_lines;
  EXPECT_EQ(stderr_lines, lines) << out;
  // The first box of the log, caption and text, stands on its own line.
  const std::string first = boxes.substr(0, boxes.find('\n'));
  const std::string caption = first.substr(0, first.find('\t'));
  const std::string rest = first.substr(caption.size() + 1);
  const std::string text = rest.substr(0, rest.find('\t'));
  EXPECT_NE(out.find("zuvorun: message box [" + caption + "] " + text + " ("), std::string::npos) << out;
}

// Faults that show no box leave a line in error.log, in the game folder,
// naming the script and its line as an editor counts them; the same line
// goes to standard error.
TEST(Program, SilentFaultsLeaveTheirLineInErrorLog) {
  // A ZVG picture without a sprite table: a 1 x 1 BMP in a container.
  auto le32 = [](std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
  };
  std::string bmp(58, '\0');
  bmp.replace(0, 2, "BM");
  le32(bmp, 2, 58);
  le32(bmp, 10, 54);  // the pixels
  le32(bmp, 14, 40);  // the header's size
  le32(bmp, 18, 1);
  le32(bmp, 22, 1);
  bmp[26] = 1;   // planes
  bmp[28] = 24;  // bits per pixel
  std::string plain_zvg(64, '\0');
  plain_zvg.replace(0, 3, "ZVG");
  le32(plain_zvg, 8, 64);            // the header's size
  le32(plain_zvg, 0x28, 64);         // the colour image: offset and size
  le32(plain_zvg, 0x2C, uint32_t(bmp.size()));
  plain_zvg += bmp;
  const struct {
    const char* ini;
    const char* script;
    const char* line;
  } cases[] = {
      {"", "Flag[1] = 1\nSoundPlay(1, \"voice\\none.ogg\")\n", "Sound Access Error[voice\\none.ogg] at start.zvs:2"},
      {"", "Flag[1] = 1\n\n  SoundLoad(2, \"se.wav\")\n", "Sound Access Error[se.wav] at start.zvs:3"},
      {"", "MouseSelect(100)\n{\n  MouseCase(10, 20)\n  {\n    Flag[1] = 1\n  }\n}\n",
       "Select Case Error: MouseCase needs at least 4 arguments and has 2 at start.zvs:3\n"
       "Select Error: no case of this selection can be chosen at start.zvs:1"},
      {"", "GraphicLoadHide(20, \"parts.zvg\")\nSpriteCreate(10, 1, 0, 0, 20, 0)\n",
       "Sprite Pattern Error[parts.zvg] pattern 0: the picture has no sprite table (sprites need a ZVG picture) at "
       "start.zvs:2"},
      {"", "Flag[1] = 1\nGraphicMove(0, 10)\nFlag[1] = StringLength()\n",
       "Command Parameter Error: GraphicMove needs at least 3 arguments and has 2 at start.zvs:2\n"
       "Command Parameter Error: StringLength needs at least 1 argument and has 0 at start.zvs:3"},
      {"WindowSize=800\nwindowsize=800,600\nSkipScrollSpeed=fast\n", "",
       "default.ini:1: needs 2 values; the line is not used [WindowSize=800]\n"
       "default.ini:2: unknown key (keys are matched with their letter case) [windowsize=800,600]\n"
       "default.ini:3: 'fast' is not a number [SkipScrollSpeed=fast]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ScratchDir dir;
    dir.Write("system.zvg", plain_zvg);
    dir.Write("parts.zvg", plain_zvg);
    dir.Write("default.ini", c.ini);
    dir.Write("start.zvs", c.script);
    ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
    const std::string want = std::string(c.line) + "\n";
    EXPECT_EQ(dir.Read("error.log"), want);
    const std::string out = dir.Read("out.log");
    for (size_t from = 0, to; (to = want.find('\n', from)) != std::string::npos; from = to + 1)
      EXPECT_NE(out.find("zuvorun: error.log: " + want.substr(from, to - from) + "\n"), std::string::npos) << out;
    EXPECT_EQ(dir.Read("boxes.log"), "");
  }
}

namespace {

// Little- and big-endian fields of the hand-made media files below.
void PutLe(std::string& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += i < 8 ? char((v >> (8 * i)) & 0xFF) : '\0';
}
void PutBe(std::string& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b += char((v >> (8 * i)) & 0xFF);
}

// One Ogg page holding one whole packet, with its checksum.
std::string OggPage(uint8_t type, uint32_t sequence, const std::string& packet) {
  std::string page = "OggS";
  page += '\0';
  page += char(type);
  PutLe(page, 0, 8);           // granule position
  PutLe(page, 0x5A56, 4);      // stream serial number
  PutLe(page, sequence, 4);
  PutLe(page, 0, 4);           // checksum, set below
  page += char(1);             // one segment (the packet is shorter than 255 bytes)
  page += char(packet.size());
  page += packet;
  uint32_t crc = 0;
  for (unsigned char c : page) {
    crc ^= uint32_t(c) << 24;
    for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  for (int i = 0; i < 4; ++i) page[22 + size_t(i)] = char((crc >> (8 * i)) & 0xFF);
  return page;
}

// An Ogg Vorbis file whose comment header says its vendor text runs on for
// 19 MB, far past the file.
std::string OggWithRunawayComment() {
  std::string ident = "\x01vorbis";
  PutLe(ident, 0, 4);      // version
  ident += char(1);        // channels
  PutLe(ident, 22050, 4);  // rate
  PutLe(ident, 0, 12);     // bitrates
  ident += char(0xB8);     // block sizes 256 and 2048
  ident += char(1);        // framing
  std::string comment = "\x03vorbis";
  PutLe(comment, 19u << 20, 4);
  comment += "zuvo";
  return OggPage(0x02, 0, ident) + OggPage(0x00, 1, comment);
}

// A PCM WAVE file whose data chunk says it is a million bytes long; 100
// follow.
std::string WaveRunningPastItsEnd() {
  std::string w = "RIFF";
  PutLe(w, 36 + 8 + 100, 4);
  w += "WAVEfmt ";
  PutLe(w, 16, 4);
  PutLe(w, 1, 2);          // PCM
  PutLe(w, 1, 2);          // mono
  PutLe(w, 22050, 4);
  PutLe(w, 44100, 4);
  PutLe(w, 2, 2);
  PutLe(w, 16, 2);
  w += "data";
  PutLe(w, 1000000, 4);
  return w + std::string(100, '\0');
}

// A MIDI file whose only track says it is a million bytes long.
std::string MidiTrackRunningPastItsEnd() {
  std::string m = "MThd";
  PutBe(m, 6);
  m += std::string("\0\0\0\1\0\x60", 6);  // format 0, one track, 96 ticks a beat
  m += "MTrk";
  PutBe(m, 1000000);
  return m + std::string("\0\xFF\x2F\0", 4);  // the end of the track
}

// An animated cursor whose header declares 50 million frames, and holds none.
std::string AnimatedCursorOfFiftyMillionFrames() {
  std::string a = "RIFF";
  PutLe(a, 4 + 8 + 36, 4);
  a += "ACONanih";
  PutLe(a, 36, 4);
  PutLe(a, 36, 4);        // the header's size
  PutLe(a, 50000000, 4);  // frames
  PutLe(a, 50000000, 4);  // steps
  PutLe(a, 0, 16);
  PutLe(a, 10, 4);        // display rate
  PutLe(a, 1, 4);         // the frames are cursor files
  return a;
}

}  // namespace

// Media that cannot be played or shown do not end silently: each leaves
// one line in error.log naming the file and the script's line, as a file
// that is not there does, and the game goes on.
TEST(Program, BrokenMediaLeaveTheirLineInErrorLog) {
  const struct {
    const char* file;
    std::string bytes;
    const char* script;
    const char* line;
  } cases[] = {
      {"long.ogg", OggWithRunawayComment(), "SoundLoad(1, \"long.ogg\")\nFlag[1] = 1\nSoundPlay(1)\nSoundPlay(1)\n",
       "Sound Format Error[long.ogg] at start.zvs:3"},
      {"cut.wav", WaveRunningPastItsEnd(), "Flag[1] = 1\nSoundPlay(2, \"cut.wav\")\n",
       "Sound Format Error[cut.wav] at start.zvs:2"},
      {"song.mid", MidiTrackRunningPastItsEnd(), "Flag[1] = 1\n\nMIDIPlay(\"song.mid\")\n",
       "MIDI Format Error[song.mid] at start.zvs:3"},
      {"big.ani", AnimatedCursorOfFiftyMillionFrames(), "CursorLoad(0, \"big.ani\")\n",
       "Cursor Format Error[big.ani] at start.zvs:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDir dir;
    dir.Write(c.file, c.bytes);
    dir.Write("start.zvs", std::string(c.script) + "GlobalFlag[1] = 7\n");
    ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
    // One line names the file (the game has no system picture either,
    // which has its own line).
    const std::string log = dir.Read("error.log"), named = std::string("[") + c.file + "]";
    EXPECT_NE(log.find(std::string(c.line) + "\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(named), log.rfind(named)) << log;
    EXPECT_NE(dir.Read("out.log").find(std::string("zuvorun: error.log: ") + c.line + "\n"), std::string::npos)
        << dir.Read("out.log");
    EXPECT_EQ(ReadSystemDat(dir).state->GlobalFlag[1], 7);  // the game went on
  }
}

// The exit status says whether the game ran: 2 when its first script
// cannot run (missing, refused by the compiler, saved as UTF-8), with a line
// on standard error; 0 when it ran, also when a later run's script is
// missing or the script has faults the compiler lets run; 3 when the player
// ends the program from a file box. (1, a program that cannot start, is
// asserted by the tests of those starts.)
TEST(Program, TheExitStatusSaysWhetherTheGameRan) {
  const struct {
    const char* script;  // start.zvs (null: none)
    const char* env;
    int status;
    const char* line;  // a line of standard error (empty: none asked for)
  } cases[] = {
      {nullptr, "", 2, "zuvorun: the script start.zvs cannot be run\n"},
      {"Flag[1] = 1\nStrOut(\"abc)\n", "", 2, "zuvorun: the script start.zvs cannot be run\n"},
      {"StrOut(\"\xE3\x81\x82\xE3\x81\x84\")\n", "", 2, "Script Encoding Error"},  // UTF-8 text
      {"GlobalFlag[1] = 1\n", "", 0, ""},
      {"Flag[1] = 1\nFoo(1)\n", "", 0, "Command not found"},  // a fault the script runs with
      {"Restart(1, \"missing.zvs\")\n", "", 0, "zuvorun: the script missing.zvs cannot be run\n"},
      {nullptr, "ZUVORUN_BOX_ANSWERS=Abort", 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.script ? c.script : "(no start.zvs)") + " " + c.env);
    ScratchDir dir;
    if (c.script) dir.Write("start.zvs", c.script);
    EXPECT_EQ(RunProgramStatus(dir, "", c.env), c.status) << dir.Read("out.log");
    EXPECT_NE(dir.Read("out.log").find(c.line), std::string::npos) << dir.Read("out.log");
  }
}

// Faults that show a box leave a line in error.log too, naming the script
// and the line (counted from 1) where the fault is: the compiler's, those of
// a jump or a call, and a missing picture, which shows no box. Each box
// keeps its own text.
TEST(Program, ErrorsNameTheScriptAndLineInErrorLog) {
  const struct {
    const char* script;
    const char* next;  // next.zvs, when the case has one
    const char* lines;
    const char* box;  // the start of a box line of boxes.log: caption TAB text (empty: no box)
  } cases[] = {
      {"Flag[1] = 1\n\nFoo(1)\n", "", "Command not found[Foo] at start.zvs:3",
       "Zuvo Compiler Error\tCommand not found ("},
      {"Flag[1] = 1\n// the ending\nScriptJump(nowhere)\n", "",
       "LABEL not found[nowhere] at start.zvs:3\nLabel Error: ScriptJump Label Not Found: JumpLabel[nowhere] at "
       "start.zvs:3",
       "Label Error\tScriptJump Label Not Found\\n\\nCommand[ScriptJump]\\nScripte[start.zvs]\\n\\n"
       "JumpLabel[nowhere]\t"},
      {"Flag[1] = 1\nScriptJump(\"next.zvs\", ending)\n", "Flag[2] = 1\n",
       "Label Error: ScriptJump Label Not Found: JumpFile[next.zvs] JumpLabel[ending] at start.zvs:2",
       "Label Error\tScriptJump Label Not Found\\n\\nCommand[ScriptJump]\\nScripte[start.zvs]\\n\\nJumpFile[next.zvs]"
       "\\nJumpLabel[ending]\t"},
      {"\n\n\nScriptCall(\"next.zvs\", ending)\n", "Flag[2] = 1\n",
       "Label Error: ScriptCall Label Not Found: CallFile[next.zvs] CallLabel[ending] at start.zvs:4",
       "Label Error\tScriptCall Label Not Found\\n\\nCommand[ScriptCall]\\nScripte[start.zvs]\\n\\nCallFile[next.zvs]"
       "\\nCallLabel[ending]\t"},
      // The fault of a called script names that script.
      {"ScriptCall(\"next.zvs\")\n", "Flag[2] = 1\n\nKeyWait\n", "Command Parameter not found[KeyWait] at next.zvs:3",
       "Zuvo Compiler Error\tCommand Parameter not found ("},
      {"Flag[1] = 1\n  GraphicLoad(20, \"bg\\none.png\")\n", "", "Graphic Access Error[bg\\none.png] at start.zvs:2",
       ""},
      // A fault that refuses the script: its box counts lines from 0, the log from 1.
      {"Flag[1] = 1\nStrOut(\"abc)\n", "", "Quotation Symmetry Error at start.zvs:2",
       "Zuvo Compiler Error\tQuotation Symmetry Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ScratchDir dir;
    dir.Write("start.zvs", c.script);
    if (*c.next) dir.Write("next.zvs", c.next);
    RunProgramStatus(dir);
    // The system picture is missing too, before any script runs.
    const std::string want = std::string("Graphic Access Error[system.zvg]\n") + c.lines + "\n";
    EXPECT_EQ(dir.Read("error.log"), want);
    const std::string out = dir.Read("out.log");
    for (size_t from = 0, to; (to = want.find('\n', from)) != std::string::npos; from = to + 1)
      EXPECT_NE(out.find("zuvorun: error.log: " + want.substr(from, to - from) + "\n"), std::string::npos) << out;
    const std::string boxes = dir.Read("boxes.log");
    if (*c.box)
      EXPECT_NE(boxes.find(c.box), std::string::npos) << boxes;
    else
      EXPECT_EQ(boxes, "");
  }
}

// Asking for the usage or the version prints it and ends at once: no game
// runs, nothing is written into the folder, no box is shown.
TEST(Program, HelpAndVersionPrintAndWriteNothing) {
  const struct {
    const char* args;
    const char* printed;
  } cases[] = {
      {"--help", "usage: zuvorun [-windowconfig]\n"},
      {"-h", "usage: zuvorun [-windowconfig]\n"},
      {"--HELP", "ZUVORUN_INPUT "},
      {"--help", "How to make a game: docs/guide.md"},  // the way to the author's guide
      {"--version", "zuvorun 0."},
      {"-windowconfig --version", "zuvorun 0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ScratchDir dir;
    dir.Write("start.zvs", "GlobalFlag[1] = 1\n");
    ASSERT_TRUE(RunProgram(dir, c.args)) << dir.Read("out.log");
    EXPECT_NE(dir.Read("out.log").find(c.printed), std::string::npos) << dir.Read("out.log");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"frames", "out.log", "start.zvs"}));
    EXPECT_TRUE(fs::is_empty(dir.path() / "frames"));
  }
}

// The start-up test write fails because the disk is full (here: the file
// size limit of the shell): the last box names System.dat and the system's
// reason, not a missing folder or missing rights.
TEST(Program, TestWriteOnAFullDiskNamesTheCause) {
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 1\n");
  ASSERT_EQ(RunProgramStatus(dir, "", "ZUVORUN_BOX_ANSWERS=Cancel sh -c 'ulimit -f 64 && exec \"$0\" \"$@\"'"), 1)
      << dir.Read("out.log");
  const std::string boxes = dir.Read("boxes.log");
  EXPECT_NE(boxes.find("File Access Error\tfilename:System.dat\\nerrorcode:df\\n"), std::string::npos) << boxes;
  const std::string last =
      "SystemFile Write Error\tfilename:System.dat\\nerrorcode:df\\n\\nerrorcomment:The file size exceeds the "
      "limit allowed and cannot be saved.";
  EXPECT_NE(boxes.find(last), std::string::npos) << boxes;
  EXPECT_FALSE(fs::exists(dir.path() / "System.dat"));
}

// SIGTERM, SIGINT and SIGHUP end the program as closing the window with OK
// does: no question, the game's data written, the temporary saves removed.
TEST(Program, TerminationSignalsEndTheProgramInOrder) {
  for (const char* signal_name : {"TERM", "INT", "HUP"}) {
    SCOPED_TRACE(signal_name);
    ScratchDir dir;
    dir.Write("start.zvs", "GlobalFlag[1] = 7\nKeyWait()\nGlobalFlag[2] = 1\n");
    dir.Write("input.txt", "wait 20000\n");  // the game waits for input when the signal comes
    dir.Write("savedata.---", "temporary");
    const EndedRun run = RunUntilEnded(dir, {"", InputLinePlayed(1, "a wait")}, std::string("kill -") + signal_name +
                                       " $pid", WindowKind::kHeadless, "ZUVORUN_INPUT_TRACE=1");
    ASSERT_TRUE(run.ready) << dir.Read("out.log");
    EXPECT_EQ(run.status, 0) << dir.Read("out.log");
    EXPECT_EQ(dir.Read("boxes.log"), "");  // no exit question
    SavedState saved = ReadSystemDat(dir);
    ASSERT_TRUE(saved.parsed);
    EXPECT_EQ(saved.state->GlobalFlag[1], 7);
    EXPECT_EQ(saved.state->GlobalFlag[2], 0);
    EXPECT_TRUE(dir.Exists("Already.dat"));
    EXPECT_FALSE(dir.Exists("savedata.---"));
  }
}

// ---- Ended from outside while it waits --------------------------------------

namespace {

// How long the program may take to end after the first request. A wait
// that held the request would show as the input file's 20-second pause, or
// as the guard's minute; the program's own waits look for a request every
// kTerminationPollMs, which ends it well within a second on an idle
// machine. The bound stays clear of a loaded machine or a sanitizer build,
// which slow the shut-down itself; how long the end takes is measured in
// bench/program_end.cpp, beside the ordinary end.
constexpr int64_t kEndsWithinMs = 10000;
// How long it may take after losing its display: the game thread gets the
// exit's usual time to stop; what matters is that nothing hangs.
constexpr int64_t kEndsAfterLossMs = 10000;

// The first request that can be served: the script's GlobalFlag[1] and
// the read marks come back from the files written at the exit.
void ExpectDataWritten(const ScratchDir& dir) {
  SavedState saved = ReadSystemDat(dir);
  ASSERT_TRUE(saved.parsed) << dir.Read("out.log");
  EXPECT_EQ(saved.state->GlobalFlag[1], 7);
  EXPECT_TRUE(dir.Exists("Already.dat"));
}

// Two requests, the second while the first is served (signals sent at
// once would merge into one); the program's end is awaited meanwhile.
constexpr char kTwoRequests[] = "kill -TERM $pid; { sleep 0.2; kill -TERM $pid; } 2>/dev/null &";
// Two requests of different kinds at once: both come before the exit has
// written anything (two of one kind could merge into one).
constexpr char kRequestsBeforeTheWrites[] = "kill -TERM $pid; kill -INT $pid";

}  // namespace

// One SIGTERM is enough wherever the program waits for the player: a
// pop-up menu or a box open, or a pause of the input file held by the menu.
// The menu closes unchosen, the box as closing it would, and the program
// ends with the player's data written, without waiting the pause out or
// for another request. A second request right after the first still
// leaves the data written; one that comes before the data is written ends
// the program as soon as it is.
TEST(Program, OneTerminationRequestEndsTheProgramFromEveryWait) {
  // The input file's trace tells that the pause has begun: the menu holds
  // its second line, or a wait its first.
  const ReadyWhen menu_pause{"", InputLinePlayed(2, "the pop-up menu")};
  const ReadyWhen wait_pause{"", InputLinePlayed(1, "a wait")};
  const struct Case {
    const char* name;
    const char* script;
    const char* input;
    ReadyWhen ready;
    const char* act;
    WindowKind window;
    bool hurried;  // the second request comes before the data is written
  } cases[] = {
      {"a pause while the menu is open (headless)", "GlobalFlag[1] = 7\nKeyWait()\n",
       "rclick 100 100\nwait 20000\nmenu 1\n", menu_pause, kOneRequest, WindowKind::kHeadless, false},
      {"a wait line (headless)", "GlobalFlag[1] = 7\nKeyWait()\n", "wait 20000\n", wait_pause, kOneRequest,
       WindowKind::kHeadless, false},
      {"two requests at once (headless)", "GlobalFlag[1] = 7\nKeyWait()\n", "rclick 100 100\nwait 20000\n",
       menu_pause, kTwoRequests, WindowKind::kHeadless, false},
      {"a second request before the writes (headless)", "GlobalFlag[1] = 7\nKeyWait()\n",
       "rclick 100 100\nwait 20000\n", menu_pause, kRequestsBeforeTheWrites, WindowKind::kHeadless, true},
      // The save just before the menu tells that the script has come to it.
      {"the pop-up menu", "GlobalFlag[1] = 7\nSaveDataSave(1, \"menu\")\nSavePopMenu()\nKeyWait()\n", "",
       {"test -e savedata.001", ""}, kOneRequest, WindowKind::kSdlOnXvfb, false},
      {"a box asked from the game", "GlobalFlag[1] = 7\nScriptCall(\"wrong.zvs\")\n", "",
       {kBoxWindowOpen, ""}, kOneRequest, WindowKind::kSdlOnXvfb, false},
      {"a box of the window", "GlobalFlag[1] = 7\nGlobalFlag[2] = Confirmation(\"go?\")\n", "",
       {kBoxWindowOpen, ""}, kOneRequest, WindowKind::kSdlOnXvfb, false},
      {"two requests at a box", "GlobalFlag[1] = 7\nScriptCall(\"wrong.zvs\")\n", "", {kBoxWindowOpen, ""},
       kTwoRequests, WindowKind::kSdlOnXvfb, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.window == WindowKind::kSdlOnXvfb && !CanRunXvfb()) GTEST_SKIP() << "Xvfb is not installed";
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds a signal until the thread it reached calls into
    // the sanitizer; a worker of the GL driver may never do so. Two
    // requests sent together may reach the program as one.
    if (c.window == WindowKind::kSdlOnXvfb || c.hurried) continue;
#endif
    ScratchDir dir;
    dir.Write("start.zvs", c.script);
    dir.Write("wrong.zvs", "ScriptJump(nowhere)\n");  // its boxes come up while the game runs
    dir.Write("input.txt", c.input);
    const EndedRun run = RunUntilEnded(dir, c.ready, c.act, c.window, "ZUVORUN_INPUT_TRACE=1");
    ASSERT_TRUE(run.ready) << dir.Read("out.log");
    // A second request may end the program at once, after the writes; one
    // that came before them ends it with its own status.
    if (c.hurried)
      EXPECT_TRUE(run.status == 128 + SIGINT || run.status == 128 + SIGTERM) << run.status;
    else
      EXPECT_TRUE(run.status == 0 || run.status == 128 + SIGTERM) << run.status << "\n" << dir.Read("out.log");
    EXPECT_GE(run.end_ms, 0);
    EXPECT_LT(run.end_ms, kEndsWithinMs) << dir.Read("out.log");
    ExpectDataWritten(dir);
    EXPECT_FALSE(dir.Exists("savedata.---"));
  }
}

// A FIFO in place of one of the player's files holds nothing that can be
// read: the game says so in a box and runs on, never waiting for a writer
// that may not come. A FIFO nobody reads is not waited on either when the
// exit writes the file.
TEST(Program, AFifoInPlaceOfAPlayersFileGetsABoxAndNoHang) {
  const std::string not_a_file =
      "errorcomment:The file is a pipe, a device or a socket, not a file that can be read.";
  const struct Case {
    const char* fifo;
    std::vector<std::string> boxes;  // what each box's line holds, in order
    const char* written;             // a file the exit still writes
  } cases[] = {
      {"System.dat", {"File Access Error\tfilename:System.dat\\nerrorcode:de\\n\\n" + not_a_file}, "Already.dat"},
      {"Already.dat",
       {"File Access Error\tfilename:Already.dat\\nerrorcode:de\\n\\n" + not_a_file,
        "File Access Error\tfilename:Already.dat\\nerrorcode:e9\\n\\nerrorcomment:No process is on the other end "
        "of the pipe."},
       "System.dat"},
      {"savedata.005", {}, "System.dat"},  // SaveDataCheck: no save there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    ScratchDir dir;
    dir.Write("start.zvs", "GlobalFlag[1] = SaveDataCheck(5) + 10\nKeyWait()\n");
    ASSERT_EQ(::mkfifo((dir.path() / c.fifo).c_str(), 0600), 0);
    ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
    EXPECT_TRUE(fs::is_fifo(dir.path() / c.fifo));
    EXPECT_TRUE(dir.Exists(c.written));
    const std::string boxes = dir.Read("boxes.log");
    size_t at = 0, lines = 0;
    for (const std::string& box : c.boxes) {
      at = boxes.find(box, at);
      EXPECT_NE(at, std::string::npos) << box << "\n" << boxes;
    }
    for (char ch : boxes) lines += ch == '\n';
    EXPECT_EQ(lines, c.boxes.size()) << boxes;
    if (std::string(c.fifo) != "System.dat") {
      EXPECT_EQ(ReadSystemDat(dir).state->GlobalFlag[1], 10);
    }
  }
}

// A second termination request ends the program at once wherever it is,
// even where the first cannot be served yet: here start-up is trying again
// and again to read System.dat (a FIFO, the player answering Retry), and
// the game never starts. Nothing of the player's was read, so nothing is
// written.
TEST(Program, ASecondRequestEndsStartUpAtOnce) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer holds signals and may hand two sent together over as one.
  GTEST_SKIP() << "two signals at once are not two requests under ThreadSanitizer";
#endif
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 7\nKeyWait()\n");
  ASSERT_EQ(::mkfifo((dir.path() / "System.dat").c_str(), 0600), 0);
  std::string retries = "Retry";
  for (int i = 0; i < 60; ++i) retries += ",Retry";
  const EndedRun run = RunUntilEnded(dir, {"test -s boxes.log", ""}, "kill -TERM $pid; kill -INT $pid",
                                     WindowKind::kHeadless, "ZUVORUN_BOX_ANSWERS=" + retries);
  ASSERT_TRUE(run.ready) << dir.Read("out.log");
  // Two signals pending at once are handed over lowest number first, so
  // either request may be the second: its status ends the program.
  EXPECT_TRUE(run.status == 128 + SIGINT || run.status == 128 + SIGTERM) << run.status << "\n" << dir.Read("out.log");
  EXPECT_LT(run.end_ms, kEndsWithinMs);
  EXPECT_TRUE(fs::is_fifo(dir.path() / "System.dat"));
  EXPECT_FALSE(dir.Exists("Already.dat"));  // the game never ran
}

// A game killed outright (kill -9) while a box is open takes the box's
// window with it, and starts again at once: nothing keeps the
// single-instance lock, or a window on the screen.
TEST(Program, AGameKilledWithABoxOpenStartsAgain) {
  if (!CanRunXvfb()) GTEST_SKIP() << "Xvfb is not installed";
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 7\nScriptCall(\"wrong.zvs\")\n");
  dir.Write("wrong.zvs", "ScriptJump(nowhere)\n");  // its box comes up while the game runs
  // The program's windows on the screen once it is killed (the server
  // takes a dead client's windows away as soon as it sees it gone).
  const std::string act =
      "kill -KILL $pid; for i in $(seq 400); do "
      "xwininfo -root -tree | grep -q '(\"zuvorun\" \"zuvorun\")' || break; sleep 0.05; done; "
      "xwininfo -root -tree | grep '(\"zuvorun\" \"zuvorun\")' >left.txt";
  const EndedRun run = RunUntilEnded(dir, {kBoxWindowOpen, ""}, act, WindowKind::kSdlOnXvfb);
  ASSERT_TRUE(run.ready) << dir.Read("out.log");
  EXPECT_EQ(run.status, 128 + SIGKILL);
  EXPECT_EQ(dir.Read("left.txt"), "");

  dir.Write("start.zvs", "GlobalFlag[1] = 9\n");
  dir.Write("boxes.log", std::string());
  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
  EXPECT_EQ(dir.Read("boxes.log"), "");  // not the box of a game already running
  EXPECT_EQ(ReadSystemDat(dir).state->GlobalFlag[1], 9);
}

// The display goes away under the running program: the X server ends, or
// another client kills the connection or destroys the window. The program
// ends (status 1, no hang) after writing the player's data.
TEST(Program, LosingTheDisplayEndsTheProgramInOrder) {
  if (!CanRunXvfb()) GTEST_SKIP() << "Xvfb is not installed";
  const std::string destroy =
      (fs::read_symlink("/proc/self/exe").parent_path() / "x_destroy_window").string();
  const std::string window_id = "$(xwininfo -root -tree | grep '640x480+' | head -n 1 | awk '{print $1}')";
  const struct Case {
    const char* name;
    std::string act;
  } cases[] = {
      {"the X server ends", "kill -TERM $xpid"},
      {"the connection is killed", "xkill -id " + window_id},
      {"the window is destroyed", "'" + destroy + "' " + window_id},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.Write("start.zvs", "GlobalFlag[1] = 7\nKeyWait()\nGlobalFlag[1] = 8\n");
    const EndedRun run = RunUntilEnded(dir, {std::string(kWindowShown) + " && test -n \"$(ls frames)\"", ""},
                                       c.act, WindowKind::kSdlOnXvfb);
    ASSERT_TRUE(run.ready) << dir.Read("out.log");
    EXPECT_EQ(run.status, 1) << dir.Read("out.log");
    EXPECT_LT(run.end_ms, kEndsAfterLossMs) << dir.Read("out.log");
    ExpectDataWritten(dir);
    EXPECT_FALSE(dir.Exists("savedata.---"));
  }
}

namespace {

// The name of a temporary file that a write of `name` cut short left behind.
std::string Leftover(const std::string& name, const char* unique) {
  return name + std::string(kReplacingTemporaryMark) + unique;
}

}  // namespace

// Temporary files that a crash left in the middle of writing System.dat,
// Already.dat or a save are removed at the next start; other files stay,
// the player's own look-alikes among them.
TEST(Program, LeftoversOfCutWritesAreRemovedAtStart) {
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 1\n");
  const std::string leftovers[] = {Leftover("System.dat", "a1B2c3"), Leftover("Already.dat", "zzzzzz"),
                                   Leftover("savedata.003", "Q9w8E7"), Leftover("savedata.---", "000000")};
  const std::string kept[] = {"savedata.003", "notes.txt" + Leftover("", "a1B2c3"), Leftover("savedata.004", "short"),
                              "Already.dat.old", "savedata.001.tmp-backup", "System.dat.tmp-a1B2c3",
                              Leftover("savedata.005", "a1B2c3") + ".txt"};
  for (const std::string& name : leftovers) dir.Write(name, std::string("half"));
  for (const std::string& name : kept) dir.Write(name, std::string("keep"));
  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
  for (const std::string& name : leftovers) EXPECT_FALSE(dir.Exists(name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(dir.Read(name), "keep") << name;
}

// The player's files kept in another folder through links: the temporary
// files that a crash left beside the files the links name are removed at
// the next start, as those beside plain files are; other files there stay,
// and the links stay links to the files written at exit.
TEST(Program, LeftoversBesideTheFilesOfLinksAreRemovedAtStart) {
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 1\n");
  dir.Write("kept/notes.txt", std::string("keep"));
  fs::create_symlink("kept/system.bin", dir.path() / "System.dat");
  fs::create_symlink("kept/read.bin", dir.path() / "Already.dat");
  const std::string leftovers[] = {Leftover("kept/system.bin", "a1B2c3"), Leftover("kept/read.bin", "zzzzzz")};
  const std::string kept[] = {Leftover("kept/notes.txt", "a1B2c3"), Leftover("kept/System.dat", "a1B2c3"),
                              "kept/system.bin.old", "kept/system.bin.tmp-backup"};
  for (const std::string& name : leftovers) dir.Write(name, std::string("half"));
  for (const std::string& name : kept) dir.Write(name, std::string("keep"));
  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
  for (const std::string& name : leftovers) EXPECT_FALSE(dir.Exists(name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(dir.Read(name), "keep") << name;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "System.dat"));
  EXPECT_EQ(ReadSystemDat(dir).state->GlobalFlag[1], 1);
}

// The copy System.dat keeps while it is written takes no room of its own:
// a write that fails for want of room leaves System.dat and its ".bak" copy
// as two names of the same bytes, and the next start reads them.
TEST(Program, TheSystemDatCopyTakesNoRoomOfItsOwn) {
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 2\n");
  std::string old_bytes;
  {
    AppState state;
    state.SetDefaults(nullptr);
    state.GlobalFlag[1] = 9;
    SystemFontSlots fonts;
    const std::vector<uint8_t> b = SystemDataSerialize(state, fonts);
    old_bytes.assign(b.begin(), b.end());
  }
  dir.Write("System.dat", old_bytes);
  // Room for no file as large as System.dat: a copy of it could not be made
  // either.
  const size_t limit_blocks = old_bytes.size() / 512 / 2;
  RunProgram(dir, "", "", "ulimit -f " + std::to_string(limit_blocks));
  EXPECT_NE(dir.Read("boxes.log").find("SystemFile Write Error"), std::string::npos) << dir.Read("boxes.log");
  EXPECT_EQ(dir.Read("System.dat"), old_bytes);
  ASSERT_TRUE(dir.Exists("System.dat.bak"));
  EXPECT_TRUE(fs::equivalent(dir.path() / "System.dat", dir.path() / "System.dat.bak"));

  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
  EXPECT_EQ(ReadSystemDat(dir).state->GlobalFlag[1], 2);
  EXPECT_FALSE(dir.Exists("System.dat.bak"));
}

namespace {

// The pixels of the frame written at the n-th wait that are not white.
int32_t FramePixelsNotWhite(int n) {
  classSurface frame;
  EXPECT_TRUE(frame.LoadGraphic("frames/" + FramePngName(static_cast<uint32_t>(n)))) << "frame " << n;
  int32_t count = 0;
  for (int32_t i = 0; i < frame.width * frame.height; ++i) count += (frame.colourBits[i] & 0xFFFFFF) != 0xFFFFFF;
  return count;
}

}  // namespace

// A game that has loaded no picture shows the white its window starts
// with; text typed there goes again with the page fed (PF) and with the
// text window hidden (the erase key), leaving the white, as the same page
// over a picture leaves the picture.
TEST(Program, WithoutAPictureAFedOrHiddenPageLeavesTheScreenWhite) {
  ScratchDir dir;
  dir.Write("start.zvs", "TextColor(RGB(0, 0, 0))\nStrOut(\"Hello\")\nKeyWait()\nPF()\nKeyWait()\n"
                         "StrOut(\"Again\")\nKeyWait()\nKeyWait()\n");
  dir.Write("input.txt", "click 10 10\nclick 10 10\nkey SPACE\nclick 10 10\nclick 10 10\n");
  ASSERT_TRUE(RunProgram(dir, "", "ZUVORUN_INPUT=input.txt")) << dir.Read("out.log");
  EXPECT_GT(FramePixelsNotWhite(1), 0);   // the first page
  EXPECT_EQ(FramePixelsNotWhite(2), 0);   // fed
  EXPECT_GT(FramePixelsNotWhite(3), 0);   // the second page
  EXPECT_EQ(FramePixelsNotWhite(4), 0);   // its window hidden by the erase key
  EXPECT_GT(FramePixelsNotWhite(5), 0);   // shown again by the click
}

// The same game with the SDL backend on a virtual display.
TEST(Program, RunsWithSdlUnderXvfb) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 5\n");
  const std::string command = "cd '" + dir.path().string() +
                              "' && timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' env SDL_AUDIODRIVER=dummy "
                              "ZUVORUN_VIDEO=sdl ASAN_OPTIONS=detect_leaks=0 '" +
                              ZuvorunPath().string() + "' >out.log 2>&1";
  int status = std::system(command.c_str());
  if (!dir.Exists("System.dat") && dir.Read("out.log").find("cannot start") == std::string::npos &&
      status != 0)
    GTEST_SKIP() << "no virtual display could be started:\n" << dir.Read("out.log");
  EXPECT_EQ(status, 0) << dir.Read("out.log");
  EXPECT_EQ(ReadSystemDat(dir).state->GlobalFlag[1], 5);
}

namespace {

// A save file's comment or caption section (header pair at `pair`): its
// bytes up to the zero, and the length the header gives it.
struct SaveText {
  std::string text;
  uint32_t length = 0;
};
SaveText SaveSectionText(const std::string& save, size_t pair) {
  SaveText t;
  if (save.size() < 72) return t;
  const auto* b = reinterpret_cast<const uint8_t*>(save.data());
  const uint32_t pos = LoadU32(b + pair);
  t.length = LoadU32(b + pair + 4);
  if (pos < save.size()) t.text = save.substr(pos, std::min<size_t>(t.length, save.size() - pos)).c_str();
  return t;
}

}  // namespace

// The player's files kept elsewhere through links (a synced folder, say):
// the writes at exit and a save follow the links into their targets, which
// get the new bytes, and the links stay links. Targets that do not exist
// yet are made.
TEST(Program, LinkedPlayerFilesStayLinksAndTheirTargetsGetTheBytes) {
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 5\nSaveDataSave(3, \"note\")\n");
  {
    AppState state;
    state.SetDefaults(nullptr);
    SystemFontSlots fonts;
    dir.Write("synced/System.dat", SystemDataSerialize(state, fonts));
  }
  const char* const kLinked[] = {"System.dat", "Already.dat", "savedata.003"};
  for (const char* name : kLinked) fs::create_symlink(fs::path("synced") / name, dir.path() / name);

  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");

  for (const char* name : kLinked) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_symlink(dir.path() / name));
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "synced" / name));
  }
  SavedState saved = ReadSystemDat(dir);
  ASSERT_TRUE(saved.parsed);
  EXPECT_EQ(saved.state->GlobalFlag[1], 5);
  classAlreadyStore marks;
  EXPECT_TRUE(AlreadyStoreParse(marks, Bytes(dir.Read("synced/Already.dat"))));
  EXPECT_FALSE(marks.entries.empty());
  const std::string save = dir.Read("synced/savedata.003");
  EXPECT_EQ(save.substr(0, 8), std::string("Zuvo  \0\0", 8));
  EXPECT_EQ(SaveSectionText(save, 16).text, "note");
  EXPECT_EQ(dir.Read("boxes.log"), "");
}

// FileExtract into a FIFO writes into it in place, for whoever reads it; a
// FIFO nobody reads is refused rather than waited on or replaced.
TEST(Program, FileExtractWritesIntoAFifoInPlace) {
  ScratchDir dir;
  dir.Write("data01.zvc", BuildZvc({{"bonus.txt", "extracted bytes"}}).bytes);
  dir.Write("start.zvs",
            "GlobalFlag[1] = FileExtract(\"bonus.txt\", \"read.fifo\")\n"
            "GlobalFlag[2] = FileExtract(\"bonus.txt\", \"unread.fifo\")\n");
  const fs::path read_fifo = dir.path() / "read.fifo", unread_fifo = dir.path() / "unread.fifo";
  ASSERT_EQ(::mkfifo(read_fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(unread_fifo.c_str(), 0600), 0);
  // The reader is there before the game runs; the bytes wait in the pipe.
  const int reader = ::open(read_fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");

  char got[64] = {};
  const ssize_t n = ::read(reader, got, sizeof got);
  ::close(reader);
  EXPECT_EQ(std::string(got, size_t(std::max<ssize_t>(n, 0))), "extracted bytes");
  EXPECT_TRUE(fs::is_fifo(read_fifo));
  EXPECT_TRUE(fs::is_fifo(unread_fifo));
  SavedState saved = ReadSystemDat(dir);
  EXPECT_EQ(saved.state->GlobalFlag[1], 1);
  EXPECT_EQ(saved.state->GlobalFlag[2], 0);
}

// The single-instance lock file lives in the temporary folder only while
// the game runs: a run to the end and a run that ends early both take it
// away.
TEST(Program, TheLockFileGoesWithTheGame) {
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 1\n");
  const fs::path tmp = dir.path() / "tmp";
  fs::create_directories(tmp);
  for (const char* args : {"", "-windowconfig"}) {
    SCOPED_TRACE(args);
    ASSERT_TRUE(RunProgram(dir, args, "TMPDIR='" + tmp.string() + "'")) << dir.Read("out.log");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
  }
  EXPECT_EQ(ReadSystemDat(dir).state->GlobalFlag[1], 1);
}

// A save's comment and caption are cut to 255 bytes on a character
// boundary: a double-byte character that does not fit is left out whole.
TEST(Program, ASaveCutsItsCommentAndCaptionBetweenCharacters) {
  ScratchDir dir;
  const std::string a254(254, 'a'), b254(254, 'b');
  const std::string kanji = "\x82\xA0";  // one double-byte character
  dir.Write("start.zvs", "WindowNameSet(\"" + b254 + kanji + "\")\nSaveDataSave(3, \"" + a254 + kanji + "\")\n");
  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
  const std::string save = dir.Read("savedata.003");
  const SaveText comment = SaveSectionText(save, 16), caption = SaveSectionText(save, 64);
  EXPECT_EQ(comment.text, a254);
  EXPECT_EQ(comment.length, 255u);
  EXPECT_EQ(caption.text, b254);
  EXPECT_EQ(caption.length, 255u);
}

// A save with no script to go on with, or whose state section is the
// history's bytes, is damaged: SaveDataCheck says there is no save, a load
// is refused with the box, and the game goes on.
TEST(Program, ASaveWithoutAScriptStateIsRefusedAsDamaged) {
  ScratchDir dir;
  dir.Write("start.zvs",
            "DefaultTextWindowGroup(10)\nStrOut(\"page one\")\nKeyWait()\nPF()\nStrOut(\"page two\")\n"
            "SaveDataSave(3)\n");
  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
  const std::vector<uint8_t> good = Bytes(dir.Read("savedata.003"));
  ASSERT_GT(good.size(), 72u);
  auto u32 = [](const std::vector<uint8_t>& b, size_t at) { return LoadU32(b.data() + at); };
  auto set = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  ASSERT_GT(u32(good, 44), 0u) << "the save holds a history";
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"no frames", [&](auto& b) { set(b, u32(b, 32) + 48, 0); }},
      {"the state section is the history section",
       [&](auto& b) {
         set(b, 32, u32(b, 40));
         set(b, 36, u32(b, 44));
       }},
  };
  dir.Write("start.zvs", "GlobalFlag[1] = SaveDataCheck(3) + 10\nSaveDataLoad(3)\nGlobalFlag[2] = 1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    dir.Write("savedata.003", bad);
    dir.Write("boxes.log", std::string());
    ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");
    SavedState saved = ReadSystemDat(dir);
    EXPECT_EQ(saved.state->GlobalFlag[1], 10);
    EXPECT_EQ(saved.state->GlobalFlag[2], 1);  // the game went on
    // Save Data Error / セーブデータが破損しているため、ロードできません。
    EXPECT_EQ(dir.Read("boxes.log"),
              "Save Data Error\t\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\xE3\x81\x8C"
              "\xE7\xA0\xB4\xE6\x90\x8D\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x84\xE3\x82\x8B\xE3\x81\x9F\xE3\x82\x81\xE3"
              "\x80\x81\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x89\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82"
              "\x93\xE3\x80\x82\\n\\n[savedata.003]\tOK\tOK\n");
  }
}

// The player's files keep the permissions the player gave them through a
// save, the writes at exit and a copy of a slot; files the game makes new
// get what the umask allows.
TEST(Program, WrittenFilesKeepThePlayersPermissions) {
  ScratchDir dir;
  dir.Write("start.zvs", "GlobalFlag[1] = 3\nSaveDataSave(3, \"note\")\nSaveDataCopy(3, 4)\n"
                         "SaveDataSave(6)\n");
  {
    AppState state;
    state.SetDefaults(nullptr);
    SystemFontSlots fonts;
    dir.Write("System.dat", SystemDataSerialize(state, fonts));
  }
  classAlreadyStore store;
  uint8_t* marks = nullptr;
  AlreadyStoreGetBuffer(store, "old.zvs", 3, &marks);
  dir.Write("Already.dat", AlreadyStoreSerialize(store));
  dir.Write("savedata.003", "old save");
  dir.Write("savedata.004", "old save");
  const struct {
    const char* name;
    unsigned mode;
  } kept[] = {{"System.dat", 0600}, {"Already.dat", 0640}, {"savedata.003", 0600}, {"savedata.004", 0604}};
  for (const auto& k : kept) ASSERT_EQ(::chmod((dir.path() / k.name).c_str(), k.mode), 0);

  ASSERT_TRUE(RunProgram(dir)) << dir.Read("out.log");

  for (const auto& k : kept) {
    SCOPED_TRACE(k.name);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / k.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, k.mode);
  }
  EXPECT_EQ(SaveSectionText(dir.Read("savedata.003"), 16).text, "note");
  EXPECT_EQ(ReadSystemDat(dir).state->GlobalFlag[1], 3);
  struct stat made {};
  ASSERT_EQ(::stat((dir.path() / "savedata.006").c_str(), &made), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(made.st_mode & 0777, 0666u & ~unsigned(mask));
}
