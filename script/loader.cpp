#include "script/loader.h"

#include <cstring>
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
// it again. Frames take copies: a run writes into its own image (variable
// cells, cached command indexes).
struct CachedScript {
  std::string name;
  std::vector<uint8_t> bytes;  // the file (script text after conversion)
  ScriptImage image;           // as classScriptFrame::SetImage takes it
  std::vector<uint8_t> operand_kinds;
  std::shared_ptr<const ScriptLabelIndex> labels;
};

// Enough for the scripts a game moves between; the file bytes kept stay
// below kScriptCacheBytes (the newest entry is always kept).
constexpr size_t kScriptCacheEntries = 16;
constexpr size_t kScriptCacheBytes = size_t(64) << 20;

std::mutex g_cache_mutex;
std::list<std::shared_ptr<const CachedScript>> g_cache;  // most recently used first

std::shared_ptr<const CachedScript> CacheFind(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  for (auto it = g_cache.begin(); it != g_cache.end(); ++it) {
    if ((*it)->name != name || (*it)->bytes != bytes) continue;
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
  for (const auto& e : g_cache) bytes += e->bytes.size();
  while (g_cache.size() > 1 && (g_cache.size() > kScriptCacheEntries || bytes > kScriptCacheBytes)) {
    bytes -= g_cache.back()->bytes.size();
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
  code = std::move(image.code);
  operands = std::move(image.operands);
  source_lines = std::move(image.source_lines);
  data_size = static_cast<uint32_t>(image.data.size());
  data = std::move(image.data);
  data.push_back(0);  // every text inside the block ends
  slots.assign(image.slot_count, ScriptValue());
  label_index.reset();
  IndexOperands();
}

void classScriptFrame::CopyImage(const ScriptImage& image) {
  code = image.code;
  operands = image.operands;
  source_lines = image.source_lines;
  data_size = static_cast<uint32_t>(image.data.size());
  data.reserve(image.data.size() + 1);
  data.assign(image.data.begin(), image.data.end());
  data.push_back(0);  // every text inside the block ends
  slots.assign(image.slot_count, ScriptValue());
  label_index.reset();
  operand_kinds.clear();
}

bool classScriptFrame::Load(const std::string& file_name) {
  std::vector<uint8_t> file;
  if (!ScriptReadFile(file_name, file)) return false;
  const bool compiled_form = ScriptIsCompiledImage(file);
  if (!compiled_form) ScriptPreConvertText(file_name, file);
  if (std::shared_ptr<const CachedScript> cached = CacheFind(file_name, file)) {
    CopyImage(cached->image);
    operand_kinds = cached->operand_kinds;
    label_index = cached->labels;
  } else {
    ScriptImage image;
    bool reusable = false;
    if (!BuildImage(file_name, file, compiled_form, image, &reusable)) return false;
    auto entry = std::make_shared<CachedScript>();
    if (reusable) entry->image = image;
    SetImage(std::move(image));
    if (reusable) {
      entry->name = file_name;
      entry->bytes = std::move(file);
      entry->operand_kinds = operand_kinds;
      FindLabel(std::string());  // makes the label index to share
      entry->labels = label_index;
      CacheStore(std::move(entry));
    }
  }
  name = file_name;
  already_read = nullptr;
  uint8_t* map = nullptr;
  if (AlreadyStoreGetBuffer(AlreadyStore, name, static_cast<uint32_t>(code.size()), &map)) already_read = map;
  return true;
}
