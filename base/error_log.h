// error.log: one line for each fault that shows no box, such as a picture
// or a sound that is not there, a command given a number of arguments it
// does not take, or a default.ini value that is not used. The file lies in
// the working folder (the game folder), whatever the save folder is. Every
// line also goes to standard error as "zuvorun: error.log: <line>", so that
// an author running the game from a terminal sees it at once.
// Any thread may write; each line is written whole.
#pragma once
#include <string>
#include <string_view>

// Appends the line and a newline to error.log (nothing is written to the
// file when it cannot be opened) and writes it to standard error.
void ErrorLogWrite(std::string_view line);

// Where the work of this thread stands, for a line written below the layer
// that knows it (a picture loaded for a script's statement): the
// interpreter installs a place while it runs scripts on its thread, and the
// scope puts back what was there before. The function answers the place as
// " at name:line", or empty.
class ErrorLogPlaceScope {
 public:
  using PlaceFunction = std::string (*)(const void* context);
  ErrorLogPlaceScope(PlaceFunction place, const void* context);
  ~ErrorLogPlaceScope();
  ErrorLogPlaceScope(const ErrorLogPlaceScope&) = delete;
  ErrorLogPlaceScope& operator=(const ErrorLogPlaceScope&) = delete;

 private:
  PlaceFunction saved_place_;
  const void* saved_context_;
};

// ErrorLogWrite of the line followed by this thread's place (nothing is
// added on a thread where no place is installed).
void ErrorLogWriteHere(std::string_view line);
