// Where the image loaders get a file's bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The whole file: from the archives first, else from the disk. False when
// no archive holds it and the file cannot be read.
bool GraphicReadFile(const std::string& name, std::vector<uint8_t>& out);
