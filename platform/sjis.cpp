/*
 * Handles Shift-JIS strings at the byte level, and converts between them and UTF-8. SjisCharLength
 * is the step SjisCut and SjisFind use to keep each lead byte with its trail byte. Convert wraps
 * iconv for both directions and turns each unconvertible character into '?'. SjisFromCodePoint
 * chains Utf8FromCodePoint and Utf8ToSjis, and uses that '?' to detect characters with no
 * Shift-JIS form.
 */
#include "platform/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

size_t SjisCharLength(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  if (SjisIsLeadByte(static_cast<uint8_t>(text[pos])) && pos + 1 < text.size()) return 2;
  return 1;
}

// Adds whole characters while the end stays within max_bytes: for 'a' followed by a two-byte
// character with max_bytes 2, end reaches 1, the next end of 3 exceeds 2, and only "a" is kept.
std::string SjisCut(std::string_view text, size_t max_bytes) {
  size_t end = 0;
  while (end < text.size()) {
    const size_t next = end + SjisCharLength(text, end);
    if (next > max_bytes) break;
    end = next;
  }
  return std::string(text.substr(0, end));
}

size_t SjisFind(std::string_view text, char ch, size_t from) {
  size_t i = from;
  while (i < text.size()) {
    if (text[i] == ch) return i;
    // Steps over whole characters, so a trail byte equal to ch is never reported; a from that
    // lands on a trail byte is read as the start of a character.
    i += SjisCharLength(text, i);
  }
  return std::string_view::npos;
}

namespace {

// Length of the UTF-8 sequence that starts with byte b (1 for a stray byte).
size_t Utf8Length(uint8_t b) {
  if (b < 0x80) return 1;
  if ((b >> 5) == 6) return 2;
  if ((b >> 4) == 14) return 3;
  if ((b >> 3) == 30) return 4;
  return 1;
}

// Converts with iconv; a character that cannot be converted (or is cut off)
// becomes '?' and the conversion goes on after it.
std::string Convert(const char* to, const char* from, std::string_view in, bool from_sjis) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  out.resize(in.size() * 3 + 16);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  size_t used = 0;
  while (src_left > 0) {
    // Keeping at least 16 free bytes before each call leaves room for the '?' written after a
    // failure.
    if (out.size() - used < 16) out.resize(out.size() * 2);
    char* dst = out.data() + used;
    size_t dst_left = out.size() - used;
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    used = static_cast<size_t>(dst - out.data());
    if (r != static_cast<size_t>(-1)) break;
    // iconv has already advanced src and dst past what it converted, and dst is recomputed from
    // used after the resize, so the loop resumes where it stopped.
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL: replace one character and go on.
    out[used++] = '?';
    uint8_t b = static_cast<uint8_t>(*src);
    // Skips one character: two bytes after a Shift-JIS lead byte, otherwise the UTF-8 length. The
    // step is capped at what remains, so a sequence cut off at the end, such as E3 81, becomes a
    // single '?'.
    size_t step = from_sjis ? (SjisIsLeadByte(b) ? 2 : 1) : Utf8Length(b);
    if (step > src_left) step = src_left;
    src += step;
    src_left -= step;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  iconv_close(cd);
  return out;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) { return Convert("UTF-8", "CP932", sjis, true); }

std::string Utf8ToSjis(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8, false); }

uint32_t Utf8NextCodePoint(std::string_view text, size_t* pos) {
  // *pos is stepped one byte up front so that every failure advances by exactly one; only success
  // moves past the whole sequence. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  const size_t at = *pos;
  if (at >= text.size()) return kNoCodePoint;
  const uint8_t b = static_cast<uint8_t>(text[at]);
  const size_t n = Utf8Length(b);
  *pos = at + 1;
  if (n == 1) return b < 0x80 ? b : kNoCodePoint;
  if (at + n > text.size()) return kNoCodePoint;
  static constexpr uint8_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  // The masks keep the payload bits of an n-byte lead, and kSmallest is the least code point that
  // needs n bytes, so the overlong C0 80, which decodes to 0, is rejected.
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  uint32_t cp = b & kLeadBits[n];
  for (size_t i = 1; i < n; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[at + i]);
    if ((c & 0xC0) != 0x80) return kNoCodePoint;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kNoCodePoint;
  *pos = at + n;
  return cp;
}

std::string Utf8FromCodePoint(uint32_t cp) {
  std::string s;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

std::string SjisFromCodePoint(uint32_t cp) {
  const std::string utf8 = Utf8FromCodePoint(cp);
  if (utf8.empty()) return {};
  // '?' stands for a character with no form, unless it was asked for.
  std::string sjis = Utf8ToSjis(utf8);
  // A result longer than two bytes is not one character. A code point missing from CP932 comes
  // back as '?' and is refused, while '?' itself passes.
  if (sjis.empty() || sjis.size() > 2 || (sjis == "?" && cp != '?')) return {};
  return sjis;
}

bool SjisEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // A double-byte character is compared whole, byte for byte: its trail
    // byte may look like an ASCII letter.
    if (SjisIsLeadByte(static_cast<uint8_t>(x))) {
      // Lead bytes must match; a lead byte in the last position has no trail byte, so the
      // comparison ends there.
      if (x != y || i + 1 >= a.size()) return x == y;
      if (a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Length of the UTF-8 sequence that a lead byte starts (0: not a lead byte).
size_t Utf8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  // Stricter than Utf8Length: C0 and C1, which can only start overlong forms, and leads above F4
  // are refused.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool Utf8IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool TextLooksLikeUtf8(std::string_view text) {
  if (text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) return true;
  bool long_sequence = false;
  for (size_t i = 0; i < text.size();) {
    size_t n = Utf8SequenceLength(static_cast<uint8_t>(text[i]));
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if (!Utf8IsContinuation(static_cast<uint8_t>(text[i + k]))) return false;
    long_sequence = long_sequence || n >= 3;
    i += n;
  }
  // Valid UTF-8 made only of one- and two-byte sequences, such as pure ASCII or the empty text,
  // answers false.
  return long_sequence;
}

std::string SjisFoldCase(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    if (SjisIsLeadByte(static_cast<uint8_t>(out[i]))) {
      ++i;  // the trail byte may look like a capital
      continue;
    }
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}
