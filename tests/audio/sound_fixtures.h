// Sound files made by the tests: RIFF chunks, PCM WAVE files of constant or
// sine samples, and (with libvorbisenc) small Ogg Vorbis files.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace sound_test {

inline void PutU16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& b, uint32_t v) {
  PutU16(b, v & 0xFFFF);
  PutU16(b, v >> 16);
}
inline void PutText(std::vector<uint8_t>& b, const char* s) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(s[i]));  // (a range insert warns falsely in some optimised builds)
}

// A chunk: id, size (the data's, unless given), the data, a pad byte when odd.
inline std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& data, int64_t size = -1) {
  std::vector<uint8_t> b;
  PutText(b, id);
  PutU32(b, size < 0 ? uint32_t(data.size()) : uint32_t(size));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  return b;
}

inline std::vector<uint8_t> FmtData(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                    bool eighteen = false) {
  std::vector<uint8_t> b;
  uint16_t align = uint16_t(channels * bits / 8);
  PutU16(b, tag);
  PutU16(b, channels);
  PutU32(b, rate);
  PutU32(b, rate * align);
  PutU16(b, align);
  PutU16(b, bits);
  if (eighteen) PutU16(b, 0);
  return b;
}

// The format data of an extensible WAVE (tag 0xFFFE): the sub-format's tag
// leads its GUID, after the channel mask.
inline std::vector<uint8_t> ExtensibleFmtData(uint16_t sub_tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                              uint32_t mask) {
  std::vector<uint8_t> b = FmtData(0xFFFE, channels, rate, bits);
  PutU16(b, 22);    // the extension's size
  PutU16(b, bits);  // valid bits
  PutU32(b, mask);
  PutU16(b, sub_tag);
  const uint8_t guid_rest[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  b.insert(b.end(), guid_rest, guid_rest + 14);
  return b;
}

inline std::vector<uint8_t> Riff(const char* form, const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> body;
  PutText(body, form);
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return Chunk("RIFF", body);
}

// 16-bit PCM of one constant sample value per channel.
inline std::vector<uint8_t> ConstantPcm16(uint32_t frames, uint16_t channels, int16_t value) {
  std::vector<uint8_t> b;
  for (uint32_t i = 0; i < frames * channels; ++i) PutU16(b, uint16_t(value));
  return b;
}

inline std::vector<uint8_t> Wave16(uint16_t channels, uint32_t rate, const std::vector<uint8_t>& pcm) {
  return Riff("WAVE", {Chunk("fmt ", FmtData(1, channels, rate, 16)), Chunk("data", pcm)});
}

// A 16-bit stereo 44.1 kHz WAVE of frames frames of one value.
inline std::vector<uint8_t> ConstantWave(uint32_t frames, int16_t value) {
  return Wave16(2, 44100, ConstantPcm16(frames, 2, value));
}

inline std::vector<int16_t> Sine(uint32_t frames, uint16_t channels, double hz, double amplitude, uint32_t rate) {
  std::vector<int16_t> s;
  for (uint32_t i = 0; i < frames; ++i) {
    double v = amplitude * std::sin(2.0 * 3.14159265358979 * hz * i / rate);
    for (uint16_t c = 0; c < channels; ++c) s.push_back(int16_t(v));
  }
  return s;
}

// Signal-to-noise ratio in dB of one channel of interleaved stereo that
// should hold a pure tone of hz at rate: the tone (sine, cosine and offset,
// fitted by least squares) against everything else. -1000 when there are
// no samples or no tone.
inline double ToneSnrDb(const std::vector<int16_t>& stereo, size_t first_frame, size_t frames, double hz,
                        uint32_t rate) {
  if (frames == 0 || (first_frame + frames) * 2 > stereo.size()) return -1000.0;
  double m[3][3] = {}, v[3] = {};
  auto basis = [&](size_t i, double* b) {
    double w = 2.0 * 3.14159265358979 * hz * double(i) / rate;
    b[0] = std::sin(w);
    b[1] = std::cos(w);
    b[2] = 1.0;
  };
  for (size_t i = first_frame; i < first_frame + frames; ++i) {
    double b[3];
    basis(i, b);
    for (int r = 0; r < 3; ++r) {
      v[r] += b[r] * stereo[i * 2];
      for (int c = 0; c < 3; ++c) m[r][c] += b[r] * b[c];
    }
  }
  // Gaussian elimination of the 3x3 normal equations.
  for (int p = 0; p < 3; ++p) {
    for (int r = p + 1; r < 3; ++r) {
      double f = m[r][p] / m[p][p];
      for (int c = p; c < 3; ++c) m[r][c] -= f * m[p][c];
      v[r] -= f * v[p];
    }
  }
  double x[3];
  for (int r = 2; r >= 0; --r) {
    double sum = v[r];
    for (int c = r + 1; c < 3; ++c) sum -= m[r][c] * x[c];
    x[r] = sum / m[r][r];
  }
  double signal = 0, noise = 0;
  for (size_t i = first_frame; i < first_frame + frames; ++i) {
    double b[3];
    basis(i, b);
    double fit = x[0] * b[0] + x[1] * b[1];
    double rest = stereo[i * 2] - fit - x[2];
    signal += fit * fit;
    noise += rest * rest;
  }
  if (signal <= 0) return -1000.0;
  return noise <= 0 ? 1000.0 : 10.0 * std::log10(signal / noise);
}

// An Ogg Vorbis file of the interleaved samples (empty without libvorbisenc).
std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate);

}  // namespace sound_test
