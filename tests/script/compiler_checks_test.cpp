// The compiler's checks and the exact boxes they show.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/win_codes.h"
#include "script/compiler.h"

namespace {

constexpr uint32_t kOk = win::MB_OK | win::MB_ICONERROR;

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}
constexpr uint32_t kRetry = win::MB_RETRYCANCEL | win::MB_ICONERROR;

// Quotation Symmetry Error（クォーテーション対応エラー）
const std::string kQuote =
    "Quotation Symmetry Error\x81i\x83N\x83H\x81[\x83" "e\x81[\x83V\x83\x87\x83\x93\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j";
// Parenthesis Symmetry Error（括弧()対応エラー）, （括弧[]対応エラー）, （括弧{}対応エラー）
const std::string kRound = "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA()\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j";
const std::string kSquare = "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA[]\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j";
const std::string kCurly = "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA{}\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j";
// Flag Discrimination search Error（Flag識別子エラー []の前に"Flag""GlobalFlag"等が見つかりません）
const std::string kFlagName =
    "Flag Discrimination search Error\x81iFlag\x8E\xAF\x95\xCA\x8Eq\x83G\x83\x89\x81[ []\x82\xCC\x91O\x82\xC9"
    "\"Flag\"\"GlobalFlag\"\x93\x99\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81j";
// Calculation Method Error（計算記号エラー）
const std::string kSign = "Calculation Method Error\x81i\x8Cv\x8EZ\x8BL\x8D\x86\x83G\x83\x89\x81[\x81j";
// Double-byte Space Character Error（全角スペースエラー）
const std::string kWide = "Double-byte Space Character Error\x81i\x91S\x8Ap\x83X\x83y\x81[\x83X\x83G\x83\x89\x81[\x81j";
// Command not found (引数エリアに対する命令が見つかりません) 
const std::string kNoCommand =
    "Command not found (\x88\xF8\x90\x94\x83G\x83\x8A\x83" "A\x82\xC9\x91\xCE\x82\xB7\x82\xE9\x96\xBD\x97\xDF\x82\xAA"
    "\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) \n\n";
// Command Parameter not found (命令に対する引数エリアが見つかりません) 
const std::string kNoParameters =
    "Command Parameter not found (\x96\xBD\x97\xDF\x82\xC9\x91\xCE\x82\xB7\x82\xE9\x88\xF8\x90\x94\x83G\x83\x8A\x83" "A"
    "\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) \n\n";
// 括弧対応エラー
const std::string kBrace = "\x8A\x87\x8C\xCA\x91\xCE\x89\x9E\x83G\x83\x89\x81[";
// LABEL repetition (同一ラベルが重複しています) 
const std::string kRepeated =
    "LABEL repetition (\x93\xAF\x88\xEA\x83\x89\x83x\x83\x8B\x82\xAA\x8F" "d\x95\xA1\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7) \n\n";
// LABEL not found (対応ラベルが見つかりません) 
const std::string kNoLabel =
    "LABEL not found (\x91\xCE\x89\x9E\x83\x89\x83x\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) "
    "\n\n";

// The three fields of the bracket boxes.
std::string Fields(const char* count, const char* line, const std::string& text) {
  return std::string("\nSymmetry Difference Count:[") + count + "]\nLine:                     [" + line +
         "]\nString:                   [" + text + "]";
}

struct Box {
  std::string text;
  uint32_t type;
};

struct CheckCase {
  const char* source;
  std::vector<int> answers;
  bool result;
  std::vector<Box> boxes;
};

void RunCases(const std::vector<CheckCase>& cases) {
  for (const CheckCase& c : cases) {
    BoxCapture capture(c.answers);
    ScriptImage image;
    EXPECT_EQ(ScriptCompile(c.source, std::strlen(c.source), image), c.result) << c.source;
    const std::vector<BoxRecord> boxes = capture.Boxes();
    ASSERT_EQ(boxes.size(), c.boxes.size()) << c.source;
    for (size_t k = 0; k < boxes.size(); ++k) {
      EXPECT_EQ(boxes[k].caption, "Zuvo Compiler Error") << c.source;
      EXPECT_EQ(boxes[k].text, c.boxes[k].text) << c.source << " box " << k;
      EXPECT_EQ(boxes[k].type, c.boxes[k].type) << c.source << " box " << k;
    }
    ASSERT_FALSE(image.data.empty());
    EXPECT_EQ(image.data.back(), 0);
  }
}

// A script with a flood of faults shows at most 20 of them, then one box
// with the number not shown; 20 faults or fewer are shown one by one as
// before. The cap decides nothing else: faults of the statements leave the
// script compiled, a failed source check refuses it.
TEST(CompilerChecks, AFloodOfFaultsIsCappedAndTheScriptRunsAsCompiled) {
  struct Case {
    const char* what;
    std::string text;
    size_t boxes;       // fault boxes shown
    const char* last;   // the last box's text, when the script is refused
    bool compiled;
  } cases[] = {
      {"20 argument areas without a command", Repeat("(1) ", 20), 20, nullptr, true},
      {"10,000 argument areas without a command", Repeat("(1) ", 10000), 20,
       "9980 more faults were found in this script and are not shown.", true},
      {"30 double-byte spaces, each answered Retry", Repeat("a\x81\x40\n", 30), 20,
       "10 more faults were found in this script and are not shown.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxCapture boxes(std::vector<int>(40, win::IDRETRY));
    ScriptImage image;
    EXPECT_EQ(ScriptCompile(c.text.data(), c.text.size(), image), c.compiled);
    const std::vector<BoxRecord> shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), c.boxes + (c.last ? 1 : 0));
    if (c.last) {
      EXPECT_EQ(shown.back().caption, "Zuvo Compiler Error");
      EXPECT_EQ(shown.back().text, c.last);
      EXPECT_EQ(shown.back().type, kOk);
    }
  }
}

}  // namespace

TEST(ScriptCompilerChecks, SourceChecksFailTheCompilation) {
  RunCases({
      // 1. Quotes open at a line end, even when they close on the next line;
      // Retry goes on to the next fault, Cancel stops.
      {"LF()\nStrOut(\"abc\n\")", {}, false, {{kQuote + "\nLine:  [           1]\nString:[StrOut(\"abc]", kRetry}}},
      {"LF()\nStrOut(\"abc\r\n\")",
       {win::IDRETRY},
       false,
       {{kQuote + "\nLine:  [           1]\nString:[StrOut(\"abc]", kRetry},
        {kQuote + "\nLine:  [           2]\nString:[\")]", kRetry}}},
      {"LF() // \"\nPF()", {}, true, {}},
      // The first failing check stops the others.
      {"LF(\"abc", {}, false, {{kQuote + "\nLine:  [           0]\nString:[LF(\"abc]", kRetry}}},
      // 2. Round brackets, counted inside quotes too.
      {"LF(\nPF()", {}, false, {{kRound + Fields("           1", "           0", "LF("), kOk}}},
      {"LF())\nPF()", {}, false, {{kRound + Fields("          -1", "           0", "LF())"), kOk}}},
      {"LF()\nStrOut(\"(\")", {}, false, {{kRound + Fields("           1", "           1", "StrOut(\"(\")"), kOk}}},
      // 3. "[" only directly after Flag, GlobalFlag, String, GlobalString; "[" "]" balance.
      {"LF()\nFlag [1] = 0", {}, false, {{kFlagName + Fields("           1", "           1", "Flag [1] = 0"), kOk}}},
      {"XFlag[1] = 0", {}, false, {{kFlagName + Fields("           1", "           0", "XFlag[1] = 0"), kOk}}},
      {"String[1] = GlobalString[2] GlobalFlag[3] = 4 tempglobalstring[1] = 0",
       {},
       false,
       {{kFlagName + Fields("           1", "           0",
                            "String[1] = GlobalString[2] GlobalFlag[3] = 4 tempglobalstring[1] = 0"),
         kOk}}},
      {"Flag[1 = 0\nLF()", {}, false, {{kSquare + Fields("           1", "           0", "Flag[1 = 0"), kOk}}},
      {"x[1\nLF()",
       {},
       false,
       {{kFlagName + Fields("           1", "           0", "x[1"), kOk},
        {kSquare + Fields("           1", "           0", "x[1"), kOk}}},
      {"StrOut(\"[\")\nFlag[0] = 1 // [", {}, true, {}},
      // 4. Curly brackets.
      {"if(1){\nLF()", {}, false, {{kCurly + Fields("           1", "           0", "if(1){"), kOk}}},
      // 5. Signs: * = / % < > may not follow a sign.
      {"Flag[1] == 1", {}, false, {{kSign + "\nLine:  [           0]\nString:[==]", kRetry}}},
      {"Flag[1] = 2 *\n// c\n / 3", {}, false, {{kSign + "\nLine:  [           0]\nString:[*/]", kRetry}}},
      {"Flag[1] == 1\nFlag[2] = 3 => 2",
       {win::IDRETRY},
       false,
       {{kSign + "\nLine:  [           0]\nString:[==]", kRetry},
        {kSign + "\nLine:  [           1]\nString:[=>]", kRetry}}},
      {"Flag[1] = 2 * -3 // =*\nFlag[2] = -1 Flag[3] = 4 / 2 StrOut(\"==\")", {}, true, {}},
      // 6. The full-width space outside quotes and comments.
      {"LF()\n\x81@PF()", {}, false, {{kWide + "\nLine:  [           1]\nString:[\x81@PF()]", kRetry}}},
      {"StrOut(\"\x81@\") // \x81@", {}, true, {}},
      // A full-width space before an element is its own fault, not the flag
      // identifier's: it parts the names as a blank does.
      {"LF()\n\x81@Flag[1] = 0", {}, false, {{kWide + "\nLine:  [           1]\nString:[\x81@Flag[1] = 0]", kRetry}}},
      {"LF()\x81@String[1] = \"a\"",
       {},
       false,
       {{kWide + "\nLine:  [           0]\nString:[LF()\x81@String[1] = \"a\"]", kRetry}}},
  });
}

TEST(ScriptCompilerChecks, LaterFaultsAreReportedAndCompilationGoesOn) {
  const std::string pad125(125, ' ');
  const std::string pad120(120, ' ');
  RunCases({
      {"(1)", {}, true, {{kNoCommand + "BeforeString:[]\nAfter String:[" + pad125 + "(1)]", kOk}}},
      {"abc(1) LF()", {}, true, {{kNoCommand + "BeforeString:[abc]\nAfter String:[" + pad120 + "(1) LF()]", kOk}}},
      // The text after it reads as the compiler reads it: comments and line ends are blanks.
      {"abc(1)\t// (note, \"x\r\nLF()",
       {},
       true,
       {{kNoCommand + "BeforeString:[abc]\nAfter String:[" + pad120 + "(1) LF()]", kOk}}},
      // A command name before ";" (or anything but "(") is refused and kept as a word.
      {"LF;", {}, true, {{kNoParameters + "String:[LF]", kOk}}},
      {"Wait(LF)", {}, true, {{kNoParameters + "String:[LF]", kOk}, {kNoLabel + "String:[LF]", kOk}}},
      // Only the lower-case "if" needs a block.
      {"if(1) LF()", {}, true, {{kBrace, kOk}}},
      {"If(1) LF()", {}, true, {}},
      // Braces that pass the count only because of quotes.
      {"if(0){ LF() StrOut(\"}\")", {}, true, {{kBrace, kOk}}},
      {"StrOut(\"{\") }", {}, true, {{kBrace, kOk}}},
      // Labels.
      {"a LF() a", {}, true, {{kRepeated + "String:[a]", kOk}}},
      {"ScriptJump(nowhere)", {}, true, {{kNoLabel + "String:[nowhere]", kOk}}},
      {"ScriptCall(\"x.zvs\", there) ScriptJump(here) here", {}, true, {}},
      {"Wait(1 & 2)", {}, true, {{kNoLabel + "String:[&]", kOk}}},
      {"Wait(1 + 2 - 3 * 4 / 5 % 6 > 7 < 8 = 9)", {}, true, {}},
  });
}

// A "{" without its "}" jumps to the end of the script, never to -1; a
// label defined twice keeps its first position.
TEST(ScriptCompilerChecks, BrokenBlocksAndLabelsGetSafeCells) {
  BoxCapture capture;
  ScriptImage image;
  const char* source = "if(0){ LF() StrOut(\"}\") a a";
  ASSERT_TRUE(ScriptCompile(source, std::strlen(source), image));
  // if(0) ; { ; LF() ; StrOut("}") ; a ; a
  ASSERT_EQ(image.code.size(), 11u);
  auto cell = [&](uint32_t word) {
    const uint32_t b = image.operands[word].b;
    return static_cast<int32_t>(image.data[b] | image.data[b + 1] << 8 | image.data[b + 2] << 16 |
                                static_cast<uint32_t>(image.data[b + 3]) << 24);
  };
  EXPECT_EQ(cell(image.code[3]), 11);  // "{" -> the code count
  EXPECT_EQ(cell(image.code[9]), 9);   // a, first definition
  EXPECT_EQ(image.code[9], image.code[10]);
  EXPECT_EQ(capture.Count(), 2u);
}

// Brackets nested beyond what the compiler takes are reported once and
// passed over, so that no text can exhaust the stack.
TEST(ScriptCompilerChecks, DeepNestingIsRefused) {
  const std::string source = "Wait(" + std::string(5000, '(') + "1" + std::string(5000, ')') + ") LF()";
  BoxCapture capture;
  ScriptImage image;
  ASSERT_TRUE(ScriptCompile(source.data(), source.size(), image));
  const std::vector<BoxRecord> boxes = capture.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kBrace);
  // The LF() after the nested area is still compiled.
  ASSERT_GE(image.code.size(), 2u);
  const ScriptOperand& lf = image.operands[image.code[image.code.size() - 2]];
  EXPECT_EQ(lf.type, 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(image.data.data() + lf.a), "LF");
}
