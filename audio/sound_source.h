// One sound file of a slot: read whole into memory, recognised by its first
// bytes ("RIFF": PCM WAVE; "Ogg": Ogg Vorbis), and handed out as PCM either
// all at once or piecewise from a read position. Any other file, and any
// file that does not parse, gives no PCM: it plays as nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio_device.h"

// The memory a decoder reads from through the callbacks below.
struct OggMemorySource {
  const uint8_t* data = nullptr;
  uint32_t position = 0;
  uint32_t size = 0;
};

// The decoder's I/O over an OggMemorySource (the same for every stream).
// Read copies whole elements of size bytes that lie before the end and
// answers their count; seek (whence 0 from the start, 1 from the position,
// 2 from the end) keeps the position within [0, size] and answers 0; close
// does nothing.
size_t OggMemoryRead(void* destination, size_t size, size_t count, void* source);
int OggMemorySeek(void* source, int64_t offset, int whence);
int OggMemoryClose(void* source);
long OggMemoryTell(void* source);

// An Ogg Vorbis stream decoded from memory as 16-bit signed little-endian
// samples; a stream of 3 to 8 channels is handed out mixed down to stereo
// (by the Vorbis speaker order), one of more channels is refused.
class classOggStream {
 public:
  classOggStream();
  ~classOggStream();
  classOggStream(classOggStream&&) noexcept;
  classOggStream& operator=(classOggStream&&) noexcept;
  classOggStream(const classOggStream&) = delete;
  classOggStream& operator=(const classOggStream&) = delete;

  // Opens the stream over data (which must outlive it); false when the
  // decoder rejects it or the device could not play it (more than 8
  // channels, a rate the device refuses).
  bool Open(const uint8_t* data, uint32_t size);
  void Close();
  bool IsOpen() const { return open != 0; }
  // The format (always 16-bit) and, when total is given, the byte count of
  // the stream's whole frames (its sample count * channels * 2), 0 when the
  // length is unknown, at most the whole frames below 2^31. False when not
  // open.
  bool GetFormat(PcmFormat* format, uint32_t* total);
  // Decodes up to n bytes; the count read, or the decoder's negative error
  // code when it failed before anything was read. 0 at the end.
  int64_t Read(uint8_t* destination, uint32_t n);
  // Back to the start of the stream.
  void Rewind();

  uint8_t open = 0;

 private:
  // Read of a stream of more than two channels.
  int64_t ReadDownmixed(uint8_t* destination, uint32_t n);

  struct Decoder;
  std::unique_ptr<Decoder> decoder_;  // the memory source, vorbisfile's state and stream info
};

// Parses a RIFF WAVE file held in memory: the first RIFF chunk of form type
// "WAVE"; its "fmt " chunk, wherever it lies among the chunks (a file
// without one has the chunk that follows the form type taken as the format
// chunk whatever its id), and 18 bytes are read from its start (running
// into the next chunk when it is shorter); the tag must be PCM (1), float
// (3) or extensible (0xFFFE, with a PCM or float sub-format). Then the
// "data" chunk is looked for among the chunks after it (odd sizes padded). Only
// when the whole data chunk lies in the file, and the device can play it,
// are *format and *pcm set; otherwise both are left empty. 8- and 16-bit
// mono and stereo PCM stays as it is; 24- and 32-bit PCM and 32- and 64-bit
// float become 16-bit, and 3 to 8 channels are mixed down to stereo (by the
// channel mask, or the usual order without one). Always answers true.
bool WaveParseMemory(std::span<const uint8_t> raw, PcmFormat* format, std::vector<uint8_t>* pcm);

// Called on the decoding thread after each block of a whole Ogg decode
// (null: nothing); lets a test act while a long decode is under way.
extern void (*SoundDecodeBlockHook)();

class classSoundSource {
 public:
  explicit classSoundSource(const std::string& file_name = std::string());
  classSoundSource(classSoundSource&&) noexcept = default;
  classSoundSource& operator=(classSoundSource&&) noexcept = default;

  // A different name drops what was loaded and decoded (and closes the Ogg
  // stream that read from it); the same name keeps it.
  void SetName(const std::string& file_name);
  // Reads the file whole (archives first, then the working folder); true
  // when its bytes are present. No message for a missing file.
  bool LoadRaw();
  // LoadRaw, then parses a WAVE file once or opens an Ogg stream once.
  // True once the raw bytes exist, whatever their type. Bytes that give no
  // sound (no WAVE or Ogg Vorbis, or one that does not parse) are named in
  // error.log once for the name, with the script's place when a script
  // plays them.
  bool Prepare();
  // Prepare, then the format (zero when none is known).
  bool GetFormat(PcmFormat* out);
  // The whole PCM: a WAVE part's samples; an Ogg part decoded to the
  // length its stream gives. False when there is none.
  bool DecodeAll(const uint8_t** data, uint32_t* size);
  // Up to n bytes from the read position onwards; 0 at the end, for a
  // missing destination, or for a part without PCM.
  uint32_t Read(uint8_t* destination, uint32_t n);
  // Back to the start of the PCM (and of the Ogg stream).
  bool Rewind();

  bool IsWave() const;
  bool IsOgg() const;
  // The error.log line of bytes that give no sound, once for the name.
  void ReportUnplayable();

  std::string name;
  bool unplayable_reported = false;  // the error.log line for the name is written
  std::vector<uint8_t> pcm;
  std::vector<uint8_t> raw;
  uint32_t read_position = 0;
  PcmFormat format;
  classOggStream ogg;
};
