/*
 * Answers message boxes in one of three ways, picked on each call under one recursive mutex. While
 * a BoxCapture lives, it records the box and answers from its queue. Otherwise the box becomes a
 * line on standard error; an installed backend is then asked with UTF-8 texts, and without one the
 * answer comes from ZUVORUN_BOX_ANSWERS and the box is appended to ZUVORUN_BOX_LOG. Every path
 * drops answers that do not match the box's buttons and falls back to the type's default. The
 * naming helpers turn button types and answers into text and back for the log, the stderr line and
 * the answer list.
 */
#include "platform/msgbox.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/sjis.h"
#include "platform/win_codes.h"

namespace {

// Lives only while a BoxCapture exists: the answers queued for coming boxes and a record of every
// box seen so far.
struct CaptureState {
  std::deque<int> answers;
  std::vector<BoxRecord> boxes;
};

// Guards the backend, the capture state and the environment answers; the log file and stderr are
// written while it is held.
std::recursive_mutex g_mutex;
MessageBoxBackend g_backend;
std::unique_ptr<CaptureState> g_capture;
// Answers taken from ZUVORUN_BOX_ANSWERS, read again whenever it changes.
std::string g_env_answers_text;
// Makes the first call parse even when the variable is unset, since an unset variable's text would
// otherwise match the initial text.
bool g_env_answers_read = false;
std::deque<int> g_env_answers;

// Only the button bits of the type count, so icon flags do not matter. A type outside the six
// button sets fits no answer, and the callers then use the default.
bool AnswerFits(uint32_t type, int answer) {
  switch (type & win::MB_TYPEMASK) {
    case win::MB_OK: return answer == win::IDOK;
    case win::MB_OKCANCEL: return answer == win::IDOK || answer == win::IDCANCEL;
    case win::MB_ABORTRETRYIGNORE: return answer == win::IDABORT || answer == win::IDRETRY || answer == win::IDIGNORE;
    case win::MB_YESNOCANCEL: return answer == win::IDYES || answer == win::IDNO || answer == win::IDCANCEL;
    case win::MB_YESNO: return answer == win::IDYES || answer == win::IDNO;
    case win::MB_RETRYCANCEL: return answer == win::IDRETRY || answer == win::IDCANCEL;
  }
  return false;
}

void ReadEnvAnswers() {
  const char* list = std::getenv("ZUVORUN_BOX_ANSWERS");
  std::string text = list ? list : "";
  // The list is parsed again only when its text changes, so answers already used stay used;
  // setting a different list starts over from its first entry.
  if (g_env_answers_read && text == g_env_answers_text) return;
  g_env_answers_read = true;
  g_env_answers_text = text;
  g_env_answers.clear();
  if (!list || !*list) return;
  std::string item;
  // Splits at commas and trims spaces and tabs, so "Yes , ,no" gives IDYES, 0, IDNO. An empty or
  // unknown item becomes 0, which fits no box, so that box gets its default but still uses up the
  // item's place.
  for (const char* p = list;; ++p) {
    if (*p == ',' || *p == '\0') {
      size_t b = item.find_first_not_of(" \t");
      size_t e = item.find_last_not_of(" \t");
      g_env_answers.push_back(b == std::string::npos ? 0 : MessageBoxAnswerFromName(item.substr(b, e - b + 1)));
      item.clear();
      if (*p == '\0') break;
    } else {
      item += *p;
    }
  }
}

// Keeps each log entry and stderr note on one line; all other bytes, including multibyte UTF-8,
// pass through unchanged.
std::string Escaped(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

// The file is opened in append mode for each box, so entries from several runs build up and no
// handle stays open; a file that cannot be opened is skipped without notice.
void AppendLog(const std::string& caption, const std::string& text, uint32_t type, int answer) {
  const char* path = std::getenv("ZUVORUN_BOX_LOG");
  if (!path || !*path) return;
  std::string line = Escaped(SjisToUtf8(caption)) + "\t" + Escaped(SjisToUtf8(text)) + "\t" +
                     MessageBoxButtonsName(type) + "\t" + MessageBoxAnswerName(answer) + "\n";
  if (FILE* f = std::fopen(path, "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

// Every box shown to the player or answered from the environment is also
// one line on standard error, so that an author sees it even where no box
// can appear on the screen.
void WriteStderrLine(const std::string& caption, const std::string& text, uint32_t type) {
  std::string line = "zuvorun: message box [" + Escaped(SjisToUtf8(caption)) + "] " + Escaped(SjisToUtf8(text)) +
                     " (" + MessageBoxButtonsName(type) + ")\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::vector<BoxButton> MessageBoxButtonsFor(uint32_t type) {
  switch (type & win::MB_TYPEMASK) {
    case win::MB_OKCANCEL: return {{win::IDOK, "OK"}, {win::IDCANCEL, "Cancel"}};
    case win::MB_ABORTRETRYIGNORE: return {{win::IDABORT, "Abort"}, {win::IDRETRY, "Retry"}, {win::IDIGNORE, "Ignore"}};
    case win::MB_YESNOCANCEL: return {{win::IDYES, "Yes"}, {win::IDNO, "No"}, {win::IDCANCEL, "Cancel"}};
    case win::MB_YESNO: return {{win::IDYES, "Yes"}, {win::IDNO, "No"}};
    case win::MB_RETRYCANCEL: return {{win::IDRETRY, "Retry"}, {win::IDCANCEL, "Cancel"}};
    default: return {{win::IDOK, "OK"}};
  }
}

int MessageBoxDefaultAnswer(uint32_t type) {
  switch (type & win::MB_TYPEMASK) {
    case win::MB_OKCANCEL: return win::IDOK;
    case win::MB_ABORTRETRYIGNORE: return win::IDIGNORE;
    case win::MB_YESNOCANCEL: return win::IDYES;
    case win::MB_YESNO: return win::IDYES;
    case win::MB_RETRYCANCEL: return win::IDCANCEL;
    default: return win::IDOK;
  }
}

const char* MessageBoxAnswerName(int answer) {
  switch (answer) {
    case win::IDOK: return "OK";
    case win::IDCANCEL: return "Cancel";
    case win::IDABORT: return "Abort";
    case win::IDRETRY: return "Retry";
    case win::IDIGNORE: return "Ignore";
    case win::IDYES: return "Yes";
    case win::IDNO: return "No";
  }
  return "None";
}

int MessageBoxAnswerFromName(const std::string& name) {
  // Compares without regard to case, so "yes" and "YES" both give IDYES; a name that matches no
  // answer gives 0.
  for (int a = win::IDOK; a <= win::IDNO; ++a)
    if (SjisEqualNoCase(name, MessageBoxAnswerName(a))) return a;
  return 0;
}

const char* MessageBoxButtonsName(uint32_t type) {
  switch (type & win::MB_TYPEMASK) {
    case win::MB_OKCANCEL: return "OK/Cancel";
    case win::MB_ABORTRETRYIGNORE: return "Abort/Retry/Ignore";
    case win::MB_YESNOCANCEL: return "Yes/No/Cancel";
    case win::MB_YESNO: return "Yes/No";
    case win::MB_RETRYCANCEL: return "Retry/Cancel";
    default: return "OK";
  }
}

void MessageBoxSetBackend(MessageBoxBackend backend) {
  std::lock_guard<std::recursive_mutex> g(g_mutex);
  g_backend = std::move(backend);
}

int ShowMessageBox(const std::string& caption, const std::string& text, uint32_t type) {
  std::unique_lock<std::recursive_mutex> g(g_mutex);
  if (g_capture) {
    int answer = 0;
    // Queued answers that do not fit this box are used up and skipped until one fits: the queue
    // {IDNO, IDOK} on an MB_OK box drops IDNO and answers IDOK.
    while (!g_capture->answers.empty() && answer == 0) {
      int a = g_capture->answers.front();
      g_capture->answers.pop_front();
      if (AnswerFits(type, a)) answer = a;
    }
    if (answer == 0) answer = MessageBoxDefaultAnswer(type);
    // Recorded with the Shift-JIS texts as given; captured boxes write no stderr line and no log
    // entry.
    g_capture->boxes.push_back({caption, text, type, answer});
    return answer;
  }
  WriteStderrLine(caption, text, type);
  if (g_backend) {
    // Copies the backend and unlocks before calling it, so a box waiting on the player does not
    // hold the mutex, and a MessageBoxSetBackend call meanwhile cannot destroy the function that
    // is running.
    MessageBoxBackend backend = g_backend;
    g.unlock();
    int answer = backend(SjisToUtf8(caption), SjisToUtf8(text), type);
    // A backend answer outside the box's buttons is replaced by the type's default.
    return AnswerFits(type, answer) ? answer : MessageBoxDefaultAnswer(type);
  }
  ReadEnvAnswers();
  int answer = 0;
  // Only one entry is taken for each box. An entry that does not fit is used up and the default
  // answers instead, unlike the capture queue, which moves on to the next fitting answer.
  if (!g_env_answers.empty()) {
    int a = g_env_answers.front();
    g_env_answers.pop_front();
    if (AnswerFits(type, a)) answer = a;
  }
  if (answer == 0) answer = MessageBoxDefaultAnswer(type);
  // Only this environment path writes the log; boxes answered by a backend are not logged.
  AppendLog(caption, text, type, answer);
  return answer;
}

BoxCapture::BoxCapture(std::vector<int> answers) {
  std::lock_guard<std::recursive_mutex> g(g_mutex);
  // Replaces any capture already in place rather than nesting, so the first of two live captures
  // to be destroyed ends capturing for both.
  g_capture = std::make_unique<CaptureState>();
  g_capture->answers.assign(answers.begin(), answers.end());
}

BoxCapture::~BoxCapture() {
  std::lock_guard<std::recursive_mutex> g(g_mutex);
  g_capture.reset();
}

// Ignored when no capture is in place.
void BoxCapture::QueueAnswer(int answer) {
  std::lock_guard<std::recursive_mutex> g(g_mutex);
  if (g_capture) g_capture->answers.push_back(answer);
}

std::vector<BoxRecord> BoxCapture::Boxes() const {
  std::lock_guard<std::recursive_mutex> g(g_mutex);
  return g_capture ? g_capture->boxes : std::vector<BoxRecord>{};
}

size_t BoxCapture::Count() const {
  std::lock_guard<std::recursive_mutex> g(g_mutex);
  return g_capture ? g_capture->boxes.size() : 0;
}

void BoxCapture::Clear() {
  std::lock_guard<std::recursive_mutex> g(g_mutex);
  if (g_capture) g_capture->boxes.clear();
}

int FatalStartup(const std::string& what) {
  std::fprintf(stderr, "zuvorun: %s\n", what.c_str());
  return 1;
}
