/*
 * Checks how sound sources turn files into PCM: a table of WAV layouts parsed from memory, files
 * of each type opened by name, streaming reads with rewind and renaming, and the clamping of the
 * in-memory Ogg read, seek and tell callbacks. When the Vorbis encoder and decoder are built in,
 * it also encodes sine waves to Ogg and checks decoding, the stated stream length and damaged
 * streams. The fixture resets the archive state before and after each test, and files are written
 * to a scratch directory where classSoundSource finds them by name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/sound_source.h"
#include "base/archive.h"
#include "scratch_dir.h"
#include "sound_fixtures.h"

#if ZUVO_HAVE_VORBISENC
#include <ogg/ogg.h>
#endif

using namespace sound_test;

namespace {

std::vector<uint8_t> Pcm(std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); }

// One row of the WAV table; channels, rate, bits, pcm_size and first_byte are checked only when
// the file is accepted.
struct WaveCase {
  const char* what;
  std::vector<uint8_t> file;
  bool accepted;
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
  size_t pcm_size;
  uint8_t first_byte = 1;  // of the PCM
};

// Accepted files come out as PCM only: 24- and 32-bit integers and 32- and 64-bit floats become
// 16-bit, six channels become stereo, and 8- and 16-bit stay as they are.
std::vector<WaveCase> WaveCases() {
  const auto fmt16 = Chunk("fmt ", FmtData(1, 2, 44100, 16));
  const auto data8 = Chunk("data", Pcm({1, 2, 3, 4, 5, 6, 7, 8}));
  std::vector<uint8_t> list_info = {'I', 'N', 'F', 'O', 'x', 'y'};
  // A LIST chunk whose data happens to begin with the value 1 reads as PCM.
  std::vector<uint8_t> list_pcm = FmtData(1, 1, 22050, 8);
  std::vector<uint8_t> truncated = Riff("WAVE", {fmt16, data8});
  // 12 bytes of RIFF header, 8 of chunk header and then 10 of the 16-byte format body.
  truncated.resize(12 + 8 + 10);  // ends inside the format chunk
  std::vector<uint8_t> odd_align = FmtData(1, 2, 44100, 16);
  // Byte 12 of a PCM format chunk is its block align; two 16-bit channels need 4, so 3 disagrees.
  odd_align[12] = 3;
  // In the 24-bit rows, 8 data bytes hold one 6-byte frame, which becomes two 16-bit samples (4
  // bytes) whose first byte is 0x02, the middle byte of 0x030201. In the 32-bit row, 0x04030201
  // keeps 0x0403, so the first byte is 0x03. Six 16-bit channels fill exactly one 12-byte frame,
  // mixed down to 4 bytes.
  return {
      {"plain 16-bit stereo", Riff("WAVE", {fmt16, data8}), true, 2, 44100, 16, 8},
      {"18-byte format chunk", Riff("WAVE", {Chunk("fmt ", FmtData(1, 1, 22050, 16, true)), data8}), true, 1, 22050,
       16, 8},
      {"8-bit mono keeps its format", Riff("WAVE", {Chunk("fmt ", FmtData(1, 1, 11025, 8)), data8}), true, 1, 11025, 8,
       8},
      // Bytes 1-6 are one frame of 0x030201 and 0x060504; bytes 7-8 are not a whole frame.
      {"24-bit becomes 16-bit", Riff("WAVE", {Chunk("fmt ", FmtData(1, 2, 48000, 24)), data8}), true, 2, 48000, 16, 4,
       0x02},
      {"extensible 24-bit becomes 16-bit",
       Riff("WAVE", {Chunk("fmt ", ExtensibleFmtData(1, 2, 48000, 24, 3)), data8}), true, 2, 48000, 16, 4, 0x02},
      {"extensible 16-bit stereo stays as it is",
       Riff("WAVE", {Chunk("fmt ", ExtensibleFmtData(1, 2, 44100, 16, 3)), data8}), true, 2, 44100, 16, 8},
      {"32-bit PCM becomes 16-bit", Riff("WAVE", {Chunk("fmt ", FmtData(1, 2, 44100, 32)), data8}), true, 2, 44100, 16,
       4, 0x03},  // 0x04030201
      {"32-bit float becomes 16-bit", Riff("WAVE", {Chunk("fmt ", FmtData(3, 1, 44100, 32)), Chunk("data", Pcm({0, 0, 0, 0x3F}))}),
       true, 1, 44100, 16, 2, 0x00},  // 0.5
      {"64-bit float becomes 16-bit", Riff("WAVE", {Chunk("fmt ", FmtData(3, 1, 44100, 64)), Chunk("data", Pcm({0, 0, 0, 0, 0, 0, 0xD0, 0xBF}))}),
       true, 1, 44100, 16, 2, 0x00},  // -0.25
      {"six channels become stereo", Riff("WAVE", {Chunk("fmt ", FmtData(1, 6, 44100, 16)), Chunk("data", Pcm({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}))}),
       true, 2, 44100, 16, 4, 0x88},  // left: (513 + (1541 + 2569) * 0.7071) / 2.4142 = 1416
      {"ADPCM is refused", Riff("WAVE", {Chunk("fmt ", FmtData(2, 2, 44100, 4)), data8}), false, 0, 0, 0, 0},
      {"12-bit PCM is refused", Riff("WAVE", {Chunk("fmt ", FmtData(1, 1, 44100, 12)), data8}), false, 0, 0, 0, 0},
      {"nine channels are refused", Riff("WAVE", {Chunk("fmt ", FmtData(1, 9, 44100, 16)), Chunk("data", ConstantPcm16(2, 9, 5))}),
       false, 0, 0, 0, 0},
      {"a rate the device cannot play is refused", Riff("WAVE", {Chunk("fmt ", FmtData(1, 2, 400000, 16)), data8}),
       false, 0, 0, 0, 0},
      {"a block align that disagrees is refused", Riff("WAVE", {Chunk("fmt ", odd_align), data8}), false, 0, 0, 0, 0},
      {"extensible with a short format chunk is refused",
       Riff("WAVE", {Chunk("fmt ", FmtData(0xFFFE, 2, 44100, 24, true)), data8}), false, 0, 0, 0, 0},
      {"format chunk id unchecked", Riff("WAVE", {Chunk("abcd", FmtData(1, 2, 44100, 16)), data8}), true, 2, 44100,
       16, 8},
      {"odd chunk before data is padded", Riff("WAVE", {fmt16, Chunk("junk", Pcm({9, 9, 9})), data8}), true, 2, 44100,
       16, 8},
      {"odd data chunk", Riff("WAVE", {fmt16, Chunk("data", Pcm({1, 2, 3}))}), true, 2, 44100, 16, 3},
      {"LIST chunk first", Riff("WAVE", {Chunk("LIST", list_info), fmt16, data8}), true, 2, 44100, 16, 8},
      {"bext, odd JUNK and LIST before the format chunk",
       Riff("WAVE", {Chunk("bext", std::vector<uint8_t>(602, 1)), Chunk("JUNK", Pcm({0, 0, 0})),
                     Chunk("LIST", list_pcm), Chunk("fmt ", FmtData(1, 1, 11025, 16)), data8}),
       true, 1, 11025, 16, 8},
      {"without a format chunk the first chunk is read as one",
       Riff("WAVE", {Chunk("LIST", list_pcm), data8}), true, 1, 22050, 8, 8},
      {"a chunk before the format chunk claims more than the file holds",
       Riff("WAVE", {Chunk("LIST", list_info, 0xFFFFFFF0), fmt16, data8}), false, 0, 0, 0, 0},
      {"format chunk at the very end", Riff("WAVE", {Chunk("LIST", list_info), Chunk("fmt ", Pcm({1, 0}))}), false, 0,
       0, 0, 0},
      {"no data chunk", Riff("WAVE", {fmt16, Chunk("fact", Pcm({0, 0, 0, 0}))}), false, 0, 0, 0, 0},
      {"data larger than the file", Riff("WAVE", {fmt16, Chunk("data", Pcm({1, 2}), 0xFFFFFFF0)}), false, 0, 0, 0, 0},
      {"data one byte short", Riff("WAVE", {fmt16, Chunk("data", Pcm({1, 2, 3, 4}), 5)}), false, 0, 0, 0, 0},
      {"form type not WAVE", Riff("AVI ", {fmt16, data8}), false, 0, 0, 0, 0},
      {"ends inside the format chunk", truncated, false, 0, 0, 0, 0},
      {"only the RIFF header", Pcm({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}), false, 0, 0, 0, 0},
  };
}

class SoundSourceTest : public ::testing::Test {
 protected:
  SoundSourceTest() { ArchiveResetForTests(); }
  ~SoundSourceTest() override { ArchiveResetForTests(); }
  ScratchDir dir;
};

// WaveParseMemory returns true even for refused files; a refusal shows only as format_tag 0 and
// empty PCM. Each accepted file gets tag 1 and a block align of channels times bytes per sample.
TEST_F(SoundSourceTest, WaveVariantsTable) {
  for (const WaveCase& c : WaveCases()) {
    SCOPED_TRACE(c.what);
    PcmFormat f;
    std::vector<uint8_t> pcm;
    EXPECT_TRUE(WaveParseMemory(c.file, &f, &pcm));
    if (!c.accepted) {
      EXPECT_EQ(f.format_tag, 0);
      EXPECT_TRUE(pcm.empty());
      continue;
    }
    EXPECT_EQ(f.format_tag, 1);
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(f.samples_per_sec, c.rate);
    EXPECT_EQ(f.bits_per_sample, c.bits);
    EXPECT_EQ(f.block_align, c.channels * c.bits / 8);
    ASSERT_EQ(pcm.size(), c.pcm_size);
    EXPECT_EQ(pcm[0], c.first_byte);
  }
}

// Prepare succeeds whenever the file has bytes, but PCM depends on the content, not the name: a
// RIFX file named .wav, an ID3-tagged file, a cut magic and Ogg data too short to decode all give
// none, and the empty g.wav is not even prepared.
TEST_F(SoundSourceTest, FilesByTypeTable) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool prepared;  // raw bytes present
    bool has_pcm;
  };
  std::vector<uint8_t> big_endian = ConstantWave(4, 7);
  std::memcpy(big_endian.data(), "RIFX", 4);
  const std::vector<Case> cases = {
      {"a.wav", ConstantWave(4, 7), true, true},
      {"b.wav", big_endian, true, false},
      {"c.mp3", Pcm({'I', 'D', '3', 3, 0, 0, 0, 0}), true, false},
      {"d.wav", Pcm({'R', 'I', 'F'}), true, false},  // shorter than the magic
      {"e.ogg", Pcm({'O', 'g'}), true, false},
      {"f.ogg", Pcm({'O', 'g', 'g', 'S', 0, 2, 0, 0}), true, false},
      {"g.wav", Pcm({}), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write(c.name, c.bytes);
    classSoundSource s(c.name);
    EXPECT_EQ(s.Prepare(), c.prepared);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(s.DecodeAll(&data, &size), c.has_pcm);
    uint8_t buf[64];
    EXPECT_EQ(s.Read(buf, sizeof buf) > 0, c.has_pcm);
  }
  // A missing file fails Prepare, and Read returns 0 even when given a null buffer.
  classSoundSource missing("nothing.wav");
  EXPECT_FALSE(missing.Prepare());
  EXPECT_EQ(missing.Read(nullptr, 4), 0u);
}

TEST_F(SoundSourceTest, WaveReadRewindAndRename) {
  std::vector<uint8_t> pcm;
  // The 40 PCM bytes count from 0 to 39, so each byte shows its own position: 32 bytes are read,
  // then the last 8 starting at 32, then nothing.
  for (int i = 0; i < 40; ++i) pcm.push_back(uint8_t(i));
  dir.Write("a.wav", Wave16(2, 44100, pcm));
  dir.Write("b.wav", ConstantWave(2, 9));
  classSoundSource s("a.wav");
  uint8_t buf[32];
  ASSERT_EQ(s.Read(buf, 32), 32u);
  EXPECT_EQ(buf[31], 31);
  ASSERT_EQ(s.Read(buf, 32), 8u);
  EXPECT_EQ(buf[0], 32);
  EXPECT_EQ(s.Read(buf, 32), 0u);
  ASSERT_TRUE(s.Rewind());
  ASSERT_EQ(s.Read(buf, 4), 4u);
  EXPECT_EQ(buf[0], 0);
  s.SetName("a.wav");  // the same name keeps the data and the position
  EXPECT_EQ(s.read_position, 4u);
  EXPECT_FALSE(s.raw.empty());
  // A different name drops the raw bytes and the position, so the next Read starts b.wav from its
  // beginning.
  s.SetName("b.wav");
  EXPECT_TRUE(s.raw.empty());
  EXPECT_EQ(s.read_position, 0u);
  ASSERT_EQ(s.Read(buf, 32), 8u);
  EXPECT_EQ(buf[0], 9);
}

// OggMemoryRead copies whole elements only: three 4-byte elements asked for at position 0 of 10
// bytes give two (8 bytes, position 8); the 2 bytes left then make no element, so the next read
// returns 0.
TEST(OggMemoryTest, CallbacksKeepInsideTheData) {
  uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  OggMemorySource src{data, 0, 10};
  uint8_t out[16] = {};
  EXPECT_EQ(OggMemoryRead(out, 4, 3, &src), 2u);  // whole elements only
  EXPECT_EQ(src.position, 8u);
  EXPECT_EQ(out[7], 7);
  EXPECT_EQ(OggMemoryRead(out, 4, 1, &src), 0u);
  struct Seek {
    int64_t offset;
    int whence;
    uint32_t expect;
  };
  // whence 0, 1 and 2 count from the start, the current position and the end. Each seek starts
  // where the one before it ended (3, then 3+2=5, then 10-2=8), and every result is clamped to
  // 0..10, so 10-11 gives 0 and INT64_MIN or INT64_MAX neither wrap nor fail.
  const Seek seeks[] = {{3, 0, 3},  {2, 1, 5},          {-2, 2, 8},     {100, 0, 10}, {-100, 1, 0},
                        {5, 2, 10}, {INT64_MIN, 1, 0}, {INT64_MAX, 0, 10}, {-11, 2, 0}};
  for (const Seek& s : seeks) {
    EXPECT_EQ(OggMemorySeek(&src, s.offset, s.whence), 0);
    EXPECT_EQ(src.position, s.expect) << s.offset << " " << s.whence;
    EXPECT_EQ(OggMemoryTell(&src), long(s.expect));
  }
  // An unknown whence is the only failure shown, returning -1.
  EXPECT_EQ(OggMemorySeek(&src, 0, 7), -1);
  EXPECT_EQ(OggMemoryClose(&src), 0);
}

#if ZUVO_HAVE_VORBISENC && ZUVO_HAVE_VORBISFILE
TEST_F(SoundSourceTest, OggDecodesFromMemory) {
  // 22050 stereo 16-bit frames make 88200 bytes, and DecodeAll must return exactly that; the
  // format reports 44100*4=176400 bytes a second.
  const uint32_t frames = 22050;  // half a second
  std::vector<int16_t> input = Sine(frames, 2, 441.0, 12000.0, 44100);
  std::vector<uint8_t> file = EncodeOgg(input, 2, 44100);
  ASSERT_FALSE(file.empty());
  dir.Write("m.ogg", file);

  classSoundSource s("m.ogg");
  PcmFormat f;
  ASSERT_TRUE(s.GetFormat(&f));
  EXPECT_EQ(f.format_tag, 1);
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.samples_per_sec, 44100u);
  EXPECT_EQ(f.avg_bytes_per_sec, 176400u);
  EXPECT_EQ(f.block_align, 4);
  EXPECT_EQ(f.bits_per_sample, 16);

  const uint8_t* data = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(s.DecodeAll(&data, &size));
  EXPECT_EQ(size, frames * 4);
  double err = 0, sig = 0;
  for (uint32_t i = 0; i < frames * 2; ++i) {
    int16_t v = int16_t(data[i * 2] | (data[i * 2 + 1] << 8));
    err += double(v - input[i]) * (v - input[i]);
    sig += double(input[i]) * input[i];
  }
  // Vorbis is lossy, so the check is a relative RMS error below 10% rather than equal samples.
  EXPECT_LT(std::sqrt(err / sig), 0.1);

  // Streamed in pieces: the same samples, again after a rewind.
  classSoundSource t("m.ogg");
  std::vector<uint8_t> streamed(size + 100);
  uint32_t got = 0;
  while (uint32_t r = t.Read(streamed.data() + got, std::min<uint32_t>(3001, uint32_t(streamed.size()) - got))) got += r;
  EXPECT_EQ(got, size);
  EXPECT_EQ(0, std::memcmp(streamed.data(), data, size));
  EXPECT_EQ(t.read_position, size);
  // After Rewind the stream decodes again from its first sample.
  ASSERT_TRUE(t.Rewind());
  uint8_t head[64];
  ASSERT_EQ(t.Read(head, 64), 64u);
  EXPECT_EQ(0, std::memcmp(head, data, 64));
}

// Rewrites the granule position of the file's last page (its length in
// samples) and the page's checksum.
std::vector<uint8_t> WithLastGranule(std::vector<uint8_t> file, int64_t granule) {
  size_t last = 0;
  // The last "OggS" with room for a 27-byte header after it is taken as the last page, and the
  // page is treated as running to the end of the file.
  for (size_t i = 0; i + 27 <= file.size(); ++i)
    if (std::memcmp(file.data() + i, "OggS", 4) == 0) last = i;
  uint8_t* h = file.data() + last;
  // The granule position takes bytes 6-13 of the page header, low byte first.
  for (int b = 0; b < 8; ++b) h[6 + b] = uint8_t(uint64_t(granule) >> (8 * b));
  ogg_page page;
  page.header = h;
  // A page header is 27 bytes plus one lacing byte per segment, with the segment count at byte 26.
  page.header_len = 27 + h[26];
  page.body = h + page.header_len;
  page.body_len = long(file.size() - last) - page.header_len;
  // The page checksum covers the changed granule, so it must be recomputed or the page would be
  // rejected.
  ogg_page_checksum_set(&page);
  return file;
}

// One mono second of 16-bit samples is 88200 bytes. The true granule reports that total and
// decodes to it; a granule of 22050 reports 44100 bytes, and DecodeAll stops there even though
// more audio is encoded.
TEST_F(SoundSourceTest, OggLengthSizesThePcm) {
  const uint32_t frames = 44100;
  std::vector<uint8_t> file = EncodeOgg(Sine(frames, 1, 500.0, 9000.0, 44100), 1, 44100);
  struct Case {
    const char* name;
    int64_t granule;
    uint32_t total;  // what the stated length stands for
    uint32_t min_size, max_size;
  };
  const Case cases[] = {
      {"true.ogg", frames, frames * 2, frames * 2, frames * 2},
      {"short.ogg", frames / 2, frames, frames, frames},  // cut at the stated length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write(c.name, WithLastGranule(file, c.granule));
    classSoundSource s(c.name);
    uint32_t total = 0;
    ASSERT_TRUE(s.Prepare());
    ASSERT_TRUE(s.ogg.GetFormat(nullptr, &total));
    EXPECT_EQ(total, c.total);
    uint32_t size = 0;
    ASSERT_TRUE(s.DecodeAll(nullptr, &size));
    EXPECT_GE(size, c.min_size);
    EXPECT_LE(size, c.max_size);
  }
}

// Three damaged files: the first half only, the second half with every seventh byte XORed, and
// only the first 200 bytes. DecodeAll's result is not checked; its size may reach the full 88200
// bytes plus one more second, while streamed reads may total no more than the full length.
TEST_F(SoundSourceTest, DamagedOggPlaysWhatItCan) {
  std::vector<uint8_t> file = EncodeOgg(Sine(44100, 1, 300.0, 8000.0, 44100), 1, 44100);
  ASSERT_GT(file.size(), 400u);
  std::vector<uint8_t> cut(file.begin(), file.begin() + file.size() / 2);
  std::vector<uint8_t> spoilt = file;
  for (size_t i = file.size() / 2; i < file.size(); i += 7) spoilt[i] ^= 0x5A;
  std::vector<uint8_t> headers_only(file.begin(), file.begin() + 200);
  for (const auto& [name, bytes] : {std::pair{"cut.ogg", cut}, {"spoilt.ogg", spoilt}, {"head.ogg", headers_only}}) {
    SCOPED_TRACE(name);
    dir.Write(name, bytes);
    classSoundSource s(name);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    s.DecodeAll(&data, &size);
    EXPECT_LE(size, 44100u * 2 + 44100u * 2);  // never more than the stream's length and a second
    classSoundSource t(name);
    uint8_t buf[4096];
    uint64_t total = 0;
    while (uint32_t r = t.Read(buf, sizeof buf)) total += r;
    EXPECT_LE(total, 44100u * 2);
  }
}
#endif

}  // namespace
