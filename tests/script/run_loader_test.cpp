// Compiled script files: header, scrambling, damaged files; script text;
// the converter; the read-history marks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "base/already.h"
#include "base/zvc_builder.h"
#include "byte_fields.h"
#include "platform/win_codes.h"
#include "script/loader.h"
#include "script_runner.h"

namespace {

// Flag[1] = 5; String[1] = "txt". Operands: 0 Flag[1], 1 the literal 5,
// 2 "=", 3 String[1], 4 "txt" (the last text of the data block). Code:
// 0 2 1 1 3 2 1 4.
ScriptImageBuilder Simple() {
  ScriptImageBuilder b;
  uint32_t flag1 = b.Flag(1);
  uint32_t five = b.Int(5);
  b.Assign(flag1, {five});
  uint32_t string1 = b.String(1);
  uint32_t txt = b.Text("txt");
  b.Assign(string1, {txt});
  return b;
}

TEST(ScriptLoader, CompiledFilePlainAndScrambled) {
  for (bool scramble : {false, true}) {
    ScriptRunner run;
    run.AddImage("start.zvs", Simple(), scramble);
    ASSERT_TRUE(run.Run("start.zvs"));
    EXPECT_EQ(run.Flag(1), 5);
    EXPECT_EQ(run.String(1).value_or(""), "txt");
    EXPECT_EQ(run.Boxes().size(), 0u);
  }
}

TEST(ScriptLoader, ScrambleFlagOtherThanOneIsPlain) {
  for (uint16_t flag : {2, 0x100}) {
    std::vector<uint8_t> f = Simple().BuildFile(false);
    f[6] = uint8_t(flag);
    f[7] = uint8_t(flag >> 8);
    ScriptImage image;
    ASSERT_TRUE(ScriptImageFromCompiled(f, image));
    std::vector<uint8_t> data = Simple().Build().data;
    EXPECT_EQ(image.data, data);
  }
}

TEST(ScriptLoader, HeaderFieldsBeyondItsSizeReadAsZero) {
  ScriptImageBuilder b;
  b.Assign(b.Flag(1), {b.Int(5)});
  b.Slot();
  std::vector<uint8_t> f = b.BuildFile();
  SetU32(f, 8, 0x28);  // the slot count at 0x28 is outside the header
  ScriptImage image;
  ASSERT_TRUE(ScriptImageFromCompiled(f, image));
  EXPECT_EQ(image.slot_count, 0u);
  EXPECT_EQ(image.code.size(), 4u);
  SetU32(f, 8, 0x200);  // larger than 48: cut to 48
  ASSERT_TRUE(ScriptImageFromCompiled(f, image));
  EXPECT_EQ(image.slot_count, 1u);
  SetU32(f, 8, 0x10);  // no table reaches into the header: an empty script
  ASSERT_TRUE(ScriptImageFromCompiled(f, image));
  EXPECT_TRUE(image.code.empty());
}

TEST(ScriptLoader, CommandIndexCacheStartsEmpty) {
  // The "=" operand of the file claims to be table entry 1 (StrOutNW).
  ScriptRunner run;
  std::vector<uint8_t> f = Simple().BuildFile();
  size_t operands_at = U32(f, 0x18);
  uint32_t count = U32(f, 0x1C);
  for (uint32_t i = 0; i < count; ++i)
    if (U32(f, operands_at + 16 * i) == 0) SetU32(f, operands_at + 16 * i + 12, 2);
  run.AddFile("start.zvs", f);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 5);
}

struct DamageCase {
  const char* what;
  std::function<void(std::vector<uint8_t>&)> damage;
  bool refused;  // refused with the file box (else it runs safely)
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

class DamagedFiles : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFiles, AreRefusedOrRunSafely) {
  ScriptRunner run;
  std::vector<uint8_t> f = Simple().BuildFile();
  GetParam().damage(f);
  run.AddFile("bad.zvs", f);
  ASSERT_TRUE(run.Run("bad.zvs"));
  auto boxes = run.Boxes();
  if (GetParam().refused) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "File Access Error");
    EXPECT_EQ(boxes[0].text.rfind("filename:bad.zvs\nerrorcode:d\n\nerrorcomment:", 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[0].type, win::MB_ABORTRETRYIGNORE | win::MB_ICONERROR);
    EXPECT_EQ(run.Flag(1), 0);
  }
}

size_t OperandsAt(const std::vector<uint8_t>& f) { return U32(f, 0x18); }

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFiles,
    ::testing::Values(
        DamageCase{"only the magic", [](std::vector<uint8_t>& f) { f.resize(5); }, false},
        DamageCase{"cut inside the header", [](std::vector<uint8_t>& f) { f.resize(30); }, true},
        DamageCase{"cut inside the data", [](std::vector<uint8_t>& f) { f.pop_back(); }, true},
        DamageCase{"code offset past the end", [](std::vector<uint8_t>& f) { SetU32(f, 0x10, 0xFFFFFFF0u); }, true},
        DamageCase{"huge code count", [](std::vector<uint8_t>& f) { SetU32(f, 0x14, 0x40000001u); }, true},
        DamageCase{"huge operand count", [](std::vector<uint8_t>& f) { SetU32(f, 0x1C, 0x10000001u); }, true},
        DamageCase{"data size past the end", [](std::vector<uint8_t>& f) { SetU32(f, 0x24, 0xFFFFFFFFu); }, true},
        DamageCase{"unknown operand type",
                   [](std::vector<uint8_t>& f) { SetU32(f, OperandsAt(f), 13); }, true},
        DamageCase{"text offset past the data",
                   [](std::vector<uint8_t>& f) { SetU32(f, OperandsAt(f) + 4, 0x7FFFFFFF); }, true},
        DamageCase{"cell straddling the data end",
                   [](std::vector<uint8_t>& f) {
                     // point the cell of the literal 5 at the last two bytes
                     SetU32(f, OperandsAt(f) + 16 + 8, U32(f, 0x24) - 2);
                   },
                   true},
        DamageCase{"huge slot count", [](std::vector<uint8_t>& f) { SetU32(f, 0x28, 0xFFFFFFFFu); }, false},
        DamageCase{"operand index past the table",
                   [](std::vector<uint8_t>& f) { SetU32(f, U32(f, 0x10), 0x7FFFFFFF); }, false},
        DamageCase{"argument index past the table",
                   [](std::vector<uint8_t>& f) { SetU32(f, U32(f, 0x10) + 12, 0xFFFFFFFFu); }, false},
        DamageCase{"argument count past the code",
                   [](std::vector<uint8_t>& f) { SetU32(f, U32(f, 0x10) + 8, 0xFFFFFFFFu); }, false},
        DamageCase{"data block without a final zero",
                   [](std::vector<uint8_t>& f) {
                     f.back() = 'x';  // the last text ("txt") loses its terminator
                   },
                   false}));

TEST(ScriptLoader, DataBlockWithoutFinalZeroEndsTheText) {
  ScriptRunner run;
  std::vector<uint8_t> f = Simple().BuildFile();
  f.back() = 'x';
  run.AddFile("start.zvs", f);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.String(1).value_or(""), "txtx");
}

TEST(ScriptLoader, ArchiveMemberComesBeforeTheLooseFile) {
  ScriptRunner run;
  std::vector<uint8_t> image = Simple().BuildFile();
  ScriptImageBuilder loose;
  loose.Assign(loose.Flag(1), {loose.Int(99)});
  run.AddImage("start.zvs", loose);
  run.AddFile("data01.zvc", BuildZvc({{"start.zvs", std::string(image.begin(), image.end())}}).bytes);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 5);
}

TEST(ScriptLoader, MissingFileRetryThenIgnore) {
  ScriptRunner run;
  run.QueueAnswer(win::IDRETRY);
  run.QueueAnswer(win::IDIGNORE);
  ASSERT_TRUE(run.Run("missing.zvs"));
  auto boxes = run.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const BoxRecord& box : boxes) {
    EXPECT_EQ(box.caption, "File Access Error");
    EXPECT_EQ(box.text,
              "filename:missing.zvs\nerrorcode:2\n\nerrorcomment:The system cannot find the file specified.\r\n");
    EXPECT_EQ(box.type, win::MB_ABORTRETRYIGNORE | win::MB_ICONERROR);
  }
}

TEST(ScriptLoader, TextThatDoesNotCompileShowsConvertError) {
  ScriptRunner run;
  run.AddText("start.txt", "StrOut(\"open quote)\n");
  ASSERT_TRUE(run.Run("start.txt"));
  auto boxes = run.Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().caption, "Script Convert Error");
  EXPECT_EQ(boxes.back().text, "Script Convert Error\n\nScripte[start.txt]");
  EXPECT_EQ(boxes.back().type, win::MB_OK | win::MB_ICONERROR);
}

// A script saved as UTF-8, with or without the byte-order mark, gets one
// box naming the file and the encoding scripts need, and does not run;
// Shift-JIS and plain ASCII text run as before.
TEST(ScriptLoader, Utf8ScriptGetsOneEncodingBox) {
  const std::string encoding_text =
      "The script start.txt is saved as UTF-8 text.\nScripts are Shift-JIS text (code page 932): save the file as "
      "Shift-JIS and start the game again.";
  const struct {
    const char* what;
    std::string text;
    bool utf8;
  } cases[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBF" "Flag[1] = 1\n", true},
      {"UTF-8 Japanese", "Flag[1] = 1\nStrOut(\"\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\")\n",
       true},
      {"UTF-8 Japanese with an open quote", "StrOut(\"\xE3\x81\x82)\nFlag[1] = 1\n", true},
      {"Shift-JIS Japanese", "Flag[1] = 1\nString[1] = \"\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\"\n", false},
      {"Shift-JIS half-width kana", "Flag[1] = 1\nString[1] = \"\xC3\xBD\xC4\"\n", false},
      {"ASCII", "Flag[1] = 1\n", false},
      {"two-byte UTF-8 only", "Flag[1] = 1\nString[1] = \"\xC3\xA9\"\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptRunner run;
    run.AddText("start.txt", c.text);
    ASSERT_TRUE(run.Run("start.txt"));
    auto boxes = run.Boxes();
    if (c.utf8) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "Script Encoding Error");
      EXPECT_EQ(boxes[0].text, encoding_text);
      EXPECT_EQ(boxes[0].type, win::MB_OK | win::MB_ICONERROR);
      EXPECT_EQ(run.Flag(1), 0);
    } else {
      EXPECT_EQ(boxes.size(), 0u);
      EXPECT_EQ(run.Flag(1), 1);
    }
  }
}

int g_released = 0;
uint8_t g_replacement[] = {'n', 'e', 'w'};

struct ConvertCase {
  uint8_t result;
  bool give_block;
  const char* expected;
};

TEST(ScriptLoader, ConverterResultAndBlock) {
  for (ConvertCase c : {ConvertCase{1, true, "new"}, ConvertCase{0, true, "old"}, ConvertCase{1, false, "old"},
                        ConvertCase{0, false, "old"}}) {
    static ConvertCase current;
    current = c;
    g_released = 0;
    ScriptConverterBind([](const char* name, const uint8_t*, uint32_t size, uint32_t reserved,
                           ScriptPreConvertBlock* block) -> uint8_t {
      EXPECT_STREQ(name, "a.txt");
      EXPECT_EQ(size, 3u);
      EXPECT_EQ(reserved, 0u);
      EXPECT_EQ(block->data, nullptr);
      if (current.give_block) {
        block->data = g_replacement;
        block->size = 3;
        block->release = [](uint8_t*) { ++g_released; };
      }
      return current.result;
    });
    std::vector<uint8_t> text = {'o', 'l', 'd'};
    ScriptPreConvertText("a.txt", text);
    ScriptConverterBind(nullptr);
    EXPECT_EQ(std::string(text.begin(), text.end()), c.expected);
    EXPECT_EQ(g_released, c.give_block ? 1 : 0);
  }
}

// Calling a file again that has not changed reuses its compiled image: each
// call still starts from the file's own values, and a changed file is
// compiled again.
TEST(ScriptLoader, EachCallStartsFromTheFileAsItStands) {
  ScriptRunner run;
  ScriptImageBuilder sub;  // v = v + 1; Flag[1] = Flag[1] * 10 + v
  uint32_t v = sub.IntVariable("v", 0);
  sub.Assign(v, {v, sub.Op("+"), sub.Int(1)});
  sub.Assign(sub.Flag(1), {sub.Flag(1), sub.Op("*"), sub.Int(10), sub.Op("+"), v});
  run.AddImage("sub.zvs", sub);
  run.AddText("start.txt", "ScriptCall(\"sub.zvs\")\nScriptCall(\"sub.zvs\")\nScriptCall(\"sub.zvs\")\n");
  ASSERT_TRUE(run.Run("start.txt"));
  EXPECT_EQ(run.Flag(1), 111);  // v is 0 at the start of every call

  struct Step {
    const char* text;
    int32_t flag2;
  } steps[] = {{"Flag[2] = 1\n", 1}, {"Flag[2] = 1\n", 1}, {"Flag[2] = 2\n", 2}, {"Flag[2] = 1\n", 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    run.AddText("sub.txt", step.text);
    ASSERT_TRUE(run.Run("sub.txt"));
    EXPECT_EQ(run.Flag(2), step.flag2);
  }
  EXPECT_TRUE(run.Boxes().empty());
}

// Frames loaded from one unchanged file run one image, shared with the
// script cache; each has its own data block, and keeps the image it runs
// when the cache lets it go. A changed file gets an image of its own.
TEST(ScriptLoader, FramesOfOneUnchangedFileShareItsImage) {
  ScriptRunner run;
  run.AddText("sub.txt", "Flag[2] = 1\nFlag[3] = 2\n");
  classScriptFrame a, b;
  ASSERT_TRUE(a.Load("sub.txt"));
  ASSERT_TRUE(b.Load("sub.txt"));
  ASSERT_NE(a.image, nullptr);
  EXPECT_EQ(a.image, b.image);
  EXPECT_EQ(a.code.data(), b.code.data());
  EXPECT_EQ(a.operands.data(), b.operands.data());
  EXPECT_NE(a.data.data(), b.data.data());
  EXPECT_EQ(a.data, b.data);

  ScriptCacheClear();
  const std::vector<uint32_t> code(a.code.begin(), a.code.end());
  classScriptFrame c;
  ASSERT_TRUE(c.Load("sub.txt"));  // compiled again: the cache let the first image go
  EXPECT_NE(c.image, a.image);
  EXPECT_EQ(std::vector<uint32_t>(a.code.begin(), a.code.end()), code);  // still there for a and b
  run.AddText("sub.txt", "Flag[2] = 5\n");
  classScriptFrame d;
  ASSERT_TRUE(d.Load("sub.txt"));
  EXPECT_NE(d.image, c.image);
  EXPECT_LT(d.code.size(), c.code.size());
}

// A text whose compile showed a box shows it again at every load.
TEST(ScriptLoader, CompilerBoxesComeAtEveryLoad) {
  ScriptRunner run;
  run.AddText("sub.txt", "ScriptJump(nowhere)\n");
  run.AddText("start.txt", "ScriptCall(\"sub.txt\")\nScriptCall(\"sub.txt\")\n");
  ASSERT_TRUE(run.Run("start.txt"));
  std::vector<std::string> captions;
  for (const BoxRecord& box : run.Boxes())
    if (box.text.find("LABEL not found") != std::string::npos) captions.push_back(box.caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Zuvo Compiler Error", "Zuvo Compiler Error"}));
}

TEST(ScriptLoader, LinesRunAreMarkedRead) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Call("ScriptJump", {b.LabelRef("end")});
  b.Assign(b.Flag(1), {b.Int(1)});  // words 3..6, jumped over
  b.Label("end");
  run.AddImage("marks.zvs", b);
  ASSERT_TRUE(run.Run("marks.zvs"));
  // The marks as Already.dat holds them: one byte a code word.
  classAlreadyStore written;
  ASSERT_TRUE(AlreadyStoreParse(written, AlreadyStoreSerialize(AlreadyStore)));
  uint8_t* map = nullptr;
  ASSERT_TRUE(AlreadyStoreGetBuffer(written, "marks.zvs", 8, &map));
  std::vector<uint8_t> marks(map, map + 8);
  EXPECT_EQ(marks, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 1}));
}

}  // namespace
