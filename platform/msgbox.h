// How zuvorun reports a failure. Every module follows this table; pick the
// row by who has to know.
//
// | failure                              | how                                              |
// |--------------------------------------|--------------------------------------------------|
// | the player (or author) must act/know | ShowMessageBox, then carry on or stop            |
// | the program cannot start             | return FatalStartup("what failed"): a line       |
// |                                      | "zuvorun: ..." on standard error, exit status 1  |
// | something is simply not there        | false / null / empty, written in the declaration |
// | ignored on purpose                   | a comment at the spot saying why                 |
//
// Never end the program with status 0 after a failure nobody was told of.
// A note for the terminal only (an input file line that is not understood,
// a thread that would not end) is a "zuvorun: ..." line on standard error.
//
// The message-box service: one call with a caption, a text and a type
// (win::MB_* buttons | icon) gives the answer (win::ID*). Caption and text are
// Shift-JIS.
//
// Headless, each box is appended to the file named by ZUVORUN_BOX_LOG (one
// UTF-8 line: caption TAB text TAB buttons TAB answer, newlines in the text
// written as \n) and answered from ZUVORUN_BOX_ANSWERS (comma-separated
// answer names, used in order), else by the go-on default: OK, Yes, Ignore
// for Abort/Retry/Ignore, Cancel for Retry/Cancel.
//
// With either backend every box is also written to standard error as one
// line before it is shown: "zuvorun: message box [caption] text (buttons)",
// UTF-8, newlines in the text written as \n. (BoxCapture, below, writes none.)
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

int ShowMessageBox(const std::string& caption, const std::string& text, uint32_t type);

// Writes "zuvorun: what" as one line on standard error; answers the exit
// status for a program that cannot start (1), so a caller writes
// `return FatalStartup("...");`.
int FatalStartup(const std::string& what);

// The buttons of a message-box type (win::MB_*), left to right with their
// answers (win::ID*). Return presses the first; Escape, or closing the box,
// the last.
struct BoxButton {
  int answer;
  const char* text;
};
std::vector<BoxButton> MessageBoxButtonsFor(uint32_t type);

// The answer a box of this type gets when nobody is there to answer.
int MessageBoxDefaultAnswer(uint32_t type);
// "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"; and back (0 when unknown).
const char* MessageBoxAnswerName(int answer);
int MessageBoxAnswerFromName(const std::string& name);
// "OK", "OK/Cancel", "Abort/Retry/Ignore", "Yes/No/Cancel", "Yes/No", "Retry/Cancel".
const char* MessageBoxButtonsName(uint32_t type);

// An interactive backend (a real window) installs its own box here; it gets
// UTF-8 texts. Without one the headless behaviour above applies.
using MessageBoxBackend = std::function<int(const std::string& caption_utf8, const std::string& text_utf8, uint32_t type)>;
void MessageBoxSetBackend(MessageBoxBackend backend);

// In-process capture for tests: while an object lives, every box is
// recorded (Shift-JIS texts as given) and answered from the queued answers,
// then by the default. It takes precedence over the backend and the log.
struct BoxRecord {
  std::string caption;
  std::string text;
  uint32_t type = 0;
  int answer = 0;
};

class BoxCapture {
 public:
  explicit BoxCapture(std::vector<int> answers = {});
  ~BoxCapture();
  BoxCapture(const BoxCapture&) = delete;
  BoxCapture& operator=(const BoxCapture&) = delete;

  void QueueAnswer(int answer);
  std::vector<BoxRecord> Boxes() const;
  size_t Count() const;
  void Clear();
};
