// A large generated script for the benchmarks of the compiler and of the
// program's memory: labels, assignments with nested commands and element
// indices, text output with Shift-JIS, blocks with else, jumps.
#pragma once
#include <cstddef>
#include <string>

// Script text of at least `bytes` bytes, made of whole groups of lines.
std::string LargeScriptText(size_t bytes);
