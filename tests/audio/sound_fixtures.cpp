/*
 * Encodes interleaved 16-bit samples into an Ogg Vorbis byte stream and appends each page's header
 * and body to the result. The three header packets are flushed to pages of their own. Audio then
 * goes in at up to 1024 frames at a time, and each block the encoder hands back is analysed and
 * its packets paged out. An empty result means the encoder could not be set up or libvorbisenc is
 * absent.
 */
#include "sound_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if ZUVO_HAVE_VORBISENC
#include <vorbis/vorbisenc.h>
#endif

namespace sound_test {

std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate) {
  std::vector<uint8_t> out;
#if ZUVO_HAVE_VORBISENC
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, long(rate), 0.5f) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 12345);
  auto put_page = [&](const ogg_page& og) {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  while (ogg_stream_flush(&os, &og) != 0) put_page(og);

  const size_t frames = samples.size() / channels;
  size_t at = 0;
  bool eos = false;
  while (!eos) {
    // at never passes frames, so n reaches 0 once every frame is in, and that pass ends the input.
    size_t n = std::min<size_t>(1024, frames - at);
    if (n == 0) {
      // A write of zero frames tells the encoder the input has ended.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (size_t i = 0; i < n; ++i)
        for (uint16_t c = 0; c < channels; ++c) buf[c][i] = samples[(at + i) * channels + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, int(n));
      at += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          put_page(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // Once the input has ended, the remaining pages are flushed and the loop stops, even if no
    // page carried the end-of-stream flag.
    if (n == 0) {
      while (ogg_stream_flush(&os, &og) != 0) put_page(og);
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
#else
  (void)samples;
  (void)channels;
  (void)rate;
#endif
  return out;
}

}  // namespace sound_test
