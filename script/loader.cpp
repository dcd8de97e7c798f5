#include "script/loader.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <list>
#include <memory>
#include <mutex>

#include "base/already.h"
#include "base/archive.h"
#include "base/byte_io.h"
#include "base/file_access.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/sjis.h"
#include "platform/win_codes.h"
#include "script/command_table.h"
#include "script/compiler.h"
#include "script/engine.h"
#include "script/value.h"

namespace {

constexpr size_t kHeaderSize = 48;
constexpr uint8_t kScrambleKey = 0xE6;
constexpr uint32_t kErrorInvalidData = 13;


// A table of count entries of `size` bytes at offset, inside the file.
bool Fits(size_t file_size, uint32_t offset, uint32_t count, uint32_t size) {
  return uint64_t(offset) + uint64_t(count) * size <= file_size;
}

bool ValidText(const ScriptImage& image, uint32_t offset) { return offset <= image.data.size(); }

// The text at a data offset of an image that passed ScriptImageCheck: it
// ends inside the block, or at its end.
std::string_view DataTextOf(const ScriptImage& image, uint32_t offset) {
  if (offset >= image.data.size()) return {};
  const char* text = reinterpret_cast<const char*>(image.data.data()) + offset;
  const size_t room = image.data.size() - offset;
  return std::string_view(text, strnlen(text, room));
}
bool ValidCell(const ScriptImage& image, uint32_t offset) { return uint64_t(offset) + 4 <= image.data.size(); }

constexpr char kEncodingErrorCaption[] = "Script Encoding Error";

// A script saved as UTF-8 would fail the compiler's checks with garbled
// text; the author gets one box that says what is wrong instead.
void ShowUtf8ScriptBox(const std::string& file_name) {
  std::string text = "The script " + file_name +
                     " is saved as UTF-8 text.\nScripts are Shift-JIS text (code page 932): save the file as "
                     "Shift-JIS and start the game again.";
  ShowMessageBox(kEncodingErrorCaption, text, win::MB_OK | win::MB_ICONERROR);
}

DynamicLibrary g_converter_library;
ScriptPreConvertFunction g_converter_bound = nullptr;

// A script file's image as it was before any run, kept while the file's
// bytes stay the same, so that calling into a large file does not compile
// it again. Frames share the image itself and copy only its data block,
// whose cells change as they run; the file's bytes are not kept, only
// enough of them to tell them again: their size and two hashes of them.
struct CachedScript {
  std::string name;
  size_t size = 0;
  uint64_t hash = 0, check = 0;
  std::shared_ptr<const ScriptImage> image;  // as classScriptFrame::SetImage makes it
  std::shared_ptr<const std::vector<uint8_t>> operand_kinds;
  std::shared_ptr<const ScriptLabelIndex> labels;
};

// Two unrelated hashes of the bytes (the library's own, and FNV-1a): bytes
// that differ and give both the same are not met by chance.
struct BytesKey {
  size_t size = 0;
  uint64_t hash = 0, check = 0;
};
BytesKey KeyOf(const std::vector<uint8_t>& bytes) {
  BytesKey k;
  k.size = bytes.size();
  k.hash = std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a, 64 bits
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  k.check = h;
  return k;
}

// Enough for the scripts a game moves between; the images kept hold at most
// kScriptCacheBytes of code, operands and data (the newest entry is always
// kept).
constexpr size_t kScriptCacheEntries = 16;
constexpr size_t kScriptCacheBytes = size_t(256) << 20;

size_t ImageBytes(const ScriptImage& image) {
  return image.code.size() * sizeof(uint32_t) + image.operands.size() * sizeof(ScriptOperand) + image.data.size() +
         image.source_lines.size() * sizeof(ScriptSourceLine);
}

std::mutex g_cache_mutex;
std::list<std::shared_ptr<const CachedScript>> g_cache;  // most recently used first

std::shared_ptr<const CachedScript> CacheFind(const std::string& name, const BytesKey& key) {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  for (auto it = g_cache.begin(); it != g_cache.end(); ++it) {
    const CachedScript& e = **it;
    if (e.name != name || e.size != key.size || e.hash != key.hash || e.check != key.check) continue;
    g_cache.splice(g_cache.begin(), g_cache, it);
    return g_cache.front();
  }
  return nullptr;
}

void CacheStore(std::shared_ptr<const CachedScript> entry) {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  g_cache.remove_if([&](const auto& e) { return e->name == entry->name; });
  g_cache.push_front(std::move(entry));
  size_t bytes = 0;
  for (const auto& e : g_cache) bytes += ImageBytes(*e->image);
  while (g_cache.size() > 1 && (g_cache.size() > kScriptCacheEntries || bytes > kScriptCacheBytes)) {
    bytes -= ImageBytes(*g_cache.back()->image);
    g_cache.pop_back();
  }
}

// The image of a file's bytes: read from compiled form or compiled from
// text. False (after the box the failure calls for) when it cannot be run.
// *reusable tells whether the image may be used again for the same bytes:
// a compile that showed a box shows it again at the next load.
bool BuildImage(const std::string& file_name, const std::vector<uint8_t>& file, bool compiled_form,
                ScriptImage& image, bool* reusable) {
  *reusable = true;
  if (compiled_form) return ScriptImageFromCompiled(file, image);  // ScriptReadFile checked it already
  if (TextLooksLikeUtf8(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()))) {
    ShowUtf8ScriptBox(file_name);
    return false;
  }
  bool compiled = ScriptCompile(reinterpret_cast<const char*>(file.data()), file.size(), image, reusable, file_name) &&
                  ScriptImageCheck(image);
  if (compiled) return true;
  std::string text = "Script Convert Error\n\nScripte[" + file_name + "]";
  ShowMessageBox("Script Convert Error", text, win::MB_OK | win::MB_ICONERROR);
  return false;
}

}  // namespace

void ScriptCacheClear() {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  g_cache.clear();
}

bool ScriptIsCompiledImage(std::span<const uint8_t> file) {
  return file.size() >= 3 && file[0] == 'Z' && file[1] == 'V' && file[2] == 'S';
}

bool ScriptImageCheck(ScriptImage& image) {
  size_t operand_count = image.operands.size();
  if (image.slot_count > operand_count) image.slot_count = static_cast<uint32_t>(operand_count);
  for (const ScriptOperand& op : image.operands) {
    bool ok = true;
    switch (op.type) {
      case OperandCommand:
      case OperandFlagName:
      case OperandStringName:
        ok = ValidText(image, op.a);
        break;
      case OperandWord:
      case OperandIntVariable:
        ok = ValidText(image, op.a) && ValidCell(image, op.b);
        break;
      case OperandStringVariable:
      case OperandStringLiteral:
        ok = ValidText(image, op.b);
        break;
      case OperandIntLiteral:
        ok = ValidCell(image, op.b);
        break;
      case OperandFlagElement:
      case OperandStringElement:
        ok = ValidText(image, op.a) && ValidCell(image, op.c);
        break;
      case OperandSlot:
      case OperandIntSlot:
      case OperandStringSlot:
        break;  // a slot index at or above the slot count reads as no argument
      default:
        ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

bool ScriptImageFromCompiled(std::span<const uint8_t> file, ScriptImage& out) {
  out = ScriptImage();
  if (!ScriptIsCompiledImage(file)) return false;
  uint8_t h[kHeaderSize] = {};
  // The header size field itself may lie beyond a short file: it then reads as 0.
  uint32_t header_size = file.size() >= 12 ? LoadU32(file.data() + 8) : 0;
  size_t copy = header_size < kHeaderSize ? header_size : kHeaderSize;
  if (copy > file.size()) copy = file.size();
  std::memcpy(h, file.data(), copy);

  uint16_t scrambled = LoadU16(h + 0x06);
  uint32_t code_offset = LoadU32(h + 0x10), code_count = LoadU32(h + 0x14);
  uint32_t operand_offset = LoadU32(h + 0x18), operand_count = LoadU32(h + 0x1C);
  uint32_t data_offset = LoadU32(h + 0x20), data_size = LoadU32(h + 0x24);
  uint32_t slot_count = LoadU32(h + 0x28);
  size_t size = file.size();
  if (!Fits(size, code_offset, code_count, 4) || !Fits(size, operand_offset, operand_count, 16) ||
      !Fits(size, data_offset, data_size, 1))
    return false;

  out.code.resize(code_count);
  for (uint32_t i = 0; i < code_count; ++i) out.code[i] = LoadU32(file.data() + code_offset + 4 * size_t(i));
  out.operands.resize(operand_count);
  for (uint32_t i = 0; i < operand_count; ++i) {
    const uint8_t* p = file.data() + operand_offset + 16 * size_t(i);
    ScriptOperand& op = out.operands[i];
    op.type = LoadU32(p);
    op.a = LoadU32(p + 4);
    op.b = LoadU32(p + 8);
    op.c = op.type == OperandCommand ? 0 : LoadU32(p + 12);
  }
  out.data.assign(file.data() + data_offset, file.data() + data_offset + data_size);
  if (scrambled == 1)
    for (uint8_t& b : out.data) b ^= kScrambleKey;
  out.slot_count = slot_count;
  return ScriptImageCheck(out);
}

bool ScriptReadFile(const std::string& name, std::vector<uint8_t>& out) {
  for (;;) {
    out.clear();
    SetLastFileError(0);
    uint32_t code = 0;
    if (ReadGameFile(name, out)) {
      if (!ScriptIsCompiledImage(out)) return true;
      ScriptImage probe;
      if (ScriptImageFromCompiled(out, probe)) return true;
      code = kErrorInvalidData;
    } else {
      code = GetLastFileError();
    }
    out.clear();
    // Abort ends the process inside the box.
    if (FileAccessErrorBox(name, code, win::MB_ABORTRETRYIGNORE | win::MB_ICONERROR, false) == win::IDRETRY) continue;
    return false;
  }
}

void ScriptConverterLoad() { g_converter_library.OpenBesideProgram("libDivi2vur.so"); }
void ScriptConverterFree() { g_converter_library.Close(); }
void ScriptConverterBind(ScriptPreConvertFunction function) { g_converter_bound = function; }

void ScriptPreConvertText(const std::string& file_name, std::vector<uint8_t>& text) {
  ScriptPreConvertFunction convert = g_converter_bound;
  if (!convert && g_converter_library.IsOpen())
    convert = reinterpret_cast<ScriptPreConvertFunction>(g_converter_library.Symbol("ScriptPreConvert"));
  if (!convert) return;
  ScriptPreConvertBlock block{};
  uint8_t result = convert(file_name.c_str(), text.data(), static_cast<uint32_t>(text.size()), 0, &block);
  if (block.data) {
    if (result == 1) text.assign(block.data, block.data + block.size);
    if (block.release) block.release(block.data);
  }
}

void classScriptFrame::SetImage(ScriptImage&& image) {
  // Each command's index in the table, looked up once for every run of the
  // image (0: not yet known, looked up as it runs).
  for (ScriptOperand& op : image.operands)
    if (op.type == OperandCommand) op.c = uint32_t(CommandFind(DataTextOf(image, op.a))) + 1;
  ShareImage(std::make_shared<const ScriptImage>(std::move(image)));
}

void classScriptFrame::ShareImage(std::shared_ptr<const ScriptImage> shared) {
  image = std::move(shared);
  code = image->code;
  operands = image->operands;
  source_lines = image->source_lines;
  data_size = static_cast<uint32_t>(image->data.size());
  data.clear();
  data.reserve(image->data.size() + 1);
  data.assign(image->data.begin(), image->data.end());
  data.push_back(0);  // every text inside the block ends
  slots.assign(image->slot_count, ScriptValue());
  label_index.reset();
  operand_kinds.reset();
}

bool classScriptFrame::Load(const std::string& file_name) {
  std::vector<uint8_t> file;
  if (!ScriptReadFile(file_name, file)) return false;
  const bool compiled_form = ScriptIsCompiledImage(file);
  if (!compiled_form) ScriptPreConvertText(file_name, file);
  const BytesKey key = KeyOf(file);
  if (std::shared_ptr<const CachedScript> cached = CacheFind(file_name, key)) {
    file = std::vector<uint8_t>();
    ShareImage(cached->image);
    operand_kinds = cached->operand_kinds;
    label_index = cached->labels;
  } else {
    ScriptImage built;
    bool reusable = false;
    if (!BuildImage(file_name, file, compiled_form, built, &reusable)) return false;
    file = std::vector<uint8_t>();  // the source is not kept once it is compiled
    SetImage(std::move(built));
    if (reusable) {
      auto entry = std::make_shared<CachedScript>();
      entry->name = file_name;
      entry->size = key.size;
      entry->hash = key.hash;
      entry->check = key.check;
      entry->image = image;
      IndexOperands();
      entry->operand_kinds = operand_kinds;
      FindLabel(std::string());  // makes the label index to share
      entry->labels = label_index;
      CacheStore(std::move(entry));
    }
  }
  name = file_name;
  already_read = AlreadyStoreGetMarks(AlreadyStore, name, static_cast<uint32_t>(code.size()));
  return true;
}
