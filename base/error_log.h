// error.log: one line for each fault that shows no box, such as a picture
// or a sound that is not there, a command given a number of arguments it
// does not take, or a default.ini value that is not used. The file lies in
// the working folder (the game folder), whatever the save folder is. Every
// line also goes to standard error as "zuvorun: error.log: <line>", so that
// an author running the game from a terminal sees it at once.
// Any thread may write; each line is written whole.
#pragma once
#include <string_view>

// Appends the line and a newline to error.log (nothing is written to the
// file when it cannot be opened) and writes it to standard error.
void ErrorLogWrite(std::string_view line);
