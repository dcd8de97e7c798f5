// Shift-JIS (code page 932) text. Game text and file names are CP932 bytes
// inside the engine; conversion happens only at the edges (glyphs, window
// caption, message boxes, names on disk). Trail bytes can be '@', '[', '\',
// '{' or '}', so every scan must step over a lead byte and its trail byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// 0x81-0x9F and 0xE0-0xFC.
inline bool SjisIsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Length in bytes of the character that starts at text[pos]: 2 for a lead
// byte that has a following byte, else 1 (0 at or past the end).
size_t SjisCharLength(std::string_view text, size_t pos);

// The longest start of text that is at most max_bytes long and ends on a
// character boundary: a double-byte character is never cut in half.
std::string SjisCut(std::string_view text, size_t max_bytes);

// Position of the first single-byte character ch, stepping over double-byte
// characters whole; npos when absent.
size_t SjisFind(std::string_view text, char ch, size_t from = 0);

// Conversion through iconv. Bytes that cannot be converted become '?'.
std::string SjisToUtf8(std::string_view sjis);
std::string Utf8ToSjis(std::string_view utf8);

// The Unicode code point of the UTF-8 sequence at text[*pos], stepping *pos
// past it; kNoCodePoint (and one byte stepped) for a malformed, overlong or
// cut-off sequence or a surrogate.
constexpr uint32_t kNoCodePoint = 0xFFFFFFFFu;
uint32_t Utf8NextCodePoint(std::string_view text, size_t* pos);
// The code point as UTF-8 (empty for a surrogate or one past 0x10FFFF).
std::string Utf8FromCodePoint(uint32_t code_point);
// The Shift-JIS bytes of one code point (1 or 2); empty when it has no
// Shift-JIS form.
std::string SjisFromCodePoint(uint32_t code_point);

// Whether a text that should be Shift-JIS was saved as UTF-8: it begins
// with the UTF-8 byte-order mark, or it is valid UTF-8 throughout and holds
// at least one character of three or more bytes (Japanese in UTF-8 always
// does; Shift-JIS text practically never forms such sequences all the way
// through). Plain ASCII is not UTF-8 here: it is Shift-JIS as well.
bool TextLooksLikeUtf8(std::string_view text);

// ASCII-only case-insensitive comparison (double-byte characters compared
// byte for byte).
bool SjisEqualNoCase(std::string_view a, std::string_view b);
// The text with its single-byte ASCII capitals made small (double-byte
// characters stay as they are): two texts are SjisEqualNoCase exactly when
// their folded forms are equal, so the folded form can key a lookup table.
std::string SjisFoldCase(std::string_view text);
