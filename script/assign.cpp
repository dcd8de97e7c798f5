#include "script/assign.h"

#include <cstring>
#include <string>

namespace {

// A term that contributes a text: a text argument that is not a word. A
// slot whose content is a text counts, whatever its operand says.
bool IsStringTerm(const ScriptArg& a) { return a.IsText() && a.type != OperandWord; }

// A term that contributes an integer: an integer argument, or an integer
// operand that passes no argument (a bare "Flag", an element whose index was
// out of range), which counts as 0.
bool IsIntegerTerm(const ScriptArg& a) {
  return a.IsInt() || (a.IsNull() && OperandIsIntegerType(a.type)) ||
         (a.IsText() && a.null_text && a.type == OperandIntSlot);
}

bool IsWord(const ScriptArg& a, const char* text) {
  return a.type == OperandWord && a.IsText() && std::strcmp(a.text, text) == 0;
}

int Precedence(char op) {
  switch (op) {
    case '%':
    case '*':
    case '/':
      return 9;
    case '+':
    case '-':
      return 8;
    case '<':
    case '=':
    case '>':
      return 7;
    default:
      return 0;
  }
}

int32_t Apply(char op, int32_t l, int32_t r) {
  uint32_t ul = static_cast<uint32_t>(l), ur = static_cast<uint32_t>(r);
  switch (op) {
    case '+':
      return static_cast<int32_t>(ul + ur);
    case '-':
      return static_cast<int32_t>(ul - ur);
    case '*':
      return static_cast<int32_t>(ul * ur);
    case '/':
      if (l == 0 || r == 0) return 0;
      return static_cast<int32_t>(static_cast<int64_t>(l) / r);  // INT_MIN / -1 wraps to INT_MIN
    case '%':
      if (l == 0 || r == 0) return 0;
      return static_cast<int32_t>(static_cast<int64_t>(l) % r);
    case '<':
      return l < r ? 1 : 0;
    case '>':
      return l > r ? 1 : 0;
    case '=':
      return l == r ? 1 : 0;
    default:
      return 0;
  }
}

std::optional<ScriptValue> JoinOrCompare(int32_t argc, const ScriptArg* argv) {
  int equals = 0;
  for (int32_t i = 0; i < argc; ++i)
    if (IsWord(argv[i], "=")) ++equals;
  if (equals > 0) {
    std::string left, right;
    int side = 0;
    for (int32_t i = 0; i < argc && side < 2; ++i) {
      if (IsWord(argv[i], "=")) {
        ++side;
      } else if (IsStringTerm(argv[i])) {
        (side == 0 ? left : right) += argv[i].Text();
      }
    }
    return ScriptValue::Integer(left == right ? 1 : 0);
  }
  std::string joined;
  for (int32_t i = 0; i < argc; ++i)
    if (IsStringTerm(argv[i])) joined += argv[i].Text();
  if (joined.empty()) return std::nullopt;
  return ScriptValue::String(std::move(joined));
}

}  // namespace

int32_t ScriptEvaluateInteger(int32_t argc, const ScriptArg* argv) {
  if (argc > kMaxArguments) argc = kMaxArguments;
  // Output queue in postfix order: an operator is stored as its character,
  // a value with op 0.
  struct Item {
    char op;
    int32_t value;
  };
  Item output[kMaxArguments];
  char stack[kMaxArguments];
  int n_out = 0, n_stack = 0;
  for (int32_t i = 0; i < argc; ++i) {
    const ScriptArg& a = argv[i];
    if (a.type == OperandWord) {
      char op = a.Text()[0];
      int prec = Precedence(op);
      if (prec == 0) continue;
      while (n_stack > 0 && Precedence(stack[n_stack - 1]) >= prec) output[n_out++] = {stack[--n_stack], 0};
      stack[n_stack++] = op;
    } else if (IsIntegerTerm(a)) {
      output[n_out++] = {0, a.Int()};
    }
  }
  while (n_stack > 0) output[n_out++] = {stack[--n_stack], 0};

  int32_t values[kMaxArguments];
  int n_values = 0;
  for (int i = 0; i < n_out; ++i) {
    if (output[i].op == 0) {
      values[n_values++] = output[i].value;
      continue;
    }
    // A malformed line (operators in a row or at an end) lacks values: they count as 0.
    int32_t r = n_values > 0 ? values[--n_values] : 0;
    int32_t l = n_values > 0 ? values[--n_values] : 0;
    values[n_values++] = Apply(output[i].op, l, r);
  }
  return n_values > 0 ? values[n_values - 1] : 0;
}

std::optional<ScriptValue> CommandAssign(classScriptEngine&, int32_t argc, const ScriptArg* argv) {
  if (argc <= 0) return std::nullopt;
  const ScriptArg& first = argv[0];
  uint32_t t = first.type;
  bool string_line = IsStringTerm(first) || (first.IsNull() && OperandIsStringType(t));
  if (string_line && !(first.IsText() && t == OperandIntSlot && first.null_text)) {
    if (argc == 1) {
      if (!first.IsText() || first.null_text) return std::nullopt;
      return ScriptValue::String(first.text);
    }
    return JoinOrCompare(argc, argv);
  }
  if (t == OperandSlot || t == OperandCommand) return ScriptValue();
  if (argc == 1) {
    if (t == OperandWord) return ScriptValue();
    return ScriptValue::Integer(first.Int());
  }
  return ScriptValue::Integer(ScriptEvaluateInteger(argc, argv));
}
