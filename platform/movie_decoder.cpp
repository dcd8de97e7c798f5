/*
 * Decodes movies through libavformat and libavcodec, reading bytes only through a MovieSource, and
 * writes solid-colour test movies. MovieStreamOpen wires the source into a custom AVIO context,
 * probes the container, and opens the best video stream and, if there is one, a related audio
 * stream. MovieStreamNext then reads packets and feeds them to the decoders, returning one scaled
 * frame per call and appending resampled audio to the caller's vector. MovieStream owns every
 * libav object and frees them in its destructor, so any failed step can simply drop it. Without
 * the library, each entry point answers false or nullptr.
 */
#include "platform/movie_decoder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if ZUVO_HAVE_LIBAV
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Every pointer starts as null and is set only once its object exists, so the destructor can free
// a stream that was only partly opened.
struct MovieStream {
  std::unique_ptr<MovieSource> source;
  uint64_t position = 0;  // of the next read in the source
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int video_index = -1;
  int audio_index = -1;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  bool ended = false;
  uint32_t frames_out = 0;

  ~MovieStream() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    // The AVIO context is freed separately after the input closes, and its buffer is freed through
    // io->buffer because the library may have replaced the buffer it was first given.
    avformat_close_input(&format);  // leaves our own reader to us
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

void MovieStreamDeleter::operator()(MovieStream* s) const { delete s; }

bool MovieDecoderAvailable() { return true; }

namespace {

// Returns an opened single-threaded decoder for the stream's codec, or nullptr, having freed the
// context when setting its parameters or opening it fails.
AVCodecContext* OpenDecoder(AVStream* st) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  c->thread_count = 1;
  if (avcodec_parameters_to_context(c, st->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    return nullptr;
  }
  return c;
}

// Receives every audio frame the decoder has ready and converts it to 44,100 Hz interleaved stereo
// S16. The resampler is built from the first frame's decoder settings. When out is null the
// samples are decoded and dropped.
void DrainAudio(MovieStream& s, std::vector<int16_t>* out) {
  if (!s.audio) return;
  while (avcodec_receive_frame(s.audio, s.frame) == 0) {
    if (!s.resampler) {
      AVChannelLayout in{};
      // An unspecified or empty channel layout falls back to the default layout for the channel
      // count, or to stereo when that count is zero.
      if (s.audio->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && s.audio->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&in, &s.audio->ch_layout);
      else
        av_channel_layout_default(&in, s.audio->ch_layout.nb_channels > 0 ? s.audio->ch_layout.nb_channels : 2);
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      if (swr_alloc_set_opts2(&s.resampler, &stereo, AV_SAMPLE_FMT_S16, 44100, &in, s.audio->sample_fmt,
                              s.audio->sample_rate, 0, nullptr) < 0 ||
          swr_init(s.resampler) < 0) {
        // If the resampler cannot be built, the audio decoder is freed; with s.audio null, later
        // audio packets are skipped and the movie plays without sound.
        swr_free(&s.resampler);
        av_channel_layout_uninit(&in);
        avcodec_free_context(&s.audio);
        return;
      }
      av_channel_layout_uninit(&in);
    }
    // Upper bound on the output samples per channel for this frame plus what the resampler still
    // holds; the buffer holds two int16 values per sample.
    const int room = swr_get_out_samples(s.resampler, s.frame->nb_samples);
    if (room > 0) {
      std::vector<int16_t> pcm(static_cast<size_t>(room) * 2);
      uint8_t* dst = reinterpret_cast<uint8_t*>(pcm.data());
      const int n = swr_convert(s.resampler, &dst, room, const_cast<const uint8_t**>(s.frame->extended_data),
                                s.frame->nb_samples);
      // n is counted per channel, so n samples fill n * 2 interleaved values; anything past them
      // stays unused.
      if (n > 0 && out) out->insert(out->end(), pcm.begin(), pcm.begin() + static_cast<ptrdiff_t>(n) * 2);
    }
    av_frame_unref(s.frame);
  }
}

}  // namespace

namespace {

constexpr int kReadBufferSize = 64 * 1024;
constexpr char kNoProtocol[] = "none";  // the name of no protocol

// AVIO read callback: reads from the tracked position and advances it by the bytes read. A source
// error becomes EIO and zero bytes becomes end of file.
int SourceRead(void* opaque, uint8_t* buffer, int n) {
  MovieStream& s = *static_cast<MovieStream*>(opaque);
  if (n <= 0) return 0;
  const int64_t got = s.source->ReadAt(s.position, buffer, static_cast<size_t>(n));
  if (got < 0) return AVERROR(EIO);
  if (got == 0) return AVERROR_EOF;
  s.position += static_cast<uint64_t>(got);
  return static_cast<int>(got);
}

// AVIO seek callback: AVSEEK_SIZE asks only for the size; otherwise the new position is computed
// from the start, the current position or the end, with AVSEEK_FORCE ignored.
int64_t SourceSeek(void* opaque, int64_t offset, int whence) {
  MovieStream& s = *static_cast<MovieStream*>(opaque);
  const uint64_t size = s.source->Size();
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(size);
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(s.position); break;
    case SEEK_END: base = static_cast<int64_t>(size); break;
    default: return AVERROR(EINVAL);
  }
  // Rejects a target that would overflow int64 or fall before byte 0. A target past the end is
  // allowed; the next read there gets 0 from the source.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return AVERROR(EINVAL);
  s.position = static_cast<uint64_t>(base + offset);
  return base + offset;
}

// Every other file, URL or protocol a demuxer asks for (a playlist's
// entries, a reference to another file) is refused.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// The demuxer reads only through the source.
bool OpenThroughSource(MovieStream& s, const std::string& name) {
  // Once avio_alloc_context succeeds, the buffer belongs to s.io and the destructor frees it; only
  // when that call fails must it be freed here.
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kReadBufferSize));
  if (!buffer) return false;
  s.io = avio_alloc_context(buffer, kReadBufferSize, 0, &s, SourceRead, nullptr, SourceSeek);
  if (!s.io) {
    av_free(buffer);
    return false;
  }
  s.format = avformat_alloc_context();
  // On this and later failures, s.io is freed with the rest when the caller drops the stream.
  if (!s.format) return false;
  s.format->pb = s.io;
  // Custom IO tells avformat_close_input to leave s.io open for the destructor to free.
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  s.format->io_open = RefuseNestedOpen;
  // Demuxers that open further inputs without io_open (a concatenation
  // list) inherit the protocol list: it names no protocol at all.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", kNoProtocol, 0);
  // The name is passed only to help guess the format; the bytes still come through s.io. On
  // failure avformat_open_input frees s.format and sets it to null.
  const int r = avformat_open_input(&s.format, name.c_str(), nullptr, &options);
  av_dict_free(&options);
  return r >= 0;
}

}  // namespace

// Frames larger than 8192 on a side are refused. Each early nullptr return lets the MovieStreamPtr
// free whatever was opened so far.
MovieStreamPtr MovieStreamOpen(std::unique_ptr<MovieSource> source, const std::string& name, int32_t width,
                               int32_t height) {
  if (!source || width <= 0 || height <= 0 || width > 8192 || height > 8192) return nullptr;
  av_log_set_level(AV_LOG_QUIET);
  MovieStreamPtr s(new MovieStream);
  s->source = std::move(source);
  s->width = width;
  s->height = height;
  if (!OpenThroughSource(*s, name)) return nullptr;
  if (avformat_find_stream_info(s->format, nullptr) < 0) return nullptr;
  s->video_index = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s->video_index < 0) return nullptr;
  s->video = OpenDecoder(s->format->streams[s->video_index]);
  if (!s->video || s->video->width <= 0 || s->video->height <= 0) return nullptr;
  // The audio stream is searched for as related to the chosen video stream. Without one, or with
  // no usable decoder, the movie plays silent.
  s->audio_index = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, s->video_index, nullptr, 0);
  if (s->audio_index >= 0) s->audio = OpenDecoder(s->format->streams[s->audio_index]);
  s->packet = av_packet_alloc();
  s->frame = av_frame_alloc();
  if (!s->packet || !s->frame) return nullptr;
  return s;
}

// Loops until the video decoder yields a frame: EAGAIN means it needs more input, so the next
// packet is read and sent to its decoder.
bool MovieStreamNext(MovieStream& s, MovieFrame* out, std::vector<int16_t>* audio) {
  for (;;) {
    int r = avcodec_receive_frame(s.video, s.frame);
    if (r == 0) {
      AVFrame* f = s.frame;
      // Frames with no size are dropped and the loop asks for the next one.
      if (f->width <= 0 || f->height <= 0) {
        av_frame_unref(f);
        continue;
      }
      // The cached context is reused while the source size and format stay the same, and rebuilt
      // if they change in the middle of a stream.
      s.scaler = sws_getCachedContext(s.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), s.width,
                                      s.height, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!s.scaler) {
        av_frame_unref(f);
        return false;
      }
      out->pixels.assign(static_cast<size_t>(s.width) * s.height, 0);
      uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out->pixels.data()), nullptr, nullptr, nullptr};
      int stride[4] = {s.width * 4, 0, 0, 0};
      sws_scale(s.scaler, f->data, f->linesize, 0, f->height, dst, stride);
      // BGR0 stores bytes in the order B, G, R, padding; on a little-endian host each word reads
      // as 0xXXRRGGBB, and the mask clears the padding byte.
      for (uint32_t& p : out->pixels) p &= 0x00FFFFFFu;
      const AVRational tb = s.format->streams[s.video_index]->time_base;
      const int64_t ts = f->best_effort_timestamp;
      if (ts != AV_NOPTS_VALUE && tb.den > 0 && ts >= 0) {
        // Example: ts 3003 in a 1/30000 time base gives 3003 * 1000 / 30000 = 100.1, so time_ms is
        // 100. Results from 4.0e9 up are held at 4,000,000,000 so they fit in uint32.
        const double ms = static_cast<double>(ts) * tb.num * 1000.0 / tb.den;
        out->time_ms = ms < 4.0e9 ? static_cast<uint32_t>(ms) : 4000000000u;
      } else {
        // Without a usable timestamp, time follows the frame count at the stream's frame rate, or
        // 25 fps when it has none: frame 50 at 25/1 comes out at 50 * 1000 * 1 / 25 = 2000 ms.
        const AVRational fr = s.video->framerate.num > 0 ? s.video->framerate : AVRational{25, 1};
        out->time_ms = static_cast<uint32_t>(static_cast<uint64_t>(s.frames_out) * 1000 * fr.den / fr.num);
      }
      ++s.frames_out;
      av_frame_unref(f);
      return true;
    }
    // After the flush, a decoder that has given out its last frame answers AVERROR_EOF, which ends
    // the stream here.
    if (r != AVERROR(EAGAIN)) return false;  // the end, or a decoder that failed
    if (s.ended) return false;
    r = av_read_frame(s.format, s.packet);
    // Any read failure is treated as the end of the file. Null packets flush both decoders, and
    // the audio still held is drained at once, since no further packets will trigger it.
    if (r < 0) {
      s.ended = true;
      avcodec_send_packet(s.video, nullptr);
      if (s.audio) {
        avcodec_send_packet(s.audio, nullptr);
        DrainAudio(s, audio);
      }
      // A decoder that was never fed answers EAGAIN no more after the flush.
      continue;
    }
    if (s.packet->stream_index == s.video_index) {
      avcodec_send_packet(s.video, s.packet);
    } else if (s.audio && s.packet->stream_index == s.audio_index) {
      // Audio is drained after every packet it accepts, so sound reaches the caller in the same
      // call as the video packets around it.
      if (avcodec_send_packet(s.audio, s.packet) >= 0) DrainAudio(s, audio);
    }
    av_packet_unref(s.packet);
  }
}

namespace {

// Owns the output context, encoders, shared packet and frame, and scaler for one MovieWriteSolid
// call; the destructor closes the file only if avio_open set out->pb.
struct Writer {
  AVFormatContext* out = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  ~Writer() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (out) {
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }
  // Sends one frame, or with null flushes the encoder, then writes every packet the encoder has
  // ready. Timestamps are rescaled from the codec's time base to the stream's, which the muxer may
  // have changed when the header was written.
  bool Send(AVCodecContext* c, AVStream* st, AVFrame* f) {
    if (avcodec_send_frame(c, f) < 0) return false;
    for (;;) {
      int r = avcodec_receive_packet(c, packet);
      // EAGAIN after a frame and EOF after a flush both mean every ready packet has been written.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      av_packet_rescale_ts(packet, c->time_base, st->time_base);
      packet->stream_index = st->index;
      if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
  }
};

}  // namespace

bool MovieWriteSolid(const std::string& host_path, int32_t width, int32_t height, int32_t frames, int32_t fps,
                     uint32_t colour, bool tone) {
  if (width <= 0 || height <= 0 || frames <= 0 || fps <= 0) return false;
  av_log_set_level(AV_LOG_QUIET);
  Writer w;
  // The container is always AVI, whatever the path's extension.
  if (avformat_alloc_output_context2(&w.out, nullptr, "avi", host_path.c_str()) < 0 || !w.out) return false;
  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!vcodec) return false;
  w.video = avcodec_alloc_context3(vcodec);
  w.video->width = width;
  w.video->height = height;
  w.video->time_base = AVRational{1, fps};
  w.video->framerate = AVRational{fps, 1};
  w.video->pix_fmt = AV_PIX_FMT_YUV420P;
  w.video->gop_size = 12;
  w.video->bit_rate = 400000;
  w.video->thread_count = 1;
  // When the container needs codec headers kept out of band, the encoder must be told before it
  // opens.
  if (w.out->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(w.video, vcodec, nullptr) < 0) return false;
  w.video_stream = avformat_new_stream(w.out, nullptr);
  if (!w.video_stream || avcodec_parameters_from_context(w.video_stream->codecpar, w.video) < 0) return false;
  w.video_stream->time_base = w.video->time_base;
  if (tone) {
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!acodec) return false;
    w.audio = avcodec_alloc_context3(acodec);
    w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    w.audio->sample_rate = 44100;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&w.audio->ch_layout, &stereo);
    w.audio->time_base = AVRational{1, 44100};
    if (avcodec_open2(w.audio, acodec, nullptr) < 0) return false;
    w.audio_stream = avformat_new_stream(w.out, nullptr);
    if (!w.audio_stream || avcodec_parameters_from_context(w.audio_stream->codecpar, w.audio) < 0) return false;
    w.audio_stream->time_base = w.audio->time_base;
  }
  // The file is opened only after every stream has been configured, and the header must be written
  // before the first packet.
  if (avio_open(&w.out->pb, host_path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(w.out, nullptr) < 0) return false;
  w.packet = av_packet_alloc();
  w.frame = av_frame_alloc();
  if (!w.packet || !w.frame) return false;

  // The colour is masked to 0x00RRGGBB; as BGR0 pixels it converts to YUV 4:2:0 once per frame.
  std::vector<uint32_t> rgb(static_cast<size_t>(width) * height, colour & 0x00FFFFFFu);
  w.scaler = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                            nullptr, nullptr);
  if (!w.scaler) return false;
  int64_t samples_done = 0;
  for (int32_t i = 0; i < frames; ++i) {
    // Each frame gets a new buffer, since the encoder may still hold a reference to the last one.
    av_frame_unref(w.frame);
    w.frame->format = AV_PIX_FMT_YUV420P;
    w.frame->width = width;
    w.frame->height = height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return false;
    const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(rgb.data()), nullptr, nullptr, nullptr};
    const int src_stride[4] = {width * 4, 0, 0, 0};
    sws_scale(w.scaler, src, src_stride, 0, height, w.frame->data, w.frame->linesize);
    w.frame->pts = i;
    if (!w.Send(w.video, w.video_stream, w.frame)) return false;
    if (w.audio) {
      // Audio is kept level with the video by a running total rather than per-frame counts. At 25
      // fps, frame 0 needs samples up to 1764, written as 1024 then 740; integer division keeps
      // the total exact at every frame.
      const int64_t until = static_cast<int64_t>(i + 1) * 44100 / fps;
      while (samples_done < until) {
        const int n = static_cast<int>(std::min<int64_t>(1024, until - samples_done));
        av_frame_unref(w.frame);
        w.frame->format = AV_SAMPLE_FMT_S16;
        w.frame->sample_rate = 44100;
        w.frame->nb_samples = n;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&w.frame->ch_layout, &stereo);
        if (av_frame_get_buffer(w.frame, 0) < 0) return false;
        int16_t* pcm = reinterpret_cast<int16_t*>(w.frame->data[0]);
        for (int k = 0; k < n; ++k) {
          const double t = static_cast<double>(samples_done + k) / 44100.0;
          // A 440 Hz sine at amplitude 12000, written the same to both channels; time is taken
          // from the running sample count, so the wave continues smoothly across chunks.
          const int16_t v = static_cast<int16_t>(std::sin(t * 440.0 * 6.283185307179586) * 12000.0);
          pcm[2 * k] = v;
          pcm[2 * k + 1] = v;
        }
        // With a 1/44100 time base, an audio frame's pts is its first sample's index.
        w.frame->pts = samples_done;
        samples_done += n;
        if (!w.Send(w.audio, w.audio_stream, w.frame)) return false;
      }
    }
  }
  // Null frames flush the video encoder and then the audio encoder; the trailer is written only
  // after both have written their last packets.
  if (!w.Send(w.video, w.video_stream, nullptr)) return false;
  if (w.audio && !w.Send(w.audio, w.audio_stream, nullptr)) return false;
  return av_write_trailer(w.out) >= 0;
}

#else

// Built without the decoding library, nothing opens, decodes or writes.
struct MovieStream {};
void MovieStreamDeleter::operator()(MovieStream* s) const { delete s; }
bool MovieDecoderAvailable() { return false; }
MovieStreamPtr MovieStreamOpen(std::unique_ptr<MovieSource>, const std::string&, int32_t, int32_t) { return nullptr; }
bool MovieStreamNext(MovieStream&, MovieFrame*, std::vector<int16_t>*) { return false; }
bool MovieWriteSolid(const std::string&, int32_t, int32_t, int32_t, int32_t, uint32_t, bool) { return false; }

#endif
