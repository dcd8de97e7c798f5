// What the compiler builds: code words, operand entries and data cells for
// the main constructs of the script language.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "script/compiler.h"

namespace {

// A large script of every construct, written with the blanks, tabs, line
// ends and comments an author leaves between them.
std::string LargeMixedScript() {
  std::string s;
  char line[1024];
  for (int i = 0; s.size() < (400u << 10); ++i) {
    std::snprintf(line, sizeof line,
                  "label%d // a label\r\n"
                  "Flag[%d]\t=  Flag[%d] + %d *\tRandom(10) - 0x%X // comment %d (\" ,\n"
                  "StrOut(\"\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD // %d\",  // a comment, with (brackets\n"
                  "   \"text,\t(%d)\")\n"
                  "if(Flag[Flag[%d] + 1] = %d){ LF()\tKeyWait() } // between\n"
                  "else\n{ GraphicLoad(%d, \"cg\\\\bg%03d.png\", -%d, +%d) }\n"
                  "String[%d] = \"a\" \"b\"  GlobalFlag[%d] = StringLength(String[%d]) ; :\n"
                  "Flag[%d] Random(Random(%d)) Wait(,,%d)\n"
                  "If(Flag[%d]){ ScriptJump(label%d) ScriptCall(\"other.txt\", far%d) }\n"
                  "Flag[%d] = (1 + (2 * Flag[%d])) / 3 %% 7 < 8 > 9\n",
                  i, i % 65536, (i + 1) % 65536, i, i, i, i, i, i % 100, i % 7, i % 16, i % 1000, i, i % 9,
                  i % 65536, i % 10000, i % 65536, i % 300, i % 5, i, i % 65536, i, i, (i * 7) % 65536, i % 50);
    s += line;
  }
  s += "Return() // the end, without a line end";
  return s;
}

int32_t Cell(const ScriptImage& image, uint32_t offset) {
  EXPECT_LE(offset + 4, image.data.size());
  if (offset + 4 > image.data.size()) return 0;
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(image.data[offset + k]) << (8 * k);
  return static_cast<int32_t>(v);
}

std::string Text(const ScriptImage& image, uint32_t offset) {
  EXPECT_LT(offset, image.data.size());
  if (offset >= image.data.size()) return "?";
  return std::string(reinterpret_cast<const char*>(image.data.data() + offset));
}

// One operand in a readable form:
//   command and register names as they are; a word as its text, followed by
//   "@cell" once the cell holds a position; an integer literal as its value,
//   or "%k" (its operand index) when it is a cell that a statement assigns;
//   a text literal in quotes; an element as name[index]; a value slot "$n".
std::string Render(const ScriptImage& image, uint32_t index, const std::set<uint32_t>& assigned) {
  EXPECT_LT(index, image.operands.size());
  if (index >= image.operands.size()) return "?";
  const ScriptOperand& op = image.operands[index];
  switch (op.type) {
    case 0:
      EXPECT_EQ(op.b, 0u);
      EXPECT_EQ(op.c, 0u);
      return Text(image, op.a);
    case 1: {
      EXPECT_EQ(op.c, 0xFFFFFFFFu);
      const int32_t cell = Cell(image, op.b);
      return Text(image, op.a) + (cell == -1 ? "" : "@" + std::to_string(cell));
    }
    case 4:
      EXPECT_EQ(op.a, 0u);
      if (assigned.count(index)) return "%" + std::to_string(index);
      return std::to_string(Cell(image, op.b));
    case 5:
      EXPECT_EQ(op.a, 0u);
      return "\"" + Text(image, op.b) + "\"";
    case 6:
    case 7:
      EXPECT_EQ(op.b, 0u);
      return Text(image, op.a);
    case 8:
    case 9:
      // The index cell belongs to exactly one integer literal operand.
      for (uint32_t k = 0; k < image.operands.size(); ++k) {
        if (image.operands[k].type == 4 && image.operands[k].b == op.c)
          return Text(image, op.a) + "[" + Render(image, k, assigned) + "]";
      }
      ADD_FAILURE() << "element without its index cell";
      return "?";
    case 10:
      EXPECT_LT(op.b, image.slot_count);
      return "$" + std::to_string(op.b);
  }
  ADD_FAILURE() << "operand type " << op.type;
  return "?";
}

// The code words as statements joined by " ; ": a command statement as
// Name(arg, ...), a target followed by a command as "target := Name(...)",
// any other word on its own.
std::string Dump(const ScriptImage& image) {
  // Integer cells that stand as statement words are assignment targets.
  std::set<uint32_t> assigned;
  for (size_t i = 0; i < image.code.size();) {
    const uint32_t w = image.code[i];
    const uint32_t type = w < image.operands.size() ? image.operands[w].type : 99;
    if (type == 4) assigned.insert(w);
    i += type == 0 && i + 1 < image.code.size() ? 2 + image.code[i + 1] : 1;
  }
  auto statement = [&](size_t& i) {
    std::string s = Render(image, image.code[i], assigned) + "(";
    const size_t argc = i + 1 < image.code.size() ? image.code[i + 1] : 0;
    EXPECT_LE(i + 2 + argc, image.code.size());
    for (size_t k = 0; k < argc && i + 2 + k < image.code.size(); ++k)
      s += (k ? ", " : "") + Render(image, image.code[i + 2 + k], assigned);
    i += 2 + argc;
    return s + ")";
  };
  std::string out;
  size_t i = 0;
  while (i < image.code.size()) {
    if (!out.empty()) out += " ; ";
    const uint32_t type = image.code[i] < image.operands.size() ? image.operands[image.code[i]].type : 99;
    if (type == 0) {
      out += statement(i);
    } else if (type != 1 && type != 5 && i + 1 < image.code.size() &&
               image.operands[image.code[i + 1]].type == 0) {
      out += Render(image, image.code[i], assigned) + " := ";
      ++i;
      out += statement(i);
    } else {
      out += Render(image, image.code[i++], assigned);
    }
  }
  return out;
}

struct ImageCase {
  const char* source;
  const char* dump;
};

}  // namespace

// Main constructs, each compiled without a box.
TEST(ScriptCompiler, CompilesConstructs) {
  const ImageCase cases[] = {
      {"LF()", "LF()"},
      {"LF( )", "LF()"},
      {"StrOut(\"abc\", \"de f\")", "StrOut(\"abc\", \"de f\")"},
      {"Flag[1] = 2", "Flag[1] := =(2)"},
      {"Flag[1]=2", "Flag[1] := =(2)"},
      {"Flag[1] =", "Flag[1] := =()"},
      {"Flag[1] = 2 + 3 * 4", "Flag[1] := =(2, +, 3, *, 4)"},
      {"GlobalFlag[3] = Random(10)", "GlobalFlag[3] := Random(10)"},
      {"Flag[1] = Random(10) + 1", "$0 := Random(10) ; Flag[1] := =($0, +, 1)"},
      {"Flag[1] = (1 + 2)", "Flag[1] := =(1, +, 2)"},
      {"Flag[1] = ((7))", "Flag[1] := =(7)"},
      {"Flag[1] = String[2] = \"ab\"", "Flag[1] := =(String[2], =, \"ab\")"},
      {"LF(Random(3))", "$0 := Random(3) ; LF($0)"},
      {"Wait((1+2)*3)", "$0 := =(1, +, 2) ; $1 := =($0, *, 3) ; Wait($1)"},
      {"Wait(Random(Random(2)) + Random(4))",
       "$0 := Random(2) ; $1 := Random($0) ; $2 := Random(4) ; $3 := =($1, +, $2) ; Wait($3)"},
      {"String[2] = \"ab\" \"cd\"", "String[2] := =(\"ab\", \"cd\")"},
      {"GlobalString[9999] = String[0]", "GlobalString[9999] := =(String[0])"},
      // 主人公 = "太郎" and the other two registers.
      {"\x8E\xE5\x90l\x8C\xF6 = \"\x91\xBE\x98Y\"", "\x8E\xE5\x90l\x8C\xF6 := =(\"\x91\xBE\x98Y\")"},
      {"tempglobalstring = \x94\xC4\x97p\x95\xB6\x8E\x9A\x95\xCF\x90\x94",
       "tempglobalstring := =(\x94\xC4\x97p\x95\xB6\x8E\x9A\x95\xCF\x90\x94)"},
      {"Flag = 3", "Flag := =(3)"},
      // A target not followed by "=" takes the result of the next command.
      {"Flag[3] Random(5)", "Flag[3] := Random(5)"},
      {"Flag[3] Wait(Random(2))", "$0 := Random(2) ; Flag[3] := Wait($0)"},
      {"Flag[3]", "Flag[3]"},
      {"Flag[3] here Flag[4]", "Flag[3] ; here@1 ; Flag[4]"},
      // Statements after a right side: a known name after a term starts the next statement.
      {"Flag[1] = 2 Flag[2] = 3 LF()", "Flag[1] := =(2) ; Flag[2] := =(3) ; LF()"},
      {"Flag[1] = 2 + Flag[2] LF()", "Flag[1] := =(2, +, Flag[2]) ; LF()"},
      {"Flag[1] = 2 label", "Flag[1] := =(2) ; label@4"},
      // ";", ":" and "," only separate statements.
      {"LF();PF():LF(),PF()", "LF() ; PF() ; LF() ; PF()"},
      {"Flag[1] = 2; Flag[2] = 3", "Flag[1] := =(2) ; Flag[2] := =(3)"},
      // An empty argument passes nothing (an untyped slot).
      {"Wait(1,,2)", "Wait(1, $0, 2)"},
      {"Wait(1,)", "Wait(1, $0)"},
      // Commas inside brackets and quotes do not split arguments.
      {"Wait((1,2), \"a,b\")", "$0 := =(1, 2) ; Wait($0, \"a,b\")"},
      // Blanks, tabs, line ends and comments.
      {"\tLF ( )\r\n// PF()\n  StrOut(\"a//b\")  // c\n", "LF() ; StrOut(\"a//b\")"},
      // Labels: a definition holds its own position; references share its cell.
      {"start LF() ScriptJump(start)", "start@0 ; LF() ; ScriptJump(start@0)"},
      {"ScriptJump(later) later", "ScriptJump(later@3) ; later@3"},
      {"ScriptCall(\"other.zvs\", there)", "ScriptCall(\"other.zvs\", there)"},
      // Blocks: "{" holds its "}" (or the else block's "{"), "}" its "{".
      {"if(Flag[0]){ LF() }", "if(Flag[0]) ; {@6 ; LF() ; }@3"},
      {"if(Flag[0] = 1){ LF() } else { PF() }",
       "$0 := =(Flag[0], =, 1) ; if($0) ; {@14 ; LF() ; }@9 ; else ; {@17 ; PF() ; }@14"},
      {"If(1){ if(0){ LF() } }", "If(1) ; {@11 ; if(0) ; {@10 ; LF() ; }@7 ; }@3"},
      {"{}{}", "{@1 ; }@0 ; {@3 ; }@2"},
  };
  for (const ImageCase& c : cases) {
    BoxCapture boxes;
    ScriptImage image;
    ASSERT_TRUE(ScriptCompile(c.source, std::strlen(c.source), image)) << c.source;
    EXPECT_EQ(Dump(image), c.dump) << c.source;
    EXPECT_EQ(boxes.Count(), 0u) << c.source;
    ASSERT_FALSE(image.data.empty());
    EXPECT_EQ(image.data.back(), 0) << c.source;
  }
}

// Element indices that are not literals are computed into a fresh integer
// cell by a statement placed before the statement that uses the element.
TEST(ScriptCompiler, ComputedIndexGoesThroughItsOwnCell) {
  const ImageCase cases[] = {
      {"Flag[Flag[0]] = 5", "%3 := =(Flag[0]) ; Flag[%3] := =(5)"},
      {"Wait(Flag[Random(3)])", "%4 := Random(3) ; Wait(Flag[%4])"},
      {"Wait(String[Flag[1] + 1])", "%7 := =(Flag[1], +, 1) ; Wait(String[%7])"},
      {"Wait(Flag[(2)], Flag[])", "Wait(Flag[2], Flag[0])"},
      {"Flag[Flag[0]] = Flag[Flag[1]]", "%3 := =(Flag[0]) ; %8 := =(Flag[1]) ; Flag[%3] := =(Flag[%8])"},
  };
  for (const ImageCase& c : cases) {
    BoxCapture boxes;
    ScriptImage image;
    ASSERT_TRUE(ScriptCompile(c.source, std::strlen(c.source), image)) << c.source;
    EXPECT_EQ(Dump(image), c.dump) << c.source;
    EXPECT_EQ(boxes.Count(), 0u) << c.source;
  }
}

// Statements of many thousand terms or arguments, each holding nested
// commands and bracket groups: the nested statements come first, in the
// order of the terms, and the long statement after them, every word on the
// text line of its statement.
TEST(ScriptCompiler, StatementsOfManyTermsKeepTheirLayout) {
  constexpr int kTerms = 5000;
  std::string sum = "Flag[1] = 0";
  std::string args = "\nWait(";
  std::string nested, terms = "0";
  std::string wait_nested, wait_args;
  int slot = 0;
  for (int k = 0; k < kTerms; ++k) {
    const std::string n = std::to_string(k);
    const std::string a = "$" + std::to_string(slot), b = "$" + std::to_string(slot + 1),
                      c = "$" + std::to_string(slot + 2);
    sum += " + Random(" + n + ") - (" + n + " * Random(" + n + "))";
    nested += a + " := Random(" + n + ") ; " + b + " := Random(" + n + ") ; " + c + " := =(" + n + ", *, " + b + ") ; ";
    terms += ", +, " + a + ", -, " + c;
    slot += 3;
  }
  for (int k = 0; k < kTerms; ++k) {
    const std::string n = std::to_string(k), a = "$" + std::to_string(slot++);
    args += (k ? ", Random(" : "Random(") + n + ")";
    wait_nested += a + " := Random(" + n + ") ; ";
    wait_args += (k ? ", " : "") + a;
  }
  args += ")";
  BoxCapture boxes;
  ScriptImage image;
  const std::string text = sum + args;
  ASSERT_TRUE(ScriptCompile(text.data(), text.size(), image));
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(Dump(image), nested + "Flag[1] := =(" + terms + ") ; " + wait_nested + "Wait(" + wait_args + ")");
  // The sum's words stand on line 0 and end where the Wait statement's
  // nested commands begin, on line 1. Per term, the sum has two statements
  // of 4 words and one of 6 before it, and 4 words of its own.
  const int32_t sum_words = kTerms * (4 + 4 + 6) + 3 + 1 + 4 * kTerms;
  EXPECT_EQ(ScriptSourceLineOf(image.source_lines, sum_words - 1), 0);
  EXPECT_EQ(ScriptSourceLineOf(image.source_lines, sum_words), 1);
  EXPECT_EQ(ScriptSourceLineOf(image.source_lines, int32_t(image.code.size()) - 1), 1);
  EXPECT_EQ(image.source_lines.size(), 2u);
}

// Integer literals: C integers of base 0, clamped to 32 bits; a sign makes
// a negative literal only where an operand is expected.
TEST(ScriptCompiler, IntegerLiteralsAndSigns) {
  const ImageCase cases[] = {
      {"Wait(10, 0x1F, 0X10, 010, 08, 0x, 12abc)", "Wait(10, 31, 16, 8, 0, 0, 12)"},
      {"Wait(2147483647, 2147483648, 0xFFFFFFFF, 99999999999)", "Wait(2147483647, 2147483647, 2147483647, 2147483647)"},
      {"Wait(-2147483648, -2147483649, -0x80000000, -0xFFFFFFFF)",
       "Wait(-2147483648, -2147483648, -2147483648, -2147483648)"},
      {"Wait(-1, +1, - 1)", "$0 := =(-, 1) ; Wait(-1, 1, $0)"},
      {"Flag[1] = 5-1", "Flag[1] := =(5, -, 1)"},
      {"Flag[1] = 5 -1", "Flag[1] := =(5, -, 1)"},
      {"Flag[1] = -1", "Flag[1] := =(-1)"},
      {"Flag[1] = 5*-1", "Flag[1] := =(5, *, -1)"},
      {"Flag[1] = 5 - -1", "Flag[1] := =(5, -, -1)"},
      {"Flag[1] = Flag[2]-1", "Flag[1] := =(Flag[2], -, 1)"},
      {"Flag[1] = (2)-1", "Flag[1] := =(2, -, 1)"},
  };
  for (const ImageCase& c : cases) {
    BoxCapture boxes;
    ScriptImage image;
    ASSERT_TRUE(ScriptCompile(c.source, std::strlen(c.source), image)) << c.source;
    EXPECT_EQ(Dump(image), c.dump) << c.source;
  }
}

// Double-byte characters are stepped over whole, so trail bytes that look
// like "{", "}", "[", "]", "\", "^", "|" or "@" never count as signs, in
// texts, labels and comments alike; a text has no escape character.
TEST(ScriptCompiler, ShiftJisTrailBytesAreNotSigns) {
  // ボ 83 7B, マ 83 7D, ー 81 5B, ゾ 83 5D, ソ 83 5C, タ 83 5E, ポ 83 7C, ァ 83 40.
  const std::string kana = "\x83{\x83}\x81[\x83]\x83\\\x83^\x83|\x83@";
  const ImageCase cases[] = {
      {"StrOut(\"\x83{\x83}\x81[\x83]\x83\\\x83^\x83|\x83@\")", nullptr},
      {"\x83{\x81[ LF() ScriptJump(\x83{\x81[) // \x83{\x83] (\n", "\x83{\x81[@0 ; LF() ; ScriptJump(\x83{\x81[@0)"},
      {"StrOut(\"\x83\\\") LF()", "StrOut(\"\x83\\\") ; LF()"},
      {"StrOut(\"a\\\") LF()", "StrOut(\"a\\\") ; LF()"},
  };
  for (const ImageCase& c : cases) {
    BoxCapture boxes;
    ScriptImage image;
    ASSERT_TRUE(ScriptCompile(c.source, std::strlen(c.source), image)) << c.source;
    EXPECT_EQ(Dump(image), c.dump ? std::string(c.dump) : "StrOut(\"" + kana + "\")") << c.source;
    EXPECT_EQ(boxes.Count(), 0u) << c.source;
  }
}

// Exact layout of the four parts for two small scripts.
TEST(ScriptCompiler, ExactImageLayout) {
  {
    BoxCapture boxes;
    ScriptImage image;
    const char* source = "Flag[1] = 2";
    ASSERT_TRUE(ScriptCompile(source, std::strlen(source), image));
    EXPECT_EQ(image.code, (std::vector<uint32_t>{0, 3, 1, 2}));
    ASSERT_EQ(image.operands.size(), 4u);
    const uint32_t expected[4][4] = {{8, 0, 0, 5}, {4, 0, 5, 0}, {4, 0, 9, 0}, {0, 13, 0, 0}};
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(image.operands[k].type, expected[k][0]) << k;
      EXPECT_EQ(image.operands[k].a, expected[k][1]) << k;
      EXPECT_EQ(image.operands[k].b, expected[k][2]) << k;
      EXPECT_EQ(image.operands[k].c, expected[k][3]) << k;
    }
    EXPECT_EQ(image.data, (std::vector<uint8_t>{'F', 'l', 'a', 'g', 0, 1, 0, 0, 0, 2, 0, 0, 0, '=', 0, 0}));
    EXPECT_EQ(image.slot_count, 0u);
  }
  {
    BoxCapture boxes;
    ScriptImage image;
    const char* source = "a ScriptJump(a) { } LF(Random(1))";
    ASSERT_TRUE(ScriptCompile(source, std::strlen(source), image));
    EXPECT_EQ(image.code, (std::vector<uint32_t>{0, 1, 1, 0, 2, 3, 7, 5, 1, 6, 4, 1, 7}));
    ASSERT_EQ(image.operands.size(), 8u);
    const uint32_t expected[8][4] = {
        {1, 0, 2, 0xFFFFFFFF},   // a
        {0, 6, 0, 0},            // ScriptJump
        {1, 17, 19, 0xFFFFFFFF}, // {
        {1, 23, 25, 0xFFFFFFFF}, // }
        {0, 29, 0, 0},           // LF
        {0, 32, 0, 0},           // Random
        {4, 0, 39, 0},           // 1
        {10, 0, 0, 0},           // slot 0
    };
    for (size_t k = 0; k < 8; ++k) {
      EXPECT_EQ(image.operands[k].type, expected[k][0]) << k;
      EXPECT_EQ(image.operands[k].a, expected[k][1]) << k;
      EXPECT_EQ(image.operands[k].b, expected[k][2]) << k;
      EXPECT_EQ(image.operands[k].c, expected[k][3]) << k;
    }
    ASSERT_EQ(image.data.size(), 44u);
    EXPECT_EQ(Cell(image, 2), 0);   // label a at line 0
    EXPECT_EQ(Cell(image, 19), 5);  // "{" at 4 -> its "}" at 5
    EXPECT_EQ(Cell(image, 25), 4);  // "}" -> its "{"
    EXPECT_EQ(Text(image, 6), "ScriptJump");
    EXPECT_EQ(Text(image, 32), "Random");
    EXPECT_EQ(Cell(image, 39), 1);
    EXPECT_EQ(image.data[43], 0);
    EXPECT_EQ(image.slot_count, 1u);
  }
}

TEST(ScriptCompiler, EmptyTextGivesEmptyImage) {
  BoxCapture boxes;
  ScriptImage image;
  EXPECT_TRUE(ScriptCompile(nullptr, 0, image));
  EXPECT_TRUE(image.code.empty());
  EXPECT_TRUE(image.operands.empty());
  EXPECT_EQ(image.data, std::vector<uint8_t>{0});
  EXPECT_EQ(image.slot_count, 0u);
  // The text need not be zero-terminated: only size bytes are read.
  const char text[] = {'L', 'F', '(', ')', 'P', 'F'};
  EXPECT_TRUE(ScriptCompile(text, 4, image));
  EXPECT_EQ(Dump(image), "LF()");
  EXPECT_EQ(boxes.Count(), 0u);
}

namespace {

// A checksum of the image's code words, operands and data block.
uint64_t ImageChecksum(const ScriptImage& image) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  auto mix = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      h ^= static_cast<const unsigned char*>(p)[i];
      h *= 1099511628211ull;
    }
  };
  mix(image.code.data(), image.code.size() * sizeof(uint32_t));
  mix(image.operands.data(), image.operands.size() * sizeof(ScriptOperand));
  mix(image.data.data(), image.data.size());
  mix(&image.slot_count, sizeof image.slot_count);
  return h;
}

}  // namespace

// The image of a large script stays byte for byte what it was when this
// test was written: the sizes of its parts and a checksum of their bytes.
TEST(ScriptCompiler, ALargeMixedScriptCompilesToItsKnownImage) {
  BoxCapture boxes;
  const std::string text = LargeMixedScript();
  ASSERT_EQ(text.size(), 409755u);
  ScriptImage image;
  ASSERT_TRUE(ScriptCompile(text.data(), text.size(), image));
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(image.code.size(), 87314u);
  EXPECT_EQ(image.operands.size(), 48166u);
  EXPECT_EQ(image.data.size(), 237166u);
  EXPECT_EQ(image.slot_count, 5712u);
  EXPECT_EQ(ImageChecksum(image), 0x9f67eaee0b1f4ed1ull);
  // The words keep the text lines of their statements: the second
  // statement of the script stands on its second line.
  EXPECT_EQ(ScriptSourceLineOf(image.source_lines, 0), 0);
  EXPECT_EQ(ScriptSourceLineOf(image.source_lines, 1), 1);
}
