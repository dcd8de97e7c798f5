// The "=" command: integer expressions, string joins and comparisons.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "script_runner.h"

namespace {

// Terms written as space-separated tokens: a number is an integer literal,
// 'text' a text literal ('' empty), F<n> Flag[n], S<n> String[n], G<n>
// GlobalFlag[n], anything else an operator word.
std::vector<uint32_t> Terms(ScriptImageBuilder& b, const std::string& line) {
  std::vector<uint32_t> out;
  std::istringstream in(line);
  std::string t;
  while (in >> t) {
    if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
      out.push_back(b.Text(t.substr(1, t.size() - 2)));
    } else if ((t[0] >= '0' && t[0] <= '9') || (t.size() > 1 && t[0] == '-')) {
      out.push_back(b.Int(static_cast<int32_t>(std::stoll(t))));
    } else if (t.size() > 1 && (t[0] == 'F' || t[0] == 'S' || t[0] == 'G')) {
      int32_t n = std::stoi(t.substr(1));
      out.push_back(t[0] == 'F' ? b.Flag(n) : t[0] == 'S' ? b.String(n) : b.GlobalFlag(n));
    } else {
      out.push_back(b.Op(t));
    }
  }
  return out;
}

struct IntCase {
  const char* terms;
  int32_t expected;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << "Flag[1] = " << c.terms; }

class IntegerExpression : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntegerExpression, GivesFlag1) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Assign(b.Flag(5), {b.Int(INT32_MAX)});
  b.Assign(b.Flag(6), {b.Int(INT32_MIN)});
  b.Assign(b.Flag(1), {b.Int(-99)});
  b.Assign(b.Flag(1), Terms(b, GetParam().terms));
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), GetParam().expected);
  EXPECT_EQ(run.Boxes().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntegerExpression,
    ::testing::Values(IntCase{"2 + 3 * 4", 14}, IntCase{"10 - 4 - 3", 3}, IntCase{"7 / 2", 3},
                      IntCase{"1 + 2 = 3", 1}, IntCase{"2 * 3 - 8 / 4 % 3", 4}, IntCase{"-7 / 2", -3},
                      IntCase{"5 / 0", 0}, IntCase{"0 / 5", 0}, IntCase{"5 % 0", 0}, IntCase{"-7 % 3", -1},
                      IntCase{"7 % -3", 1}, IntCase{"3 < 4", 1}, IntCase{"4 < 3", 0}, IntCase{"4 > 3", 1},
                      IntCase{"1 + 1 > 1 + 2", 0}, IntCase{"F5 + 1", INT32_MIN}, IntCase{"F6 - 1", INT32_MAX},
                      IntCase{"F5 * 2", -2}, IntCase{"F6 / -1", INT32_MIN}, IntCase{"F6 % -1", 0},
                      IntCase{"F6 * -1", INT32_MIN}, IntCase{"42", 42}, IntCase{"F5", INT32_MAX},
                      // Malformed lines read no value that was never pushed: a missing one is 0.
                      IntCase{"1 +", 1}, IntCase{"* 3", 0}, IntCase{"+", 0},
                      // Words that are not operators and string terms are passed over.
                      IntCase{"1 + 'ab' 2", 3}, IntCase{"4 foo * 2", 8}));

struct StringCase {
  const char* setup;  // String[1] := this text first ('-' leaves it null)
  const char* terms;  // the right side of String[2] = ...
  const char* expected;  // String[2] afterwards ('-' = null)
  int32_t flag;          // Flag[2] after Flag[2] = <terms> (comparison result), -1 = not checked
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << "String[2] = " << c.terms; }

class StringExpression : public ::testing::TestWithParam<StringCase> {};

TEST_P(StringExpression, JoinsAndCompares) {
  const StringCase& c = GetParam();
  ScriptRunner run;
  ScriptImageBuilder b;
  if (std::string(c.setup) != "-") b.Assign(b.String(1), {b.Text(c.setup)});
  b.Assign(b.Flag(2), {b.Int(-1)});
  b.Assign(b.String(2), Terms(b, c.terms));
  b.Assign(b.Flag(2), Terms(b, c.terms));
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  if (std::string(c.expected) == "-")
    EXPECT_FALSE(run.String(2).has_value());
  else
    EXPECT_EQ(run.String(2).value_or("(null)"), c.expected);
  if (c.flag != -1) {
    EXPECT_EQ(run.Flag(2), c.flag);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StringExpression,
    ::testing::Values(StringCase{"-", "'ab' + 'cd'", "ab" "cd", -1},
                      StringCase{"-", "'ab' + 5 + 'cd'", "abcd", -1},    // integer terms contribute nothing
                      StringCase{"-", "'' + ''", "-", -1},               // empty join: target unchanged
                      StringCase{"xy", "S1 + '!'", "xy!", -1},
                      // A comparison gives an integer; stored into a text it gives an empty text.
                      StringCase{"abcd", "S1 = 'abcd'", "", 1},
                      StringCase{"abc", "S1 = 'abcd'", "", 0},
                      StringCase{"abcd", "S1 = 'ab' 'cd'", "", 1},       // both sides are joined first
                      StringCase{"ab", "S1 = 'ab' = 'zz'", "", 1},       // terms after a second "=" are ignored
                      StringCase{"", "S1 = ''", "", 1},
                      // Shift-JIS texts whose trail bytes are '{', '}' and '[' (ボ, マ, ゼ).
                      StringCase{"\x83\x7B", "S1 + '\x83\x7D\x83\x5B'", "\x83\x7B\x83\x7D\x83\x5B", -1},
                      StringCase{"\x83\x7B\x83\x5B", "S1 = '\x83\x7B\x83\x5B'", "", 1},
                      StringCase{"\x83\x7B", "S1", "\x83\x7B", 0}));

TEST(ScriptAssign, IntegerLineIgnoresStringTerms) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Assign(b.String(1), {b.Text("7")});
  b.Assign(b.Flag(1), {b.Int(2), b.Op("+"), b.String(1), b.Op("+"), b.Int(3)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 5);
}

TEST(ScriptAssign, EqualsWithoutTermsCallsNothing) {
  ScriptRunner run;
  ScriptImageBuilder b;
  b.Assign(b.Flag(1), {b.Int(3)});
  b.Assign(b.Flag(1), {});
  b.Assign(b.Flag(2), {b.Flag(1)});
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 3);
  EXPECT_EQ(run.Flag(2), 3);
}

TEST(ScriptAssign, ParenthesisedPartsComeThroughSlots) {
  // Flag[1] = (1 + 2) * (10 - 4): each group is a statement into a slot.
  ScriptRunner run;
  ScriptImageBuilder b;
  uint32_t s1 = b.Slot(), s2 = b.Slot();
  b.Assign(s1, {b.Int(1), b.Op("+"), b.Int(2)});
  b.Assign(s2, {b.Int(10), b.Op("-"), b.Int(4)});
  b.Assign(b.Flag(1), {s1, b.Op("*"), s2});
  uint32_t s3 = b.Slot();
  b.Assign(b.Flag(2), {s3});  // a slot that never got a value gives 0
  run.AddImage("start.zvs", b);
  ASSERT_TRUE(run.Run("start.zvs"));
  EXPECT_EQ(run.Flag(1), 18);
  EXPECT_EQ(run.Flag(2), 0);
}

}  // namespace
