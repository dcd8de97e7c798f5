// Frames as PNG files: a 32-bit frame (0x00RRGGBB, rows bottom-up) written as
// an 8-bit RGB PNG with its top row first. The file is written beside its
// final name and renamed over it, so a reader never sees half a file.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

bool WriteFramePng(const std::string& path, std::span<const uint32_t> bits, int width, int height);
// The same PNG file's bytes in memory; false (with out empty) when the size
// is out of range or the encoder fails.
bool EncodeFramePng(std::span<const uint32_t> bits, int width, int height, std::vector<uint8_t>* out);
// "frame_00001.png" for 1.
std::string FramePngName(uint32_t number);
