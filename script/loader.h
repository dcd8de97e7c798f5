// Loading scripts: compiled images ("ZVS" files) and script text (through
// the optional converter library and the compiler) into a frame.
//
// Compiled file layout (little-endian, offsets from the start of the file):
// a header of up to 48 bytes ("ZVS" at 0, u16 scrambled-data flag at 6,
// u32 header size at 8, code-word offset/count at 0x10/0x14, operand-table
// offset/count at 0x18/0x1C (16-byte entries), data offset/size at
// 0x20/0x24, value-slot count at 0x28); fields beyond the header size read
// as 0. Flag 1 means the data block is XORed with 0xE6.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "script/image.h"

// Whether a file's bytes are a compiled script (they begin with "ZVS").
bool ScriptIsCompiledImage(std::span<const uint8_t> file);

// Reads a compiled file into an image: header, code words, operand table
// (command operands get c = 0), data block (unscrambled). False when a
// table does not lie inside the file or the image fails ScriptImageCheck.
bool ScriptImageFromCompiled(std::span<const uint8_t> file, ScriptImage& out);

// Checks that every operand field the interpreter reads lies inside the
// image: texts start inside the data block, 32-bit cells lie wholly inside
// it, types are known. Lowers the slot count to the number of operands (a
// slot exists only through an operand; a slot operand whose index is not
// below the count passes no argument and takes no value). False when the
// image cannot be run safely.
bool ScriptImageCheck(ScriptImage& image);

// Forgets the images kept for reuse. A script file is read at every load;
// while its bytes (after conversion) are those of an earlier load of the
// same name that compiled without a box, the earlier image is copied
// instead of compiled again.
void ScriptCacheClear();

// Reads a game file: from the archives first, else from disk. A file that
// cannot be read shows the "File Access Error" box (Abort ends the process,
// Retry tries again, Ignore gives up). A compiled script that fails the
// checks above is refused the same way (error code 13, invalid data).
bool ScriptReadFile(const std::string& name, std::vector<uint8_t>& out);

// ---- The optional converter library ----
//
// A shared library "libDivi2vur.so" beside the program or in the working
// folder may export, with C linkage and the platform's C calling convention:
//
//   extern "C" uint8_t ScriptPreConvert(const char* file_name, const uint8_t* text,
//                                       uint32_t size, uint32_t reserved,
//                                       ScriptPreConvertBlock* block);
//
// reserved is 0. *block is zeroed before the call. To replace the text, the
// library sets block->data and block->size to a buffer of its own holding
// the new text and returns 1; any other result keeps the text. Whenever
// block->data is non-null after the call, the loader (having copied the
// text when the result was 1) hands the buffer back through
// block->release(block->data), when release is set.
struct ScriptPreConvertBlock {
  uint8_t* data;
  uint32_t size;
  void (*release)(uint8_t* data);
};
using ScriptPreConvertFunction = uint8_t (*)(const char* file_name, const uint8_t* text, uint32_t size,
                                            uint32_t reserved, ScriptPreConvertBlock* block);

// Loads the library when present (a missing library is no error); the game
// thread calls this at the start of a game and ScriptConverterFree at its end.
void ScriptConverterLoad();
void ScriptConverterFree();
// Binds a conversion function directly (tests); null unbinds it.
void ScriptConverterBind(ScriptPreConvertFunction function);

// Offers script text to the converter (when one is bound) and replaces it
// when the converter returns a new text.
void ScriptPreConvertText(const std::string& file_name, std::vector<uint8_t>& text);
