// Movie files: the video frames scaled to a given size as 0x00RRGGBB pixels
// (top row first) and the sound as 16-bit stereo at the output rate.
// Any container and codec the decoding library knows; a file it cannot
// open, or one without a video stream, gives no stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct MovieStream;
struct MovieStreamDeleter {
  void operator()(MovieStream* s) const;
};
using MovieStreamPtr = std::unique_ptr<MovieStream, MovieStreamDeleter>;

// Whether movies can be decoded at all (the library is built in).
bool MovieDecoderAvailable();

// Where a movie's bytes come from. The decoder reads only through this: it
// opens no file, URL or other stream itself, so a playlist or a container
// that names other files or protocols cannot make it read anything else.
class MovieSource {
 public:
  virtual ~MovieSource() = default;
  // Reads at most n bytes from position `at`: the count, 0 at the end,
  // below 0 on failure.
  virtual int64_t ReadAt(uint64_t at, uint8_t* buffer, size_t n) = 0;
  // The movie's size in bytes.
  virtual uint64_t Size() const = 0;
};

// Opens the movie that `source` reads (`name` helps to tell its format);
// its frames come out at width x height.
MovieStreamPtr MovieStreamOpen(std::unique_ptr<MovieSource> source, const std::string& name, int32_t width,
                               int32_t height);

struct MovieFrame {
  uint32_t time_ms = 0;          // when it is due, from the start
  std::vector<uint32_t> pixels;  // width * height, top row first
};

// Decodes on until a video frame is ready (into *frame, answering true) or
// the file ends (false). Sound decoded on the way is appended to *audio
// (interleaved stereo samples).
bool MovieStreamNext(MovieStream& stream, MovieFrame* frame, std::vector<int16_t>* audio);

// Writes a small movie for tests: `frames` frames of one colour (0xRRGGBB)
// at `fps` with MPEG-4 video in an AVI file, and a sine tone of the same
// length as 16-bit PCM when `tone` is set. False when it cannot.
bool MovieWriteSolid(const std::string& host_path, int32_t width, int32_t height, int32_t frames, int32_t fps,
                     uint32_t colour, bool tone);
