// The script compiler: script text (Shift-JIS) into a script image.
//
// ScriptCompile runs six source checks over the raw text, then compiles it
// statement by statement, reading it as one line (comments removed, white
// space collapsed) without making that copy, then fills in the jump targets of blocks and the
// positions of labels and checks every label reference. Errors are shown in
// message boxes captioned "Zuvo Compiler Error"; only a failed source check
// makes the compilation fail.
//
// What the image holds, construct by construct (the interpreter relies on it):
//   command statement    [command][argc][arg 1]...[arg argc]
//   value into a target  [target][command][argc][args]: the target word makes
//                        the next command's result go into it. An assignment
//                        with one plain term is [target][=][1][term]; with
//                        several terms [target][=][n][term, operator word, ...];
//                        with one nested command the command itself.
//   nested command       [slot][command][argc][args] before the statement that
//                        uses it; the same slot operand is the argument.
//   "{", "}", "else",    one type-1 word each. "{" cell: index of its "}", or of
//   labels               the next "{" when "} else {" follows; "}" cell: index of
//                        its "{"; a label's cell: the index of its definition.
// Operands are {type, a, b, c} with a, b, c data offsets (or a slot index):
//   0 command  {name, 0, 0}          (one entry per name)
//   1 word     {text, cell, -1}      (one entry per text; "{" "}" each their own)
//   4 integer  {0, cell, 0}          5 string {0, text, 0}
//   6 flag name {name, 0, 0}         7 register or table name {name, 0, 0}
//   8/9 element {name, 0, index cell} 10 value slot {0, slot index, 0}
#include "script/compiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/error_log.h"
#include "platform/msgbox.h"
#include "platform/sjis.h"
#include "platform/win_codes.h"
#include "script/command_table.h"
#include "script/value.h"

namespace {

constexpr char kCaption[] = "Zuvo Compiler Error";
// Quotation Symmetry Error（クォーテーション対応エラー）\nLine:  [%12d]\nString:[%s]
constexpr char kQuotationText[] = "Quotation Symmetry Error\x81i\x83N\x83H\x81[\x83" "e\x81[\x83V\x83\x87\x83\x93\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j\nLine:  [%12d]\nString:[%s]";
// Parenthesis Symmetry Error（括弧()対応エラー）\nSymmetry Difference Count:[%12d]\nLine:                     [%12d]\nString:                   [%s]
constexpr char kRoundText[] = "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA()\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j\nSymmetry Difference Count:[%12d]\nLine:                     [%12d]\nString:                   [%s]";
// Flag Discrimination search Error（Flag識別子エラー []の前に"Flag""GlobalFlag"等が見つかりません）\nSymmetry Difference Count:[%12d]\nLine:                     [%12d]\nString:                   [%s]
constexpr char kFlagNameText[] = "Flag Discrimination search Error\x81iFlag\x8E\xAF\x95\xCA\x8Eq\x83G\x83\x89\x81[ []\x82\xCC\x91O\x82\xC9\"Flag\"\"GlobalFlag\"\x93\x99\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81j\nSymmetry Difference Count:[%12d]\nLine:                     [%12d]\nString:                   [%s]";
// Parenthesis Symmetry Error（括弧[]対応エラー）\nSymmetry Difference Count:[%12d]\nLine:                     [%12d]\nString:                   [%s]
constexpr char kSquareText[] = "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA[]\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j\nSymmetry Difference Count:[%12d]\nLine:                     [%12d]\nString:                   [%s]";
// Parenthesis Symmetry Error（括弧{}対応エラー）\nSymmetry Difference Count:[%12d]\nLine:                     [%12d]\nString:                   [%s]
constexpr char kCurlyText[] = "Parenthesis Symmetry Error\x81i\x8A\x87\x8C\xCA{}\x91\xCE\x89\x9E\x83G\x83\x89\x81[\x81j\nSymmetry Difference Count:[%12d]\nLine:                     [%12d]\nString:                   [%s]";
// Calculation Method Error（計算記号エラー）\nLine:  [%12d]\nString:[%c%c]
constexpr char kSignText[] = "Calculation Method Error\x81i\x8Cv\x8EZ\x8BL\x8D\x86\x83G\x83\x89\x81[\x81j\nLine:  [%12d]\nString:[%c%c]";
// Double-byte Space Character Error（全角スペースエラー）\nLine:  [%12d]\nString:[%s]
constexpr char kWideSpaceText[] = "Double-byte Space Character Error\x81i\x91S\x8Ap\x83X\x83y\x81[\x83X\x83G\x83\x89\x81[\x81j\nLine:  [%12d]\nString:[%s]";
// Command not found (引数エリアに対する命令が見つかりません) \n\nBeforeString:[%s]\nAfter String:[%128.128s]
constexpr char kCommandNotFoundText[] = "Command not found (\x88\xF8\x90\x94\x83G\x83\x8A\x83" "A\x82\xC9\x91\xCE\x82\xB7\x82\xE9\x96\xBD\x97\xDF\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) \n\nBeforeString:[%s]\nAfter String:[%128.128s]";
// Command Parameter not found (命令に対する引数エリアが見つかりません) \n\nString:[%s]
constexpr char kParameterNotFoundText[] = "Command Parameter not found (\x96\xBD\x97\xDF\x82\xC9\x91\xCE\x82\xB7\x82\xE9\x88\xF8\x90\x94\x83G\x83\x8A\x83" "A\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) \n\nString:[%s]";
// 括弧対応エラー
constexpr char kBraceText[] = "\x8A\x87\x8C\xCA\x91\xCE\x89\x9E\x83G\x83\x89\x81[";
// LABEL repetition (同一ラベルが重複しています) \n\nString:[%s]
constexpr char kLabelRepetitionText[] = "LABEL repetition (\x93\xAF\x88\xEA\x83\x89\x83x\x83\x8B\x82\xAA\x8F" "d\x95\xA1\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7) \n\nString:[%s]";
// LABEL not found (対応ラベルが見つかりません) \n\nString:[%s]
constexpr char kLabelNotFoundText[] = "LABEL not found (\x91\xCE\x89\x9E\x83\x89\x83x\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) \n\nString:[%s]";

// String registers: 主人公 and 汎用文字変数.
constexpr char kHeroName[] = "\x8E\xE5\x90l\x8C\xF6";
constexpr char kGeneralStringName[] = "\x94\xC4\x97p\x95\xB6\x8E\x9A\x95\xCF\x90\x94";


constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr size_t kLineTextMax = 511;
constexpr size_t kAfterTextMax = 128;
// Brackets nested deeper than this are not compiled (a box reports them), so
// that a hostile text cannot exhaust the stack.
constexpr int kMaxNesting = 200;

// The names of the interpreter's command table, in a set for quick lookup.
bool IsCommandName(std::string_view name) {
  static const std::unordered_set<std::string_view> names = [] {
    std::unordered_set<std::string_view> set;
    const std::span<CommandEntry> table = CommandTable();
    for (size_t i = 0; i < table.size() && i < static_cast<size_t>(kCommandCount); ++i) set.insert(table[i].name);
    return set;
  }();
  return names.count(name) != 0;
}
bool IsFlagName(std::string_view n) { return n == "Flag" || n == "GlobalFlag"; }
bool IsStringName(std::string_view n) {
  return n == kHeroName || n == "tempglobalstring" || n == kGeneralStringName || n == "String" || n == "GlobalString";
}
// The names that may carry an index in "[ ]".
bool IsIndexedName(std::string_view n) { return n == "Flag" || n == "GlobalFlag" || n == "String" || n == "GlobalString"; }

// Character classes. Token delimiters are the characters of
// " +-*=/()\"?^|&!%[]><;:{}"; names run up to a delimiter, a comma or a
// line-end character. Bytes of double-byte characters are never classified:
// every scan steps over a lead byte and its trail byte together.
enum : uint8_t { kDelimiter = 1, kNameChar = 2, kDigit = 4, kSign = 8, kSecondSign = 16, kOperator = 32, kRightSign = 64 };

struct CharTable {
  uint8_t bits[256] = {};
  constexpr CharTable() {
    for (int c = 0; c < 256; ++c) bits[c] = kNameChar;
    for (const char* d = " +-*=/()\"?^|&!%[]><;:{}"; *d; ++d) bits[static_cast<uint8_t>(*d)] = kDelimiter;
    bits[static_cast<uint8_t>(',')] = 0;
    bits[static_cast<uint8_t>('\t')] = 0;
    bits[static_cast<uint8_t>('\r')] = 0;
    bits[static_cast<uint8_t>('\n')] = 0;
    for (int c = '0'; c <= '9'; ++c) bits[c] |= kDigit;
    for (const char* s = "+-*=/%<>"; *s; ++s) bits[static_cast<uint8_t>(*s)] |= kSign;
    for (const char* s = "*=/%<>"; *s; ++s) bits[static_cast<uint8_t>(*s)] |= kSecondSign;
    for (const char* s = "^|&%-+/*=><"; *s; ++s) bits[static_cast<uint8_t>(*s)] |= kOperator;
    for (const char* s = "%*+-/<=>^"; *s; ++s) bits[static_cast<uint8_t>(*s)] |= kRightSign;
  }
};
constexpr CharTable kChars;

inline bool Is(char c, uint8_t cls) { return (kChars.bits[static_cast<uint8_t>(c)] & cls) != 0; }

// Length of the character at pos inside [.., end): a lead byte followed by
// another byte is a pair.
inline size_t CharLen(const char* t, size_t pos, size_t end) {
  return (SjisIsLeadByte(static_cast<uint8_t>(t[pos])) && pos + 1 < end) ? 2 : 1;
}

int ClampInt(long long v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

// Boxes shown by the compile running on this thread (see ScriptCompile's `quiet`).
thread_local size_t t_reports = 0;
// The most boxes one compile shows: a script with thousands of faults must
// not ask the player to press OK thousands of times. The faults past it are
// counted and told in one last box; whether the script runs is decided as
// without the cap (only a failed source check refuses it).
constexpr size_t kCompileBoxLimit = 20;
thread_local size_t t_compile_boxes = 0;
thread_local size_t t_compile_withheld = 0;

// The name of the script being compiled on this thread; empty when the
// compile leaves no lines in error.log (a text compiled without a file).
thread_local std::string_view t_script_name;

// A fault as error.log notes it: what it is, and the line of the script
// text it lies on (from 0, as the boxes count; -1 when it is not known).
struct FaultNote {
  std::string what;
  int64_t line = -1;
};

// Writes the note's line, "what at name:line" with the line counted from 1
// as an editor counts, when the compile has a script name.
void LogFault(const FaultNote& note) {
  if (t_script_name.empty()) return;
  std::string text = note.what + " at " + std::string(t_script_name);
  if (note.line >= 0) text += ":" + std::to_string(note.line + 1);
  ErrorLogWrite(text);
}

// Whether the next fault gets its box and its error.log line (else it is
// only counted).
bool BoxAllowed(const FaultNote& note) {
  ++t_reports;
  if (t_compile_boxes >= kCompileBoxLimit) {
    ++t_compile_withheld;
    return false;
  }
  ++t_compile_boxes;
  LogFault(note);
  return true;
}

void ReportOk(const std::string& text, const FaultNote& note) {
  if (BoxAllowed(note)) ShowMessageBox(kCaption, text, win::MB_OK | win::MB_ICONERROR);
}
// A Retry/Cancel box; true when the check is to go on (Retry, or the box
// withheld, so that the rest are counted).
bool ReportRetry(const std::string& text, const FaultNote& note) {
  if (!BoxAllowed(note)) return true;
  return ShowMessageBox(kCaption, text, win::MB_RETRYCANCEL | win::MB_ICONERROR) == win::IDRETRY;
}

// After a compile that reached the box limit: one box telling how many
// faults were not shown, and the same in error.log.
void TellWithheldFaults() {
  if (t_compile_withheld == 0) return;
  const std::string text =
      Format("%d more faults were found in this script and are not shown.", int(t_compile_withheld));
  LogFault(FaultNote{text, -1});
  ShowMessageBox(kCaption, text, win::MB_OK | win::MB_ICONERROR);
}

// At most max bytes of t[start..end) without cutting a double-byte character.
std::string Clip(const char* t, size_t start, size_t end, size_t max) {
  size_t i = start;
  while (i < end) {
    const size_t len = CharLen(t, i, end);
    if (i + len - start > max) break;
    i += len;
  }
  return std::string(t + start, i - start);
}

// The line that starts at start, without its line end, at most 511 bytes.
std::string LineText(const char* t, size_t n, size_t start) {
  size_t end = start;
  while (end < n && t[end] != '\n' && t[end] != '\r') {
    const size_t len = CharLen(t, end, n);
    if (end + len - start > kLineTextMax) break;
    end += len;
  }
  return std::string(t + start, end - start);
}

// ---------------------------------------------------------------------------
// Source checks

struct SourceChar {
  size_t pos = 0;
  size_t len = 0;
  bool quoted = false;  // inside double quotes, or a quote mark itself
};

// Walks the raw text character by character, passing over "//" comments
// outside quotes. A line end always closes an open quote.
class SourceScan {
 public:
  SourceScan(const char* t, size_t n) : t_(t), n_(n) {}

  bool Next(SourceChar& ch) {
    if (after_line_end_) {
      ++line_;
      line_start_ = i_;
      after_line_end_ = false;
    }
    while (i_ < n_) {
      const char c = t_[i_];
      if (!quote_ && c == '/' && i_ + 1 < n_ && t_[i_ + 1] == '/') {
        i_ += 2;
        while (i_ < n_ && t_[i_] != '\n') i_ += CharLen(t_, i_, n_);
        continue;
      }
      ch.pos = i_;
      ch.len = CharLen(t_, i_, n_);
      ch.quoted = quote_ || (ch.len == 1 && c == '"');
      i_ += ch.len;
      if (ch.len == 1 && c == '"') {
        quote_ = !quote_;
      } else if (ch.len == 1 && c == '\n') {
        quote_ = false;
        after_line_end_ = true;
      }
      return true;
    }
    return false;
  }

  // Number of line feeds before the last character returned, and where its line starts.
  size_t line() const { return line_; }
  size_t line_start() const { return line_start_; }
  bool in_quote() const { return quote_; }

 private:
  const char* t_;
  size_t n_;
  size_t i_ = 0;
  size_t line_ = 0;
  size_t line_start_ = 0;
  bool quote_ = false;
  bool after_line_end_ = false;
};

// Position of a fault: the line (number of line feeds before it) and where
// that line starts; for the bracket checks also the surplus of brackets.
struct Fault {
  size_t line = 0;
  size_t line_start = 0;
  long long count = 0;
  char signs[2] = {};
};

// A surplus of brackets and the last line at whose start they balanced.
struct BracketCount {
  long long count = 0;
  Fault balanced;
  void LineEnd(size_t next_line, size_t next_start) {
    if (count == 0) balanced = Fault{next_line, next_start, 0, {}};
  }
};

// The six source checks, in this order; the first that fails makes the
// compilation fail and the later ones are not made:
//   1. a line end or the end of the text reached inside double quotes (the
//      quote counts as closed at the line end, so each line is its own fault);
//   2. "(" and ")" balance over the whole text, inside quotes too;
//   3. outside quotes, every "[" directly follows one of Flag, GlobalFlag,
//      String, GlobalString as a whole name ("XFlag[1]" is refused here, as
//      the statement compiler could not give it a meaning; a full-width space
//      before the name parts it from what precedes, as a blank does), and
//      "[" "]" balance;
//   4. "{" and "}" balance as in 2;
//   5. after a sign + - * = / % < > the next character that is not a blank,
//      tab, line end or comment is none of * = / % < >;
//   6. no full-width space outside quotes.
// Comments are passed over by all of them. All six are gathered in one pass
// over the text; the faults are then shown check by check.
bool RunSourceChecks(const char* t, size_t n) {
  std::vector<Fault> quote_faults, flag_faults, sign_faults, wide_faults;
  BracketCount round, square, curly;
  size_t token_start = kNone;
  SourceScan scan(t, n);
  SourceChar ch;
  while (scan.Next(ch)) {
    const char c = t[ch.pos];
    if (ch.len == 1) {
      if (c == '(') ++round.count;
      else if (c == ')') --round.count;
      else if (c == '{') ++curly.count;
      else if (c == '}') --curly.count;
    }
    if (ch.len == 1 && c == '\n') {
      if (ch.quoted) quote_faults.push_back(Fault{scan.line(), scan.line_start(), 0, {}});
      round.LineEnd(scan.line() + 1, ch.pos + 1);
      curly.LineEnd(scan.line() + 1, ch.pos + 1);
      square.LineEnd(scan.line() + 1, ch.pos + 1);
      token_start = kNone;
      continue;
    }
    if (ch.quoted) {
      token_start = kNone;
      continue;
    }
    if (ch.len == 2) {
      if (static_cast<uint8_t>(c) == 0x81 && static_cast<uint8_t>(t[ch.pos + 1]) == 0x40) {
        // A full-width space parts names as a blank does: one right before
        // "Flag[1]" is its own fault (check 6), not the flag identifier's.
        wide_faults.push_back(Fault{scan.line(), scan.line_start(), 0, {}});
        token_start = kNone;
      } else if (token_start == kNone) {
        token_start = ch.pos;
      }
      continue;
    }
    if (Is(c, kNameChar)) {
      if (token_start == kNone) token_start = ch.pos;
      continue;
    }
    if (c == '[') {
      ++square.count;
      const std::string_view name =
          token_start == kNone ? std::string_view() : std::string_view(t + token_start, ch.pos - token_start);
      if (!IsIndexedName(name)) flag_faults.push_back(Fault{square.balanced.line, square.balanced.line_start, square.count, {}});
    } else if (c == ']') {
      --square.count;
    } else if (Is(c, kSign)) {
      size_t k = ch.pos + 1;
      while (k < n) {
        const char d = t[k];
        if (d == ' ' || d == '\t' || d == '\r' || d == '\n') {
          ++k;
        } else if (d == '/' && k + 1 < n && t[k + 1] == '/') {
          k += 2;
          while (k < n && t[k] != '\n') k += CharLen(t, k, n);
        } else {
          break;
        }
      }
      if (k < n && Is(t[k], kSecondSign)) sign_faults.push_back(Fault{scan.line(), 0, 0, {c, t[k]}});
    }
    token_start = kNone;
  }
  if (scan.in_quote()) quote_faults.push_back(Fault{scan.line(), scan.line_start(), 0, {}});

  auto line_text = [&](const Fault& f) { return LineText(t, n, f.line_start); };
  auto note = [](std::string what, const Fault& f) { return FaultNote{std::move(what), int64_t(f.line)}; };
  // Retry/Cancel boxes, one per fault until Cancel.
  if (!quote_faults.empty()) {
    for (const Fault& f : quote_faults)
      if (!ReportRetry(Format(kQuotationText, ClampInt(f.line), line_text(f).c_str()),
                       note("Quotation Symmetry Error", f)))
        break;
    return false;
  }
  // The log names the brackets and by how many they differ.
  auto bracket_box = [&](const char* text, const char* brackets, const BracketCount& b) {
    ReportOk(Format(text, ClampInt(b.count), ClampInt(b.balanced.line), line_text(b.balanced).c_str()),
             note(Format("Parenthesis Symmetry Error[%s] %+lld", brackets, b.count), b.balanced));
  };
  if (round.count != 0) {
    bracket_box(kRoundText, "()", round);
    return false;
  }
  if (!flag_faults.empty() || square.count != 0) {
    for (const Fault& f : flag_faults)
      ReportOk(Format(kFlagNameText, ClampInt(f.count), ClampInt(f.line), line_text(f).c_str()),
               note("Flag Discrimination search Error", f));
    if (square.count != 0) bracket_box(kSquareText, "[]", square);
    return false;
  }
  if (curly.count != 0) {
    bracket_box(kCurlyText, "{}", curly);
    return false;
  }
  if (!sign_faults.empty()) {
    for (const Fault& f : sign_faults)
      if (!ReportRetry(Format(kSignText, ClampInt(f.line), f.signs[0], f.signs[1]),
                       note(Format("Calculation Method Error[%c%c]", f.signs[0], f.signs[1]), f)))
        break;
    return false;
  }
  if (!wide_faults.empty()) {
    for (const Fault& f : wide_faults)
      if (!ReportRetry(Format(kWideSpaceText, ClampInt(f.line), line_text(f).c_str()),
                       note("Double-byte Space Character Error", f)))
        break;
    return false;
  }
  return true;
}

// Outside quotes: "//" to the end of its line is dropped; tab, CR and LF
// become blanks; runs of blanks shrink to one. The result is one line: the
// text from i (outside quotes) as the statement compiler reads it, up to
// about `most` bytes.
std::string Normalise(const char* t, size_t n, size_t i, size_t most) {
  std::string out;
  bool quote = false;
  bool blank = false;
  while (i < n && out.size() < most) {
    const char c = t[i];
    const size_t len = CharLen(t, i, n);
    if (quote) {
      out.append(t + i, len);
      if (len == 1 && c == '"') quote = false;
      i += len;
      continue;
    }
    if (c == '/' && i + 1 < n && t[i + 1] == '/') {
      i += 2;
      while (i < n && t[i] != '\n') i += CharLen(t, i, n);
      continue;
    }
    if (len == 1 && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (!blank) out.push_back(' ');
      blank = true;
      ++i;
      continue;
    }
    blank = false;
    out.append(t + i, len);
    if (len == 1 && c == '"') quote = true;
    i += len;
  }
  return out;
}

// An integer literal as a C integer of base 0 ("0x" hexadecimal, a leading
// 0 octal, else decimal), reading the longest valid prefix. The value is
// clamped to 32 bits as the 32-bit C long of the original platform does:
// 0xFFFFFFFF gives 0x7FFFFFFF, -0x80000001 gives -0x80000000.
int32_t ParseInteger(bool negative, std::string_view d) {
  unsigned base = 10;
  size_t i = 0;
  auto digit = [](char c) -> unsigned {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 99;
  };
  if (d.size() > 2 && d[0] == '0' && (d[1] == 'x' || d[1] == 'X') && digit(d[2]) < 16) {
    base = 16;
    i = 2;
  } else if (!d.empty() && d[0] == '0') {
    base = 8;
  }
  uint64_t magnitude = 0;
  for (; i < d.size(); ++i) {
    const unsigned v = digit(d[i]);
    if (v >= base) break;
    magnitude = magnitude * base + v;
    if (magnitude > 0x100000000ull) magnitude = 0x100000000ull;
  }
  if (negative) return magnitude >= 0x80000000ull ? INT32_MIN : -static_cast<int32_t>(magnitude);
  return magnitude > 0x7FFFFFFFull ? INT32_MAX : static_cast<int32_t>(magnitude);
}

// ---------------------------------------------------------------------------
// Statement compilation

// The value of an expression while it is compiled: nothing, a term that
// holds it, or a statement whose result still has to be placed. A
// statement's argument words wait on the compiler's argument stack (see
// Compiler::PushArgument) until it is placed.
struct Value {
  enum Kind { kEmpty, kTerm, kStatement } kind = kEmpty;
  uint32_t term = 0;
  uint32_t command = 0;
  uint32_t argc = 0;      // number of argument words
  size_t args_base = 0;   // the argument stack's depth below the first of them
};

Value TermValue(uint32_t term) {
  Value v;
  v.kind = Value::kTerm;
  v.term = term;
  return v;
}

// Operands are made in the order their tokens are read, each copying its
// text and then its cell to the end of the data block: a command's entry
// when its name is read, then those of its arguments; a flag or string name
// before the operands of its index, and a computed index's fresh cell after
// them; the value slot of a nested command or sub-expression when the
// statement that fills it is emitted (after its arguments); the "=" command's
// entry when the first statement that uses it is emitted. Commands and words
// are made once per text and shared afterwards.
//
// The text is read as it stands: a run of blanks, tabs, line ends and "//"
// comments outside quotes reads as one blank, as if the text had been
// normalised (see Normalise), without a copy of it.
//
// The statements are compiled twice. The first pass only counts the code
// words, operands and data bytes (and shows no box); the second writes them
// into arrays of exactly that size, so that compiling takes little more
// memory than the image it makes.
//
// The argument words of a statement are known before the statements that
// compute nested arguments have all been emitted, yet come after them in the
// code. They wait on an argument stack kept at the far end of the code
// array, which the second pass sizes in full at its start: every word on the
// stack is a word still to be emitted, so the stack never reaches the words
// already emitted, and one huge statement (a sum of a million terms) needs
// no list of its own. Statements are placed in the reverse order of their
// starts, so the stack is only ever taken from its top.
class Compiler {
 public:
  Compiler(const char* text, size_t size, ScriptImage& image) : s_(text), n_(size), image_(image) {}

  void CompileStatements();
  void ResolveBlocksAndLabels();
  void CheckLabelReferences();
  uint32_t slot_count() const { return slots_; }

 private:
  std::string_view View(size_t p, size_t len) const { return std::string_view(s_ + p, len); }
  // A blank of the normalised text starts at p: a blank, tab, line end or comment.
  bool BlankAt(size_t p, size_t end) const {
    const char c = s_[p];
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || (c == '/' && p + 1 < end && s_[p + 1] == '/');
  }
  // Past the run of blanks and comments at p.
  size_t SkipBlanks(size_t p, size_t end) const {
    while (p < end) {
      const char c = s_[p];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++p;
      } else if (c == '/' && p + 1 < end && s_[p + 1] == '/') {
        p += 2;
        while (p < end && s_[p] != '\n') p += CharLen(s_, p, end);
      } else {
        break;
      }
    }
    return p;
  }

  // --- image building (counted only in the first pass)
  uint32_t AppendText(std::string_view text) {
    const auto offset = static_cast<uint32_t>(DataSize());
    if (counting_) {
      data_count_ += text.size() + 1;
      return offset;
    }
    image_.data.insert(image_.data.end(), text.begin(), text.end());
    image_.data.push_back(0);
    return offset;
  }
  uint32_t AppendCell(int32_t value) {
    const auto offset = static_cast<uint32_t>(DataSize());
    if (counting_) {
      data_count_ += 4;
      return offset;
    }
    const auto v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) image_.data.push_back(static_cast<uint8_t>(v >> (8 * k)));
    return offset;
  }
  size_t DataSize() const { return counting_ ? data_count_ : image_.data.size(); }
  int32_t ReadCell(uint32_t offset) const {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(image_.data[offset + k]) << (8 * k);
    return static_cast<int32_t>(v);
  }
  void WriteCell(uint32_t offset, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) image_.data[offset + k] = static_cast<uint8_t>(v >> (8 * k));
  }
  uint32_t AddOperand(uint32_t type, uint32_t a, uint32_t b, uint32_t c) {
    if (counting_) {
      types_.push_back(static_cast<uint8_t>(type));
      return static_cast<uint32_t>(types_.size() - 1);
    }
    image_.operands.push_back(ScriptOperand{type, a, b, c});
    return static_cast<uint32_t>(image_.operands.size() - 1);
  }
  uint32_t TypeOf(uint32_t operand) const { return counting_ ? types_[operand] : image_.operands[operand].type; }
  // The data offset of an integer literal's cell (0 while counting).
  uint32_t CellOf(uint32_t operand) const { return counting_ ? 0 : image_.operands[operand].b; }
  // Makes a flag or string name an element whose index lies in `cell`.
  void MakeElement(uint32_t operand, uint32_t type, uint32_t cell) {
    if (counting_) {
      types_[operand] = static_cast<uint8_t>(type);
      return;
    }
    image_.operands[operand].type = type;
    image_.operands[operand].c = cell;
  }
  // The text an operand's field a points at (commands, words, names).
  std::string_view TextOf(uint32_t operand) const {
    return reinterpret_cast<const char*>(image_.data.data()) + image_.operands[operand].a;
  }
  // Boxes are shown in the second pass only. The error.log line names the
  // fault and the line of the statement being compiled.
  void Report(const std::string& text, std::string what) const {
    if (!counting_) ReportOk(text, FaultNote{std::move(what), statement_line_});
  }
  // After compiling: the fault lies at code word `index`.
  void ReportAt(const std::string& text, std::string what, size_t index) const {
    ReportOk(text, FaultNote{std::move(what), ScriptSourceLineOf(image_.source_lines, int32_t(index))});
  }
  // Commands and words are made once per text; later uses share the entry
  // (so a label's definition and its references share one cell).
  uint32_t MakeCommand(std::string_view name) {
    auto [it, added] = commands_.try_emplace(name, 0);
    if (added) it->second = AddOperand(OperandCommand, AppendText(name), 0, 0);
    return it->second;
  }
  uint32_t MakeWord(std::string_view text) {
    auto [it, added] = words_.try_emplace(text, 0);
    if (added) it->second = MakeBrace(text);
    return it->second;
  }
  // A word of its own, never shared: each "{" and "}" has its own cell.
  uint32_t MakeBrace(std::string_view text) {
    const uint32_t a = AppendText(text);
    const uint32_t b = AppendCell(-1);
    return AddOperand(OperandWord, a, b, kNone);
  }
  uint32_t MakeIntLiteral(int32_t value) { return AddOperand(OperandIntLiteral, 0, AppendCell(value), 0); }
  uint32_t MakeStringLiteral(std::string_view text) { return AddOperand(OperandStringLiteral, 0, AppendText(text), 0); }
  uint32_t MakeName(uint32_t type, std::string_view name) { return AddOperand(type, AppendText(name), 0, 0); }
  uint32_t MakeSlot() { return AddOperand(OperandSlot, 0, slots_++, 0); }
  // Each word keeps the text line of the statement it belongs to: an entry
  // of source_lines where the line changes.
  void Emit(uint32_t word) {
    const size_t index = counting_ ? code_count_++ : emitted_;
    if (statement_line_ != last_line_) {
      last_line_ = statement_line_;
      if (counting_)
        ++line_count_;
      else
        image_.source_lines.push_back(ScriptSourceLine{static_cast<uint32_t>(index), statement_line_});
    }
    if (counting_) return;
    MakeRoom();
    image_.code[emitted_++] = word;
  }
  // Puts the next argument word of the statement being read on the
  // argument stack (the first pass only counts it, in the statement's argc).
  void PushArgument(uint32_t word) {
    if (counting_) return;
    MakeRoom();
    ++stacked_;
    image_.code[image_.code.size() - stacked_] = word;
  }
  // The second pass sized the code array for every word, so there is always
  // room; should the passes ever disagree, the array grows (keeping the
  // stack at its end) rather than overwrite a word.
  void MakeRoom() {
    const size_t size = image_.code.size();
    if (emitted_ + stacked_ < size) return;
    image_.code.resize(std::max<size_t>(2 * size, 16));
    uint32_t* const code = image_.code.data();
    std::memmove(code + image_.code.size() - stacked_, code + size - stacked_, stacked_ * sizeof(uint32_t));
  }
  // The statement being compiled starts at p (never before the last one).
  void StatementAt(size_t p) {
    for (; line_scan_ < p; line_scan_ += CharLen(s_, line_scan_, n_))
      if (s_[line_scan_] == '\n') ++statement_line_;
  }

  bool IsWordText(uint32_t operand, std::string_view text) const {
    return image_.operands[operand].type == OperandWord && TextOf(operand) == text;
  }

  void EmitStatement(const Value& v) {
    Emit(v.command);
    Emit(v.argc);
    EmitArguments(v);
  }
  // Moves v's argument words from the top of the stack to the code.
  void EmitArguments(const Value& v) {
    if (counting_) {
      code_count_ += v.argc;
      return;
    }
    // The stack's top word is the last argument: reverse them in place, then
    // move them down (the stack lies at or past the next code word).
    uint32_t* const code = image_.code.data();
    uint32_t* const first = code + image_.code.size() - v.args_base - v.argc;
    std::reverse(first, first + v.argc);
    std::memmove(code + emitted_, first, v.argc * sizeof(uint32_t));
    emitted_ += v.argc;
    stacked_ = v.args_base;
  }
  uint32_t Place(const Value& v, uint32_t target);

  // --- scanning the normalised text
  size_t NameEnd(size_t p, size_t end) const {
    while (p < end && Is(s_[p], kNameChar)) p += CharLen(s_, p, end);
    return p;
  }
  size_t QuoteEnd(size_t p, size_t end) const {
    while (p < end && s_[p] != '"') p += CharLen(s_, p, end);
    return p;
  }
  // Index of the bracket that closes the one at p (quotes and comments
  // passed over), or end.
  size_t MatchClose(size_t p, size_t end, char open, char close) const {
    size_t depth = 0;
    while (p < end) {
      const char c = s_[p];
      if (c == '"') {
        p = QuoteEnd(p + 1, end);
        if (p < end) ++p;
        continue;
      }
      if (c == '/' && p + 1 < end && s_[p + 1] == '/') {
        p = SkipBlanks(p, end);
        continue;
      }
      if (c == open) {
        ++depth;
      } else if (c == close && --depth == 0) {
        return p;
      }
      p += CharLen(s_, p, end);
    }
    return end;
  }
  size_t RightSideEnd(size_t p, size_t end) const;

  Value ParseExpression(size_t p, size_t end);
  Value ParseTerm(size_t& p, size_t end, bool& expect_operand);
  Value ParseName(size_t& p, size_t name_end, size_t end);
  void CompileArguments(size_t p, size_t end, Value& v);
  uint32_t CompileIndex(size_t p, size_t end);

  size_t NextStatement(size_t i) const {
    const size_t n = image_.code.size();
    if (image_.operands[image_.code[i]].type != OperandCommand) return i + 1;
    if (i + 1 >= n) return n;
    const size_t next = i + 2 + image_.code[i + 1];
    return next < n ? next : n;
  }

  void Start(bool counting);
  void CompileStatementsPass();

  const char* s_;
  size_t n_;
  ScriptImage& image_;
  bool counting_ = false;
  size_t code_count_ = 0;     // code words counted in the first pass
  size_t line_count_ = 0;     // entries of source_lines counted in the first pass
  size_t line_scan_ = 0;      // the text up to here has been counted for its lines
  int32_t statement_line_ = 0;  // the text line of the statement being compiled
  int32_t last_line_ = -1;      // the line of the last word emitted
  size_t data_count_ = 0;     // data bytes counted in the first pass
  size_t emitted_ = 0;        // second pass: code words emitted
  size_t stacked_ = 0;        // second pass: words on the argument stack
  std::vector<uint8_t> types_;  // first pass: the type of each operand
  std::unordered_map<std::string_view, uint32_t> commands_;
  std::unordered_map<std::string_view, uint32_t> words_;
  uint32_t slots_ = 0;
  std::string_view last_name_;
  int depth_ = 0;
};

// Puts a value where it can be used as one operand: a plain term stays
// itself; anything else goes into target (a new value slot when none is
// given). With a target, a plain term is assigned by "=".
uint32_t Compiler::Place(const Value& v, uint32_t target) {
  switch (v.kind) {
    case Value::kTerm:
      if (target == kNone) return v.term;
      Emit(target);
      Emit(MakeCommand("="));
      Emit(1);
      Emit(v.term);
      return target;
    case Value::kEmpty:
      // Nothing at all: a slot that is never filled passes no argument, so
      // an empty argument such as the middle one of "Foo(1,,2)" takes the
      // command's default.
      if (target == kNone) return MakeSlot();
      Emit(target);
      Emit(MakeCommand("="));
      Emit(0);
      return target;
    case Value::kStatement:
      if (target == kNone) target = MakeSlot();
      Emit(target);
      EmitStatement(v);
      return target;
  }
  return target;
}

// An expression over [p, end): its terms, split at blanks and signs. The
// statements that compute nested values are emitted in the order of the
// terms. One term is the value itself; several become an "=" statement.
// ";", ":" and "," separate terms like a blank.
Value Compiler::ParseExpression(size_t p, size_t end) {
  struct DepthGuard {
    int& d;
    explicit DepthGuard(int& depth) : d(depth) { ++d; }
    ~DepthGuard() { --d; }
  } guard(depth_);
  if (depth_ > kMaxNesting) {
    Report(kBraceText, std::string(kBraceText) + "[too deep]");
    return Value();
  }
  auto skip = [&](size_t q) {
    for (;;) {
      q = SkipBlanks(q, end);
      if (q >= end || (s_[q] != ';' && s_[q] != ':' && s_[q] != ',')) return q;
      ++q;
    }
  };
  Value sum;
  sum.args_base = stacked_;
  bool expect_operand = true;
  for (p = skip(p); p < end; p = skip(p)) {
    const Value v = ParseTerm(p, end, expect_operand);
    if (sum.argc == 0 && skip(p) >= end) return v;
    PushArgument(Place(v, kNone));
    ++sum.argc;
  }
  if (sum.argc == 0) return Value();
  sum.kind = Value::kStatement;
  sum.command = MakeCommand("=");
  return sum;
}

// One term at p (not a blank). A "+" or "-" directly followed by a digit is
// the sign of an integer literal only where an operand is expected (at the
// start, or after an operator); after a term it is an operator: "5-1" and
// "5 -1" are 5 minus 1, "-1" and "5*-1" hold the literal -1.
Value Compiler::ParseTerm(size_t& p, size_t end, bool& expect_operand) {
  const char c = s_[p];
  if (c == '"') {
    // A text runs to the next double quote: there is no escape for it.
    const size_t q = QuoteEnd(p + 1, end);
    const uint32_t term = MakeStringLiteral(View(p + 1, q - p - 1));
    p = q < end ? q + 1 : end;
    expect_operand = false;
    return TermValue(term);
  }
  if (c == '(') {
    const size_t q = MatchClose(p, end, '(', ')');
    Value v = ParseExpression(p + 1, q);
    p = q < end ? q + 1 : end;
    expect_operand = false;
    return v;
  }
  const bool sign = (c == '-' || c == '+') && expect_operand && p + 1 < end && Is(s_[p + 1], kDigit);
  if (sign || Is(c, kDigit)) {
    const size_t start = sign ? p + 1 : p;
    const size_t q = NameEnd(start, end);
    const uint32_t term = MakeIntLiteral(ParseInteger(sign && c == '-', View(start, q - start)));
    p = q;
    expect_operand = false;
    return TermValue(term);
  }
  if (Is(c, kOperator)) {
    const uint32_t term = MakeWord(View(p, 1));
    ++p;
    expect_operand = true;
    return TermValue(term);
  }
  expect_operand = false;
  if (Is(c, kNameChar)) return ParseName(p, NameEnd(p, end), end);
  // Any other sign (")", "]", "!", "?", "{", "}") stands as a word of its own.
  const uint32_t term = (c == '{' || c == '}') ? MakeBrace(View(p, 1)) : MakeWord(View(p, 1));
  ++p;
  return TermValue(term);
}

// The name s_[p, name_end): a command with its argument area, a flag or
// string name with an optional index, or a word.
Value Compiler::ParseName(size_t& p, size_t name_end, size_t end) {
  const std::string_view name = View(p, name_end - p);
  last_name_ = name;
  p = name_end;
  if (IsCommandName(name)) {
    size_t r = name_end;
    r = SkipBlanks(r, end);
    if (r < end && s_[r] == '(') {
      Value v;
      v.kind = Value::kStatement;
      v.command = MakeCommand(name);
      const size_t close = MatchClose(r, end, '(', ')');
      CompileArguments(r + 1, close, v);
      p = close < end ? close + 1 : end;
      return v;
    }
    // A command without its argument area (also before ";" or ":") is
    // refused and kept as a word in its place.
    Report(Format(kParameterNotFoundText, std::string(name).c_str()),
           "Command Parameter not found[" + std::string(name) + "]");
    return TermValue(MakeWord(name));
  }
  const bool flag = IsFlagName(name);
  if (!flag && !IsStringName(name)) return TermValue(MakeWord(name));
  const uint32_t op = MakeName(flag ? OperandFlagName : OperandStringName, name);
  if (IsIndexedName(name) && p < end && s_[p] == '[') {
    const size_t close = MatchClose(p, end, '[', ']');
    const uint32_t cell = CompileIndex(p + 1, close);
    MakeElement(op, flag ? OperandFlagElement : OperandStringElement, cell);
    p = close < end ? close + 1 : end;
  }
  return TermValue(op);
}

// The index of an element: the data offset of an integer cell. A literal
// index is its own cell. Any other index (a variable, an element such as
// Flag[Flag[0]], a nested command or an expression) is computed by a
// statement emitted here, before the statement that uses the element, into
// a fresh integer cell of its own. An empty index is 0.
uint32_t Compiler::CompileIndex(size_t p, size_t end) {
  Value v = ParseExpression(p, end);
  if (v.kind == Value::kTerm && TypeOf(v.term) == OperandIntLiteral) return CellOf(v.term);
  const uint32_t cell = MakeIntLiteral(0);
  if (v.kind != Value::kEmpty) Place(v, cell);
  return CellOf(cell);
}

// The argument area [p, end) split at the commas outside quotes and
// brackets, as the arguments of the statement v. An area of blanks has no
// arguments; an empty argument between commas is passed as no argument
// (null).
void Compiler::CompileArguments(size_t p, size_t end, Value& v) {
  v.args_base = stacked_;
  v.argc = 0;
  size_t i = SkipBlanks(p, end);
  if (i >= end) return;
  size_t start = p;
  size_t depth = 0;
  for (i = p;;) {
    if (i >= end || (s_[i] == ',' && depth == 0)) {
      PushArgument(Place(ParseExpression(start, i < end ? i : end), kNone));
      ++v.argc;
      if (i >= end) break;
      start = ++i;
      continue;
    }
    const char c = s_[i];
    if (c == '"') {
      i = QuoteEnd(i + 1, end);
      if (i < end) ++i;
      continue;
    }
    if (c == '/' && i + 1 < end && s_[i + 1] == '/') {
      i = SkipBlanks(i, end);
      continue;
    }
    if (c == '(' || c == '[') {
      ++depth;
    } else if ((c == ')' || c == ']') && depth > 0) {
      --depth;
    }
    i += CharLen(s_, i, end);
  }
}

// The right side of an assignment: blanks, quoted texts, numbers, the signs
// % * + - / < = > ^, bracket groups, and command, flag or string names at
// the start or after a sign. It ends before anything else (",", ":", ";",
// "{", "}", another name, or a known name that follows a term).
size_t Compiler::RightSideEnd(size_t p, size_t end) const {
  bool after_sign = true;
  while (p < end) {
    const char c = s_[p];
    if (BlankAt(p, end)) {
      p = SkipBlanks(p, end);
    } else if (c == '"') {
      p = QuoteEnd(p + 1, end);
      if (p < end) ++p;
      after_sign = false;
    } else if (Is(c, kDigit)) {
      p = NameEnd(p, end);
      after_sign = false;
    } else if (Is(c, kRightSign)) {
      ++p;
      after_sign = true;
    } else if (c == '(' || c == '[') {
      p = MatchClose(p, end, c, c == '(' ? ')' : ']');
      if (p < end) ++p;
      after_sign = false;
    } else if (Is(c, kNameChar)) {
      const size_t q = NameEnd(p, end);
      const std::string_view name = View(p, q - p);
      if (!after_sign || !(IsCommandName(name) || IsFlagName(name) || IsStringName(name))) break;
      p = q;
      after_sign = false;
    } else {
      break;
    }
  }
  return p;
}

// The statements of the whole text. A flag or string name (with its index)
// waits for an "=": the assignment then writes into it. Directly followed by
// a command statement it takes that command's result as an assignment would
// (its word goes right before the command, after the statements of nested
// arguments, so that none of those takes the result). Otherwise it stands as
// a word of its own. ";", ":" and "," between statements only separate them.
void Compiler::CompileStatements() {
  Start(true);
  CompileStatementsPass();
  Start(false);
  CompileStatementsPass();
  image_.code.resize(emitted_);
}

void Compiler::CompileStatementsPass() {
  const size_t n = n_;
  size_t p = 0;
  uint32_t pending = kNone;
  while (p < n) {
    const char c = s_[p];
    if (BlankAt(p, n)) {
      p = SkipBlanks(p, n);
      continue;
    }
    StatementAt(p);
    if (c == '=' && pending != kNone) {
      const size_t q = RightSideEnd(p + 1, n);
      Place(ParseExpression(p + 1, q), pending);
      pending = kNone;
      p = q;
      continue;
    }
    if (pending != kNone && !(Is(c, kNameChar) && IsCommandName(View(p, NameEnd(p, n) - p)))) {
      Emit(pending);
      pending = kNone;
    }
    if (c == ';' || c == ':' || c == ',') {
      ++p;
    } else if (c == '{' || c == '}') {
      Emit(MakeBrace(View(p, 1)));
      ++p;
    } else if (c == '"') {
      const size_t q = QuoteEnd(p + 1, n);
      Emit(MakeStringLiteral(View(p + 1, q - p - 1)));
      p = q < n ? q + 1 : n;
    } else if (c == '(') {
      // An argument area without a command: reported and passed over.
      // The text after it as the normalised text reads, with room for a
      // double-byte character at the cut.
      const std::string after = Normalise(s_, n, p, kAfterTextMax + 2);
      Report(Format(kCommandNotFoundText, std::string(last_name_).c_str(),
                    Clip(after.data(), 0, after.size(), kAfterTextMax).c_str()),
             "Command not found[" + std::string(last_name_) + "]");
      const size_t q = MatchClose(p, n, '(', ')');
      p = q < n ? q + 1 : n;
    } else if (Is(c, kNameChar)) {
      const size_t q = NameEnd(p, n);
      const std::string_view name = View(p, q - p);
      if (IsCommandName(name) || IsFlagName(name) || IsStringName(name)) {
        Value v = ParseName(p, q, n);
        if (v.kind == Value::kStatement) {
          if (pending != kNone) {
            Place(v, pending);
          } else {
            EmitStatement(v);
          }
          pending = kNone;
        } else if (TypeOf(v.term) == OperandWord) {
          if (pending != kNone) Emit(pending);
          pending = kNone;
          Emit(v.term);
        } else {
          pending = v.term;
        }
      } else {
        // Any other name is a label, a statement of its own.
        last_name_ = name;
        Emit(MakeWord(name));
        p = q;
      }
    } else {
      // A stray sign is a one-character word (and so a label).
      Emit(MakeWord(View(p, 1)));
      ++p;
    }
  }
  if (pending != kNone) Emit(pending);
}

// Fills the cells of "{" and "}" words and of label definitions. A "{" whose
// "}" is missing is reported and jumps to the end of the script (never to
// -1); a "}" without its "{" is reported and points at itself. The pairs are
// found first and kept in the braces' own cells (-1 while a brace has no
// partner), then every word is settled in code order, so that the boxes
// come in the order of the script.
void Compiler::ResolveBlocksAndLabels() {
  const size_t n = image_.code.size();
  std::vector<uint32_t> open;
  for (size_t i = 0; i < n; i = NextStatement(i)) {
    const uint32_t w = image_.code[i];
    if (IsWordText(w, "{")) {
      open.push_back(static_cast<uint32_t>(i));
    } else if (IsWordText(w, "}") && !open.empty()) {
      WriteCell(image_.operands[w].b, static_cast<int32_t>(open.back()));
      WriteCell(image_.operands[image_.code[open.back()]].b, static_cast<int32_t>(i));
      open.pop_back();
    }
  }
  for (size_t i = 0; i < n; i = NextStatement(i)) {
    const uint32_t w = image_.code[i];
    const ScriptOperand op = image_.operands[w];
    if (op.type == OperandCommand) {
      // Only the lower-case "if" must be followed by a block.
      if (TextOf(w) == "if") {
        const size_t next = NextStatement(i);
        if (next >= n || !IsWordText(image_.code[next], "{")) ReportAt(kBraceText, std::string(kBraceText) + "[if]", i);
      }
      continue;
    }
    if (op.type != OperandWord) continue;
    const std::string_view text = TextOf(w);
    if (text == "{") {
      const int32_t partner = ReadCell(op.b);
      if (partner < 0) {
        ReportAt(kBraceText, std::string(kBraceText) + "[{]", i);
        WriteCell(op.b, static_cast<int32_t>(n));
        continue;
      }
      size_t target = size_t(partner);
      if (target + 2 < n && IsWordText(image_.code[target + 1], "else") && IsWordText(image_.code[target + 2], "{"))
        target += 2;
      WriteCell(op.b, static_cast<int32_t>(target));
    } else if (text == "}") {
      if (ReadCell(op.b) < 0) {
        ReportAt(kBraceText, std::string(kBraceText) + "[}]", i);
        WriteCell(op.b, static_cast<int32_t>(i));
      }
    } else if (text != "else") {
      if (ReadCell(op.b) == -1) {
        WriteCell(op.b, static_cast<int32_t>(i));
      } else {
        ReportAt(Format(kLabelRepetitionText, std::string(text).c_str()), "LABEL repetition[" + std::string(text) + "]",
                 i);
      }
    }
  }
}

// Makes the compiler ready for a pass over the text. The second pass makes
// the arrays exactly as large as the first one counted.
void Compiler::Start(bool counting) {
  const size_t operands = types_.size();
  counting_ = counting;
  commands_.clear();
  words_.clear();
  slots_ = 0;
  last_name_ = {};
  depth_ = 0;
  line_scan_ = 0;
  statement_line_ = 0;
  last_line_ = -1;
  if (counting) {
    code_count_ = data_count_ = line_count_ = 0;
    types_.clear();
    return;
  }
  std::vector<uint8_t>().swap(types_);
  emitted_ = stacked_ = 0;
  image_.code.resize(code_count_);
  image_.source_lines.reserve(line_count_);
  image_.operands.reserve(operands);
  image_.data.reserve(data_count_ + 1);  // and the zero byte that ends the block
}

// Every word argument that names a label must have a definition; operator
// words, braces and "else" are not labels, nor the second argument of
// ScriptJump and ScriptCall (a label in another file).
void Compiler::CheckLabelReferences() {
  const size_t n = image_.code.size();
  for (size_t i = 0; i < n; i = NextStatement(i)) {
    const uint32_t w = image_.code[i];
    if (image_.operands[w].type != OperandCommand || i + 1 >= n) continue;
    const std::string_view command = TextOf(w);
    const bool other_file = command == "ScriptJump" || command == "ScriptCall";
    const size_t argc = NextStatement(i) - (i + 2);
    for (size_t k = 0; k < argc; ++k) {
      const uint32_t a = image_.code[i + 2 + k];
      const ScriptOperand& op = image_.operands[a];
      if (op.type != OperandWord || (other_file && k == 1)) continue;
      const std::string_view text = TextOf(a);
      if (text == "{" || text == "}" || text == "=" || text == "+" || text == "-" || text == "/" || text == "*" ||
          text == "%" || text == ">" || text == "<" || text == "else")
        continue;
      if (ReadCell(op.b) < 0)
        ReportAt(Format(kLabelNotFoundText, std::string(text).c_str()), "LABEL not found[" + std::string(text) + "]",
                 i);
    }
  }
}

}  // namespace

bool ScriptCompile(const char* text, size_t size, ScriptImage& out, bool* quiet, std::string_view script_name) {
  struct NameScope {
    explicit NameScope(std::string_view name) { t_script_name = name; }
    ~NameScope() { t_script_name = {}; }
  } name_scope(script_name);
  out = ScriptImage{};
  const size_t reports_before = t_reports;
  t_compile_boxes = 0;
  t_compile_withheld = 0;
  if (text == nullptr) size = 0;
  const char* t = size != 0 ? text : "";
  if (!RunSourceChecks(t, size)) {
    out.data.push_back(0);
    TellWithheldFaults();
    return false;
  }
  Compiler compiler(t, size, out);
  compiler.CompileStatements();
  compiler.ResolveBlocksAndLabels();
  compiler.CheckLabelReferences();
  out.slot_count = compiler.slot_count();
  // A zero byte at the end: no text read from the block can run past it.
  out.data.push_back(0);
  if (quiet) *quiet = t_reports == reports_before;
  TellWithheldFaults();
  return true;
}
