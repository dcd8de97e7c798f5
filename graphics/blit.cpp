#include "graphics/blit.h"

#include <algorithm>
#include <cstring>

#include "graphics/blit_rows.h"
#include "graphics/surface_pack.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZUVO_BLIT_SSE2 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZUVO_BLIT_AVX2 1
#endif

uint8_t CpuHasMmx = 1;

namespace {

constexpr uint32_t kLow24 = 0x00FFFFFFu;

inline uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 0xFFu; }

// s + floor((d - s) * k / 256) for one channel, as floor((s * (256 - k) + d * k) / 256).
inline uint32_t MixChannel(uint32_t d, uint32_t s, uint32_t k) { return (s * (256 - k) + d * k) >> 8; }

inline uint32_t MixPixel(uint32_t d, uint32_t s, uint32_t kb, uint32_t kg, uint32_t kr) {
  return (MixChannel(Ch(d, 16), Ch(s, 16), kr) << 16) | (MixChannel(Ch(d, 8), Ch(s, 8), kg) << 8) |
         MixChannel(Ch(d, 0), Ch(s, 0), kb);
}

inline uint32_t Kind1Weight(int32_t t) { return std::min<uint32_t>(255, (255u * static_cast<uint32_t>(t)) >> 8); }

inline uint32_t MaskWeight(uint32_t m, uint32_t t) { return std::min<uint32_t>(255, m + (((255 - m) * t) >> 8)); }

// The plain kind-2 decision for one pixel: 0 leave, 1 copy the source word,
// 2 blend with the weights in kb, kg, kr.
enum class MaskAction { kLeave, kCopy, kBlend };
inline MaskAction Kind2Plain(uint32_t m, uint32_t t, uint32_t& kb, uint32_t& kg, uint32_t& kr) {
  kb = MaskWeight(Ch(m, 0), t);
  kg = MaskWeight(Ch(m, 8), t);
  kr = MaskWeight(Ch(m, 16), t);
  const uint32_t w = (m & 0xFF000000u) | (kr << 16) | (kg << 8) | kb;
  if (w == kLow24) return MaskAction::kLeave;
  if (w == 0) return MaskAction::kCopy;
  return MaskAction::kBlend;
}

// One byte of the packed 16-bit lane arithmetic of the MMX path.
inline uint32_t MmxByte(uint32_t d, uint32_t s, uint32_t m, uint32_t t) {
  const uint32_t k = std::min<uint32_t>(255, m + ((((255 - m) * t) & 0xFFFFu) >> 8));
  const int32_t e = static_cast<int32_t>(d) - static_cast<int32_t>(s);
  const int32_t p = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(e) * k));
  const int32_t q = std::clamp(p + e, -32768, 32767);
  const uint32_t r = static_cast<uint16_t>(q) >> 8;
  return (s + r) & 0xFFu;
}

inline uint32_t MmxPixel(uint32_t d, uint32_t s, uint32_t m, uint32_t t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= MmxByte(Ch(d, shift), Ch(s, shift), Ch(m, shift), t) << shift;
  return out;
}

inline uint32_t AddPixel(uint32_t d, uint32_t s) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) out |= std::min<uint32_t>(255, Ch(d, shift) + Ch(s, shift)) << shift;
  return out;
}

inline uint32_t SubPixel(uint32_t d, uint32_t s) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t v = static_cast<int32_t>(Ch(d, shift) + Ch(s, shift)) - 255;
    out |= static_cast<uint32_t>(std::max(0, v)) << shift;
  }
  return out;
}

#if ZUVO_BLIT_SSE2
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
#endif

// ---- Row kernels of SurfaceBlt ------------------------------------------
//
// Each kernel has a scalar form (the reference), an SSE2 form (4 pixels a
// step) and an AVX2 form (8 pixels a step) chosen at run time. The vector
// forms return how many pixels they did; the next narrower form does the
// rest.

// Kind 1 faded.
void Kind1MixScalar(uint32_t* d, const uint32_t* s, size_t i, size_t n, uint32_t k) {
  for (; i < n; ++i) d[i] = MixPixel(d[i], s[i], k, k, k);
}

// Kind 2, plain path.
void Kind2PlainScalar(uint32_t* d, const uint32_t* s, const uint32_t* m, size_t i, size_t n, uint32_t t) {
  for (; i < n; ++i) {
    uint32_t kb, kg, kr;
    switch (Kind2Plain(m[i], t, kb, kg, kr)) {
      case MaskAction::kLeave:
        break;
      case MaskAction::kCopy:
        d[i] = s[i];
        break;
      case MaskAction::kBlend:
        d[i] = MixPixel(d[i], s[i], kb, kg, kr);
        break;
    }
  }
}

// Kind 2, packed lane path.
void Kind2MmxScalar(uint32_t* d, const uint32_t* s, const uint32_t* m, size_t i, size_t n, uint32_t t) {
  for (; i < n; ++i) d[i] = MmxPixel(d[i], s[i], m[i], t);
}


#if ZUVO_BLIT_SSE2
size_t Kind1MixSse2(uint32_t* d, const uint32_t* s, size_t i, size_t n, uint32_t k) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i kk = _mm_set1_epi16(static_cast<int16_t>(k));
  const __m128i ik = _mm_set1_epi16(static_cast<int16_t>(256 - k));
  const __m128i low24 = _mm_set1_epi32(static_cast<int32_t>(kLow24));
  for (; i + 4 <= n; i += 4) {
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), ik),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), kk)),
                                      8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), ik),
                                                    _mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), kk)),
                                      8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_and_si128(_mm_packus_epi16(lo, hi), low24));
  }
  return i;
}

size_t Kind2PlainSse2(uint32_t* d, const uint32_t* s, const uint32_t* m, size_t i, size_t n, uint32_t t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i c256 = _mm_set1_epi16(256);
  const __m128i tt = _mm_set1_epi16(static_cast<int16_t>(t));
  const __m128i low24 = _mm_set1_epi32(static_cast<int32_t>(kLow24));
  for (; i + 4 <= n; i += 4) {
    const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
    const __m128i ml = _mm_unpacklo_epi8(mv, zero);
    const __m128i mh = _mm_unpackhi_epi8(mv, zero);
    const __m128i kl =
        _mm_min_epi16(_mm_add_epi16(ml, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(c255, ml), tt), 8)), c255);
    const __m128i kh =
        _mm_min_epi16(_mm_add_epi16(mh, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(c255, mh), tt), 8)), c255);
    const __m128i w = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(kl, kh), low24), _mm_andnot_si128(low24, mv));
    const __m128i leave = _mm_cmpeq_epi32(w, low24);
    const __m128i copy = _mm_cmpeq_epi32(w, zero);
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), _mm_sub_epi16(c256, kl)),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), kl)),
                                      8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), _mm_sub_epi16(c256, kh)),
                                                    _mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), kh)),
                                      8);
    __m128i out = _mm_and_si128(_mm_packus_epi16(lo, hi), low24);
    out = Select(copy, sv, out);
    out = Select(leave, dv, out);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
  }
  return i;
}

size_t Kind2MmxSse2(uint32_t* d, const uint32_t* s, const uint32_t* m, size_t i, size_t n, uint32_t t) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i tt = _mm_set1_epi16(static_cast<int16_t>(t));
  for (; i + 4 <= n; i += 4) {
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
    __m128i half[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i m16 = h ? _mm_unpackhi_epi8(mv, zero) : _mm_unpacklo_epi8(mv, zero);
      const __m128i s16 = h ? _mm_unpackhi_epi8(sv, zero) : _mm_unpacklo_epi8(sv, zero);
      const __m128i d16 = h ? _mm_unpackhi_epi8(dv, zero) : _mm_unpacklo_epi8(dv, zero);
      const __m128i k =
          _mm_min_epi16(_mm_add_epi16(m16, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(c255, m16), tt), 8)), c255);
      const __m128i e = _mm_sub_epi16(d16, s16);
      const __m128i q = _mm_adds_epi16(_mm_mullo_epi16(e, k), e);
      half[h] = _mm_and_si128(_mm_add_epi16(s16, _mm_srli_epi16(q, 8)), c255);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(half[0], half[1]));
  }
  return i;
}
#endif

#if ZUVO_BLIT_AVX2
#define ZUVO_AVX2 __attribute__((target("avx2")))

// Source rows are read in rising address order (see SurfaceBlt); the
// kernels ask for the lines of a block kAhead pixels in advance, which keeps
// several layers' streams coming from memory at once. A hint only: the
// address may lie past the image.
constexpr uintptr_t kAhead = 512;
inline void PrefetchBlock(const uint32_t* p) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p) + kAhead * 4;
  __builtin_prefetch(reinterpret_cast<const void*>(at));
  __builtin_prefetch(reinterpret_cast<const void*>(at + 64));
}
ZUVO_AVX2 inline __m256i Load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
ZUVO_AVX2 inline void Store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// floor((a (256 - k) + b k) / 256) in 16-bit lanes; a, b, k at most 255 (k
// up to 256 with b unused), so the sum fits an unsigned lane.
ZUVO_AVX2 inline __m256i Mix16(__m256i a, __m256i b, __m256i k, __m256i ik) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, ik), _mm256_mullo_epi16(b, k)), 8);
}

// min(255, m + ((255 - m) t >> 8)) in 16-bit lanes.
ZUVO_AVX2 inline __m256i Weight16(__m256i m16, __m256i tt) {
  const __m256i c255 = _mm256_set1_epi16(255);
  return _mm256_min_epi16(
      _mm256_add_epi16(m16, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(c255, m16), tt), 8)), c255);
}

// The AVX2 kernels work on the even bytes (blue, red) and the odd bytes
// (green, fourth) of eight pixels as two sets of 16-bit lanes, split with a
// mask and a shift, so no byte shuffles are needed.
ZUVO_AVX2 inline __m256i EvenBytes(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi16(0x00FF)); }
ZUVO_AVX2 inline __m256i OddBytes(__m256i v) { return _mm256_srli_epi16(v, 8); }
// Joins the low bytes of the even and odd lanes again.
ZUVO_AVX2 inline __m256i JoinBytes(__m256i even, __m256i odd) {
  return _mm256_or_si256(EvenBytes(even), _mm256_slli_epi16(odd, 8));
}

ZUVO_AVX2 size_t Kind1MixAvx2(uint32_t* d, const uint32_t* s, size_t i, size_t n, uint32_t k) {
  const __m256i kk = _mm256_set1_epi16(static_cast<int16_t>(k));
  const __m256i ik = _mm256_set1_epi16(static_cast<int16_t>(256 - k));
  const __m256i low24 = _mm256_set1_epi32(static_cast<int32_t>(kLow24));
  for (; i + 8 <= n; i += 8) {
    if (i % 16 == 0) PrefetchBlock(s + i);
    const __m256i dv = Load8(d + i), sv = Load8(s + i);
    const __m256i even = Mix16(EvenBytes(sv), EvenBytes(dv), kk, ik);
    const __m256i odd = Mix16(OddBytes(sv), OddBytes(dv), kk, ik);
    Store8(d + i, _mm256_and_si256(JoinBytes(even, odd), low24));
  }
  return i;
}

// The AVX2 kind-2 kernels decide on shortcuts per block of 32 pixels (four
// steps), so that a mask of scattered values costs no mispredicted branches
// and a mask of large even areas takes the shortcut at every block inside
// them.
constexpr size_t kBlock = 32;

// Weights of one step of the plain path: ke, ko by lane, and the word w of
// the three weights with the fourth mask byte.
struct PlainStep {
  __m256i ke, ko, w;
};

ZUVO_AVX2 inline PlainStep PlainWeights(__m256i mv, __m256i tt) {
  const __m256i low24 = _mm256_set1_epi32(static_cast<int32_t>(kLow24));
  PlainStep p;
  p.ke = Weight16(EvenBytes(mv), tt);
  p.ko = Weight16(OddBytes(mv), tt);
  p.w = _mm256_or_si256(_mm256_and_si256(JoinBytes(p.ke, p.ko), low24), _mm256_andnot_si256(low24, mv));
  return p;
}

// One step of the plain path: leave, copy or blend each pixel.
ZUVO_AVX2 inline void PlainStep8(uint32_t* d, const uint32_t* s, const PlainStep& p) {
  const __m256i c256 = _mm256_set1_epi16(256);
  const __m256i low24 = _mm256_set1_epi32(static_cast<int32_t>(kLow24));
  const __m256i dv = Load8(d), sv = Load8(s);
  const __m256i even = Mix16(EvenBytes(sv), EvenBytes(dv), p.ke, _mm256_sub_epi16(c256, p.ke));
  const __m256i odd = Mix16(OddBytes(sv), OddBytes(dv), p.ko, _mm256_sub_epi16(c256, p.ko));
  __m256i out = _mm256_and_si256(JoinBytes(even, odd), low24);
  out = _mm256_blendv_epi8(out, sv, _mm256_cmpeq_epi32(p.w, _mm256_setzero_si256()));
  out = _mm256_blendv_epi8(out, dv, _mm256_cmpeq_epi32(p.w, low24));
  Store8(d, out);
}

ZUVO_AVX2 size_t Kind2PlainAvx2(uint32_t* d, const uint32_t* s, const uint32_t* m, size_t i, size_t n, uint32_t t) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i tt = _mm256_set1_epi16(static_cast<int16_t>(t));
  const __m256i low24 = _mm256_set1_epi32(static_cast<int32_t>(kLow24));
  for (; i + kBlock <= n; i += kBlock) {
    PrefetchBlock(s + i);
    PrefetchBlock(m + i);
    PlainStep p[4];
    __m256i leave = _mm256_set1_epi8(-1), copy = leave;
    for (int j = 0; j < 4; ++j) {
      p[j] = PlainWeights(Load8(m + i + 8 * j), tt);
      leave = _mm256_and_si256(leave, _mm256_cmpeq_epi32(p[j].w, low24));
      copy = _mm256_and_si256(copy, _mm256_cmpeq_epi32(p[j].w, zero));
    }
    // Every pixel left: nothing to read or write.
    if (_mm256_movemask_epi8(leave) == -1) continue;
    // Every pixel copied: the source words.
    if (_mm256_movemask_epi8(copy) == -1) {
      for (int j = 0; j < 4; ++j) Store8(d + i + 8 * j, Load8(s + i + 8 * j));
      continue;
    }
    for (int j = 0; j < 4; ++j) PlainStep8(d + i + 8 * j, s + i + 8 * j, p[j]);
  }
  for (; i + 8 <= n; i += 8) PlainStep8(d + i, s + i, PlainWeights(Load8(m + i), tt));
  return i;
}

// The packed lane arithmetic on 16-bit lanes; the low byte of each lane is
// the result.
template <bool kT0>
ZUVO_AVX2 inline __m256i Mmx16(__m256i d16, __m256i s16, __m256i m16, __m256i tt) {
  const __m256i k = kT0 ? m16 : Weight16(m16, tt);
  const __m256i e = _mm256_sub_epi16(d16, s16);
  const __m256i q = _mm256_adds_epi16(_mm256_mullo_epi16(e, k), e);
  return _mm256_add_epi16(s16, _mm256_srli_epi16(q, 8));
}

template <bool kT0>
ZUVO_AVX2 inline void MmxStep8(uint32_t* d, __m256i sv, __m256i mv, __m256i tt) {
  const __m256i dv = Load8(d);
  const __m256i even = Mmx16<kT0>(EvenBytes(dv), EvenBytes(sv), EvenBytes(mv), tt);
  const __m256i odd = Mmx16<kT0>(OddBytes(dv), OddBytes(sv), OddBytes(mv), tt);
  Store8(d, JoinBytes(even, odd));
}

// The shortcut step of the packed lane path, for bytes whose weight k is 255
// (mask byte 255, any t; marked in full) or 0 (mask byte 0 with t 0). With
// k 255 the lane value e k + e is 256 e, so the result is d, except that
// e = d - s = 128 saturates to 32767 and gives d - 1. With k 0 the lane value
// is e, whose high byte is 0 for e >= 0 and 255 for e < 0: s, or s - 1
// (mod 256) where d < s. Mask values between need the full arithmetic.
ZUVO_AVX2 inline void MmxShortcut8(uint32_t* d, __m256i sv, __m256i full) {
  const __m256i ones = _mm256_set1_epi8(-1);
  const __m256i dv = Load8(d);
  const __m256i ge = _mm256_cmpeq_epi8(_mm256_max_epu8(dv, sv), dv);  // d >= s
  const __m256i e128 = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_sub_epi8(dv, sv), _mm256_set1_epi8(-128)), ge);
  const __m256i keep = _mm256_add_epi8(dv, e128);                        // d - (d - s == 128)
  const __m256i take = _mm256_add_epi8(sv, _mm256_andnot_si256(ge, ones));  // s - (d < s)
  Store8(d, _mm256_blendv_epi8(take, keep, full));
}

// kT0: t is 0, so each weight is its mask byte.
template <bool kT0>
ZUVO_AVX2 size_t Kind2MmxAvx2T(uint32_t* d, const uint32_t* s, const uint32_t* m, size_t i, size_t n, uint32_t t) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi8(-1);
  const __m256i tt = _mm256_set1_epi16(static_cast<int16_t>(t));
  for (; i + kBlock <= n; i += kBlock) {
    PrefetchBlock(s + i);
    PrefetchBlock(m + i);
    __m256i easy = ones;
    for (size_t j = i; j < i + kBlock; j += 8) {
      const __m256i mv = Load8(m + j);
      const __m256i full = _mm256_cmpeq_epi8(mv, ones);
      easy = _mm256_and_si256(easy, kT0 ? _mm256_or_si256(full, _mm256_cmpeq_epi8(mv, zero)) : full);
    }
    if (_mm256_movemask_epi8(easy) == -1) {
      for (size_t j = i; j < i + kBlock; j += 8)
        MmxShortcut8(d + j, Load8(s + j), _mm256_cmpeq_epi8(Load8(m + j), ones));
    } else {
      for (size_t j = i; j < i + kBlock; j += 8) MmxStep8<kT0>(d + j, Load8(s + j), Load8(m + j), tt);
    }
  }
  for (; i + 8 <= n; i += 8) MmxStep8<kT0>(d + i, Load8(s + i), Load8(m + i), tt);
  return i;
}

// Source and mask pixels of eight packed words: fourth holds 0xFF000000 in
// each word when the mask's fourth byte is 255 minus its grey, else 0.
ZUVO_AVX2 inline void UnpackStep8(__m256i pv, __m256i fourth, __m256i& sv, __m256i& mv) {
  const __m256i g = _mm256_srli_epi32(pv, 24);
  sv = _mm256_and_si256(pv, _mm256_set1_epi32(static_cast<int32_t>(kLow24)));
  mv = _mm256_or_si256(_mm256_or_si256(g, _mm256_slli_epi32(g, 8)), _mm256_slli_epi32(g, 16));
  mv = _mm256_or_si256(mv, _mm256_andnot_si256(pv, fourth));
}

// Bytes d - s == 128 with d >= s, where a weight of 255 gives d - 1.
ZUVO_AVX2 inline __m256i Minus128(__m256i dv, __m256i sv) {
  const __m256i ge = _mm256_cmpeq_epi8(_mm256_max_epu8(dv, sv), dv);
  return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_sub_epi8(dv, sv), _mm256_set1_epi8(-128)), ge);
}

// The grey of every packed word of a block is 255 (all transparent) or 0
// (all opaque): whole blocks of either are common in sprites and pictures.
constexpr int kFourthBytesOf8 = static_cast<int>(0x88888888u);
ZUVO_AVX2 inline bool AllGrey(__m256i both, uint8_t grey) {
  return (_mm256_movemask_epi8(_mm256_cmpeq_epi8(both, _mm256_set1_epi8(static_cast<char>(grey)))) &
          kFourthBytesOf8) == kFourthBytesOf8;
}

// MmxShortcut8 at t 0 for eight transparent packed words: the colour bytes
// have weight 255 (d, or d - 1 where d - s is 128) and the mask's fourth
// byte is 0 (either rule), which gives the source's fourth byte, 0.
ZUVO_AVX2 inline void PackedTransparent8(uint32_t* d, __m256i pv) {
  const __m256i low24 = _mm256_set1_epi32(static_cast<int32_t>(kLow24));
  const __m256i dv = Load8(d), sv = _mm256_and_si256(pv, low24);
  Store8(d, _mm256_and_si256(_mm256_add_epi8(dv, Minus128(dv, sv)), low24));
}

// MmxShortcut8 at t 0 for eight opaque packed words whose mask's fourth
// byte is 0: every byte has weight 0, which gives s, or s - 1 where d < s
// (never in the fourth byte, where s is 0).
ZUVO_AVX2 inline void PackedOpaque8(uint32_t* d, __m256i pv) {
  const __m256i ones = _mm256_set1_epi8(-1);
  const __m256i dv = Load8(d), sv = _mm256_and_si256(pv, _mm256_set1_epi32(static_cast<int32_t>(kLow24)));
  const __m256i ge = _mm256_cmpeq_epi8(_mm256_max_epu8(dv, sv), dv);
  Store8(d, _mm256_add_epi8(sv, _mm256_andnot_si256(ge, ones)));
}

// Kind2MmxAvx2T from packed words: the same steps on the same source and
// mask pixels, read from one plane.
template <bool kT0>
ZUVO_AVX2 size_t Kind2PackedMmxAvx2T(uint32_t* d, const uint32_t* p, size_t i, size_t n, uint32_t t,
                                     uint32_t fourthBits) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi8(-1);
  const __m256i tt = _mm256_set1_epi16(static_cast<int16_t>(t));
  const __m256i fourth = _mm256_set1_epi32(static_cast<int32_t>(fourthBits));
  constexpr int kSteps = kBlock / 8;
  for (; i + kBlock <= n; i += kBlock) {
    PrefetchBlock(p + i);
    __m256i pv[kSteps];
    __m256i all = ones, any = zero;
    for (int j = 0; j < kSteps; ++j) {
      pv[j] = Load8(p + i + 8 * j);
      all = _mm256_and_si256(all, pv[j]);
      any = _mm256_or_si256(any, pv[j]);
    }
    if (kT0 && AllGrey(all, 0xFF)) {
      for (int j = 0; j < kSteps; ++j) PackedTransparent8(d + i + 8 * j, pv[j]);
      continue;
    }
    if (kT0 && fourthBits == 0 && AllGrey(any, 0)) {
      for (int j = 0; j < kSteps; ++j) PackedOpaque8(d + i + 8 * j, pv[j]);
      continue;
    }
    __m256i sv[kSteps], mv[kSteps];
    __m256i easy = ones;
    for (int j = 0; j < kSteps; ++j) {
      UnpackStep8(pv[j], fourth, sv[j], mv[j]);
      const __m256i full = _mm256_cmpeq_epi8(mv[j], ones);
      easy = _mm256_and_si256(easy, kT0 ? _mm256_or_si256(full, _mm256_cmpeq_epi8(mv[j], zero)) : full);
    }
    if (_mm256_movemask_epi8(easy) == -1) {
      for (int j = 0; j < kSteps; ++j) MmxShortcut8(d + i + 8 * j, sv[j], _mm256_cmpeq_epi8(mv[j], ones));
    } else {
      for (int j = 0; j < kSteps; ++j) MmxStep8<kT0>(d + i + 8 * j, sv[j], mv[j], tt);
    }
  }
  for (; i + 8 <= n; i += 8) {
    __m256i sv, mv;
    UnpackStep8(Load8(p + i), fourth, sv, mv);
    MmxStep8<kT0>(d + i, sv, mv, tt);
  }
  return i;
}

size_t Kind2PackedMmxAvx2(uint32_t* d, const uint32_t* p, size_t i, size_t n, uint32_t t, uint32_t fourthBits) {
  return t == 0 ? Kind2PackedMmxAvx2T<true>(d, p, i, n, t, fourthBits)
                : Kind2PackedMmxAvx2T<false>(d, p, i, n, t, fourthBits);
}

size_t Kind2MmxAvx2(uint32_t* d, const uint32_t* s, const uint32_t* m, size_t i, size_t n, uint32_t t) {
  return t == 0 ? Kind2MmxAvx2T<true>(d, s, m, i, n, t) : Kind2MmxAvx2T<false>(d, s, m, i, n, t);
}

// ---- AVX-512 forms of the packed path ------------------------------------
//
// Sixteen packed words a step, with byte masks in place of the compare and
// blend pairs above; the same results byte for byte.
#define ZUVO_AVX512 __attribute__((target("avx512f,avx512bw")))

ZUVO_AVX512 inline __m512i Load16(const uint32_t* p) { return _mm512_loadu_si512(p); }
ZUVO_AVX512 inline void Store16(uint32_t* p, __m512i v) { _mm512_storeu_si512(p, v); }

// The three colour bytes of each of sixteen words.
constexpr __mmask64 kColourBytes = 0x7777777777777777ull;
// The odd bytes (the high byte of each 16-bit lane).
constexpr __mmask64 kOddBytes = 0xAAAAAAAAAAAAAAAAull;
// Ternary-logic tables (bit a*4 + b*2 + c of the byte is the result for the
// bits a, b, c of the three operands).
constexpr int kXorAllOrNotAAndC = 0x9E;  // (a ^ b ^ c) | (~a & c)
constexpr int kAAndBXorC = 0x6A;         // (a & b) ^ c

// PackedTransparent8 for sixteen words: the new destination words. A colour
// byte becomes d - 1 exactly where d = s + 128, that is d = s ^ 0x80 with
// d's top bit set: there (d ^ s ^ 0x80) | (~d & 0x80) is 0, and nowhere else.
ZUVO_AVX512 inline __m512i TransparentValue16(__m512i dv, __m512i pv) {
  const __m512i y = _mm512_ternarylogic_epi32(dv, pv, _mm512_set1_epi8(static_cast<char>(0x80)), kXorAllOrNotAAndC);
  const __mmask64 minus = _mm512_mask_cmpeq_epi8_mask(kColourBytes, y, _mm512_setzero_si512());
  return _mm512_maskz_mov_epi8(kColourBytes, _mm512_mask_sub_epi8(dv, minus, dv, _mm512_set1_epi8(1)));
}

// PackedOpaque8 for sixteen words, whose fourth bytes are 0: s, or s - 1
// where d < s.
ZUVO_AVX512 inline __m512i OpaqueValue16(__m512i dv, __m512i pv) {
  return _mm512_mask_sub_epi8(pv, _mm512_cmplt_epu8_mask(dv, pv), pv, _mm512_set1_epi8(1));
}

// Byte pickers of the lanes of one step, for vpshufb (per 16-byte lane; a
// byte of -128 picks 0): the source's even lanes (blue, red), its odd lanes
// (green, and 0 for the fourth byte), and the grey in both even lanes.
struct alignas(64) Picker64 {
  int8_t bytes[64];
};
constexpr Picker64 MakePicker(int8_t b0, int8_t b1, int8_t b2, int8_t b3) {
  Picker64 out{};
  const int8_t pick[4] = {b0, b1, b2, b3};
  for (int i = 0; i < 64; ++i) {
    const int8_t at = static_cast<int8_t>(i % 16 - i % 4);
    out.bytes[i] = pick[i % 4] < 0 ? pick[i % 4] : static_cast<int8_t>(at + pick[i % 4]);
  }
  return out;
}
constexpr Picker64 kSourceEven = MakePicker(0, -128, 2, -128);
constexpr Picker64 kSourceOdd = MakePicker(1, -128, -128, -128);
constexpr Picker64 kGreyEven = MakePicker(3, -128, 3, -128);

// The odd weights: the grey for green; for the fourth byte 255 minus the
// grey when the mask's fourth byte holds it (keep all, flip the low byte of
// the high lane), else 0 (keep the low lane only).
struct PackedFourth16 {
  __m512i keep, flip;
};

ZUVO_AVX512 inline PackedFourth16 MakeFourth16(uint32_t fourthBits) {
  return PackedFourth16{_mm512_set1_epi32(fourthBits ? -1 : 0x0000FFFF),
                        _mm512_set1_epi32(fourthBits ? 0x00FF0000 : 0)};
}

ZUVO_AVX512 inline __m512i Weight16x32(__m512i m16, __m512i tt) {
  const __m512i c255 = _mm512_set1_epi16(255);
  return _mm512_min_epi16(
      _mm512_add_epi16(m16, _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_sub_epi16(c255, m16), tt), 8)), c255);
}

// The lane value q = e k + e (e = d - s, the product kept modulo 65536, the
// sum saturated) of the packed lane arithmetic; the result byte is s plus
// the high byte of q.
template <bool kT0>
ZUVO_AVX512 inline __m512i MmxLane16x32(__m512i d16, __m512i s16, __m512i m16, __m512i tt) {
  const __m512i k = kT0 ? m16 : Weight16x32(m16, tt);
  const __m512i e = _mm512_sub_epi16(d16, s16);
  return _mm512_adds_epi16(_mm512_mullo_epi16(e, k), e);
}

// MmxStep8 for sixteen packed words: the lanes of the even and the odd bytes
// apart, then the high bytes of both lane values added to the source bytes.
template <bool kT0>
ZUVO_AVX512 inline __m512i PackedValue16(__m512i dv, __m512i pv, const PackedFourth16& f, __m512i tt) {
  // The pickers are constants, loaded once outside the loops.
  const __m512i kEven = _mm512_shuffle_epi8(pv, _mm512_load_si512(kGreyEven.bytes));
  const __m512i kOdd = _mm512_ternarylogic_epi32(kEven, f.keep, f.flip, kAAndBXorC);
  const __m512i even = MmxLane16x32<kT0>(_mm512_and_si512(dv, _mm512_set1_epi16(0x00FF)),
                                         _mm512_shuffle_epi8(pv, _mm512_load_si512(kSourceEven.bytes)), kEven, tt);
  const __m512i odd = MmxLane16x32<kT0>(_mm512_srli_epi16(dv, 8),
                                        _mm512_shuffle_epi8(pv, _mm512_load_si512(kSourceOdd.bytes)), kOdd, tt);
  const __m512i high = _mm512_mask_blend_epi8(kOddBytes, _mm512_srli_epi16(even, 8), odd);
  return _mm512_add_epi8(high, _mm512_and_si512(pv, _mm512_set1_epi32(static_cast<int32_t>(kLow24))));
}

// One layer of a stack as the kernel draws it: its constants and its row.
struct StackLayer16 {
  PackedFourth16 k;
  __m512i tt;
  const uint32_t* p;
  PackedRowRuns runs;
  uint32_t fourthBits;
  bool t0;
};

// A layer's step over sixteen destination words held in dv.
ZUVO_AVX512 inline __m512i LayerValue16(__m512i dv, __m512i pv, const StackLayer16& l) {
  return l.t0 ? PackedValue16<true>(dv, pv, l.k, l.tt) : PackedValue16<false>(dv, pv, l.k, l.tt);
}

// A layer over a block of 64 destination words held in d0 to d3, from the
// packed words p0 to p3: whole transparent and whole opaque blocks take their
// shortcuts.
ZUVO_AVX512 inline void LayerBlock64(__m512i& d0, __m512i& d1, __m512i& d2, __m512i& d3, __m512i p0, __m512i p1,
                                     __m512i p2, __m512i p3, const StackLayer16& l) {
  if (l.t0) {
    const __m512i all = _mm512_and_si512(_mm512_and_si512(p0, p1), _mm512_and_si512(p2, p3));
    const __m512i any = _mm512_or_si512(_mm512_or_si512(p0, p1), _mm512_or_si512(p2, p3));
    // Every grey 255: all transparent.
    if (_mm512_cmplt_epu32_mask(all, _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u))) == 0) {
      d0 = TransparentValue16(d0, p0);
      d1 = TransparentValue16(d1, p1);
      d2 = TransparentValue16(d2, p2);
      d3 = TransparentValue16(d3, p3);
      return;
    }
    // Every grey 0 and the mask's fourth byte 0: all opaque.
    if (l.fourthBits == 0 && _mm512_cmpge_epu32_mask(any, _mm512_set1_epi32(0x01000000)) == 0) {
      d0 = OpaqueValue16(d0, p0);
      d1 = OpaqueValue16(d1, p1);
      d2 = OpaqueValue16(d2, p2);
      d3 = OpaqueValue16(d3, p3);
      return;
    }
    d0 = PackedValue16<true>(d0, p0, l.k, l.tt);
    d1 = PackedValue16<true>(d1, p1, l.k, l.tt);
    d2 = PackedValue16<true>(d2, p2, l.k, l.tt);
    d3 = PackedValue16<true>(d3, p3, l.k, l.tt);
    return;
  }
  d0 = PackedValue16<false>(d0, p0, l.k, l.tt);
  d1 = PackedValue16<false>(d1, p1, l.k, l.tt);
  d2 = PackedValue16<false>(d2, p2, l.k, l.tt);
  d3 = PackedValue16<false>(d3, p3, l.k, l.tt);
}

static_assert(kPackedRun == 64, "the AVX-512 kernel draws one run a block");

// Whether the words `ahead` on from column `at` of the row lie in a uniform
// run, which is drawn without reading them (then they are not fetched).
inline bool UniformAhead(const PackedRowRuns& runs, size_t at, size_t ahead) {
  const size_t r = (at + ahead) / kPackedRun;
  return r < runs.count && (runs.entries[r] & kPackedRunUniform);
}

// Stacked layers read their rows side by side: each asks for its lines
// kAhead / layers words in advance (at least one run), so that all of them
// together keep about as many lines coming as one row drawn alone.
inline size_t StackAhead(size_t layers) {
  return std::max<size_t>(kPackedRun, kAhead / layers / kPackedRun * kPackedRun);
}

inline void PrefetchRun(const uint32_t* p) {
  for (size_t line = 0; line < kPackedRun; line += 16) __builtin_prefetch(p + line);
}

// A layer over the block of 64 words at i (a whole run of its row when it
// has runs): a uniform run is drawn from its entry without reading the row.
ZUVO_AVX512 inline void LayerRun64(__m512i& d0, __m512i& d1, __m512i& d2, __m512i& d3, size_t i, size_t ahead,
                                   const StackLayer16& l) {
  const uint32_t* p = l.p + i;
  const PackedRowRuns& runs = l.runs;
  if (!runs.entries || !UniformAhead(runs, runs.column + i, ahead)) PrefetchRun(p + ahead);
  const uint64_t run = runs.entries ? runs.entries[(runs.column + i) / kPackedRun] : 0;
  if (run & kPackedRunUniform) {
    const __m512i pv = _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(run)));
    LayerBlock64(d0, d1, d2, d3, pv, pv, pv, pv, l);
    return;
  }
  LayerBlock64(d0, d1, d2, d3, Load16(p), Load16(p + 16), Load16(p + 32), Load16(p + 48), l);
}

// LayerValue16 over the words of `lanes` alone (the others give anything):
// when all of them are transparent, or all opaque, they take LayerBlock64's
// shortcuts, which glyphs and the edges of pictures meet at every row.
ZUVO_AVX512 inline __m512i LayerLanesValue16(__m512i dv, __m512i pv, __mmask16 lanes, const StackLayer16& l) {
  if (l.t0) {
    if (_mm512_mask_cmplt_epu32_mask(lanes, pv, _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u))) == 0)
      return TransparentValue16(dv, pv);
    if (l.fourthBits == 0 && _mm512_mask_cmpge_epu32_mask(lanes, pv, _mm512_set1_epi32(0x01000000)) == 0)
      return OpaqueValue16(dv, pv);
  }
  return LayerValue16(dv, pv, l);
}

// Every layer in turn over the first `count` (1 to 16) words at i; the
// others are neither read nor written.
ZUVO_AVX512 inline void StackFirst16(uint32_t* d, size_t i, size_t count, const StackLayer16* layers,
                                     size_t layerCount) {
  const __mmask16 first = static_cast<__mmask16>((1u << count) - 1);
  __m512i dv = _mm512_maskz_loadu_epi32(first, d + i);
  for (size_t j = 0; j < layerCount; ++j)
    dv = LayerLanesValue16(dv, _mm512_maskz_loadu_epi32(first, layers[j].p + i), first, layers[j]);
  _mm512_mask_storeu_epi32(d + i, first, dv);
}

// Draws the layers over one another onto n words: each block of 64
// destination words is loaded once, goes through every layer in order in
// registers, and is stored once. The layers' runs (if any) start at the same
// column modulo kPackedRun; the blocks are their runs.
ZUVO_AVX512 void StackAvx512(uint32_t* d, size_t n, const StackLayer16* layers, size_t layerCount) {
  size_t head = 0;
  for (size_t j = 0; j < layerCount; ++j)
    if (layers[j].runs.entries) head = std::min(n, (kPackedRun - layers[j].runs.column % kPackedRun) % kPackedRun);
  const size_t ahead = StackAhead(layerCount);
  size_t i = 0;
  for (; i < head; i += 16) StackFirst16(d, i, std::min<size_t>(16, head - i), layers, layerCount);
  i = head;
  for (; i + kPackedRun <= n; i += kPackedRun) {
    __m512i d0 = Load16(d + i), d1 = Load16(d + i + 16), d2 = Load16(d + i + 32), d3 = Load16(d + i + 48);
    for (size_t j = 0; j < layerCount; ++j) LayerRun64(d0, d1, d2, d3, i, ahead, layers[j]);
    Store16(d + i, d0);
    Store16(d + i + 16, d1);
    Store16(d + i + 32, d2);
    Store16(d + i + 48, d3);
  }
  for (; i < n; i += 16) StackFirst16(d, i, std::min<size_t>(16, n - i), layers, layerCount);
}

ZUVO_AVX512 void MakeStackLayer16(const PackedStackLayer& in, StackLayer16& out) {
  out.fourthBits = in.alphaInFourth ? 0xFF000000u : 0;
  out.k = MakeFourth16(out.fourthBits);
  out.tt = _mm512_set1_epi16(static_cast<int16_t>(in.t));
  out.p = in.p;
  out.runs = in.runs;
  out.t0 = in.t == 0;
}

// A packed rectangle narrower than a run (a glyph, a button), `rows` rows
// of n words: destination and source rows dStride and pStride words apart.
// The rows of so small a blit cost more in setting up than in drawing: the
// layer's constants are made once for all of them.
ZUVO_AVX512 void Kind2PackedRectAvx512(uint32_t* d, ptrdiff_t dStride, const uint32_t* p, ptrdiff_t pStride,
                                       size_t rows, size_t n, uint32_t t, bool alphaInFourth) {
  StackLayer16 layer;
  MakeStackLayer16(PackedStackLayer{p, PackedRowRuns{}, t, alphaInFourth}, layer);
  for (size_t row = 0; row < rows; ++row, d += dStride, layer.p += pStride)
    for (size_t i = 0; i < n; i += 16) StackFirst16(d, i, std::min<size_t>(16, n - i), &layer, 1);
}

// Layers a call of the kernel takes; more go in turns.
constexpr size_t kStackTurn = 16;

ZUVO_AVX512 void Kind2PackedStackAvx512(uint32_t* d, size_t n, const PackedStackLayer* layers, size_t count) {
  StackLayer16 turn[kStackTurn];
  for (size_t from = 0; from < count; from += kStackTurn) {
    const size_t k = std::min(kStackTurn, count - from);
    for (size_t j = 0; j < k; ++j) MakeStackLayer16(layers[from + j], turn[j]);
    StackAvx512(d, n, turn, k);
  }
}
#endif

BlitIsa Usable(BlitIsa isa) { return std::min(isa, BlitIsaBest()); }

}  // namespace

BlitIsa BlitIsaBest() {
  static const BlitIsa best = [] {
#if ZUVO_BLIT_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return BlitIsa::kAvx512;
    if (__builtin_cpu_supports("avx2")) return BlitIsa::kAvx2;
#endif
#if ZUVO_BLIT_SSE2
    return BlitIsa::kSse2;
#else
    return BlitIsa::kScalar;
#endif
  }();
  return best;
}

void BlitRowKind1Mix(BlitIsa isa, uint32_t* d, const uint32_t* s, size_t n, uint32_t k) {
  isa = Usable(isa);
  size_t i = 0;
#if ZUVO_BLIT_AVX2
  if (isa >= BlitIsa::kAvx2) i = Kind1MixAvx2(d, s, i, n, k);
#endif
#if ZUVO_BLIT_SSE2
  if (isa >= BlitIsa::kSse2) i = Kind1MixSse2(d, s, i, n, k);
#endif
  Kind1MixScalar(d, s, i, n, k);
}

void BlitRowKind2Plain(BlitIsa isa, uint32_t* d, const uint32_t* s, const uint32_t* m, size_t n, uint32_t t) {
  isa = Usable(isa);
  size_t i = 0;
#if ZUVO_BLIT_AVX2
  if (isa >= BlitIsa::kAvx2) i = Kind2PlainAvx2(d, s, m, i, n, t);
#endif
#if ZUVO_BLIT_SSE2
  if (isa >= BlitIsa::kSse2) i = Kind2PlainSse2(d, s, m, i, n, t);
#endif
  Kind2PlainScalar(d, s, m, i, n, t);
}

void BlitRowKind2Mmx(BlitIsa isa, uint32_t* d, const uint32_t* s, const uint32_t* m, size_t n, uint32_t t) {
  isa = Usable(isa);
  size_t i = 0;
#if ZUVO_BLIT_AVX2
  if (isa >= BlitIsa::kAvx2) i = Kind2MmxAvx2(d, s, m, i, n, t);
#endif
#if ZUVO_BLIT_SSE2
  if (isa >= BlitIsa::kSse2) i = Kind2MmxSse2(d, s, m, i, n, t);
#endif
  Kind2MmxScalar(d, s, m, i, n, t);
}

namespace {

// Pixels unpacked at a time: both planes of a chunk stay in the first-level cache.
constexpr size_t kUnpackChunk = 256;
constexpr uint32_t kGreyStep = 0x010101u;

// Splits packed words into source and mask pixels.
void Unpack(const uint32_t* p, size_t n, bool alphaInFourth, uint32_t* s, uint32_t* m) {
  size_t i = 0;
#if ZUVO_BLIT_SSE2
  const __m128i low24 = _mm_set1_epi32(static_cast<int32_t>(kLow24));
  const __m128i fourth = _mm_set1_epi32(alphaInFourth ? static_cast<int32_t>(0xFF000000u) : 0);
  for (; i + 4 <= n; i += 4) {
    const __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i g = _mm_srli_epi32(pv, 24);
    const __m128i grey = _mm_or_si128(_mm_or_si128(g, _mm_slli_epi32(g, 8)), _mm_slli_epi32(g, 16));
    const __m128i alpha = _mm_andnot_si128(pv, fourth);  // (255 - grey) << 24
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s + i), _mm_and_si128(pv, low24));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(m + i), _mm_or_si128(grey, alpha));
  }
#endif
  for (; i < n; ++i) {
    const uint32_t g = p[i] >> 24;
    s[i] = p[i] & kLow24;
    m[i] = g * kGreyStep | (alphaInFourth ? (255 - g) << 24 : 0);
  }
}

}  // namespace

void BlitRowKind2Packed(BlitIsa isa, uint32_t* d, const uint32_t* p, size_t n, uint32_t t, bool mmx,
                        bool alphaInFourth, const PackedRowRuns& runs) {
  isa = Usable(isa);
  size_t i = 0;
#if ZUVO_BLIT_AVX2
  const uint32_t fourthBits = alphaInFourth ? 0xFF000000u : 0;
  if (mmx && isa >= BlitIsa::kAvx512) {
    const PackedStackLayer layer{p, runs, t, alphaInFourth};
    Kind2PackedStackAvx512(d, n, &layer, 1);
    return;
  }
  if (mmx && isa >= BlitIsa::kAvx2) i = Kind2PackedMmxAvx2(d, p, i, n, t, fourthBits);
#endif
  // The rest, and the other paths: unpacked a chunk at a time.
  alignas(32) uint32_t s[kUnpackChunk];
  alignas(32) uint32_t m[kUnpackChunk];
  for (; i < n; i += kUnpackChunk) {
    const size_t k = std::min(kUnpackChunk, n - i);
    Unpack(p + i, k, alphaInFourth, s, m);
    if (mmx)
      BlitRowKind2Mmx(isa, d + i, s, m, k, t);
    else
      BlitRowKind2Plain(isa, d + i, s, m, k, t);
  }
}

bool BlitRowKind2PackedStack(uint32_t* d, size_t n, const PackedStackLayer* layers, size_t count) {
#if ZUVO_BLIT_AVX2
  if (BlitIsaBest() < BlitIsa::kAvx512) return false;
  for (size_t j = 1; j < count; ++j)
    if (layers[j].runs.entries && layers[0].runs.entries &&
        layers[j].runs.column % kPackedRun != layers[0].runs.column % kPackedRun)
      return false;
  Kind2PackedStackAvx512(d, n, layers, count);
  return true;
#else
  (void)d, (void)n, (void)layers, (void)count;
  return false;
#endif
}

void PackedRunsFill(const uint32_t* row, size_t width, uint64_t* runs) {
  for (size_t r = 0; r < width / kPackedRun; ++r) {
    const uint32_t* w = row + r * kPackedRun;
    uint32_t differ = 0;
    for (size_t i = 1; i < kPackedRun; ++i) differ |= w[i] ^ w[0];
    runs[r] = differ == 0 ? kPackedRunUniform | w[0] : 0;
  }
}

namespace {

void RowKind3(uint32_t* d, const uint32_t* s, size_t n, uint32_t key) {
  size_t i = 0;
#if ZUVO_BLIT_SSE2
  const __m128i low24 = _mm_set1_epi32(static_cast<int32_t>(kLow24));
  const __m128i kv = _mm_set1_epi32(static_cast<int32_t>(key));
  for (; i + 4 <= n; i += 4) {
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(sv, low24), kv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Select(keyed, dv, sv));
  }
#endif
  for (; i < n; ++i)
    if ((s[i] & kLow24) != key) d[i] = s[i];
}

// Kind 4 (add) and 5 (subtract). Without a mask every pixel is added or
// subtracted.
template <bool kAdd>
void RowKind45(uint32_t* d, const uint32_t* s, const uint32_t* m, size_t n) {
  size_t i = 0;
#if ZUVO_BLIT_SSE2
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi32(-1);
  const __m128i low24 = _mm_set1_epi32(static_cast<int32_t>(kLow24));
  for (; i + 4 <= n; i += 4) {
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i out = kAdd ? _mm_adds_epu8(dv, sv) : _mm_subs_epu8(dv, _mm_xor_si128(sv, ones));
    out = _mm_and_si128(out, low24);
    if (m) {
      __m128i mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
      if (!kAdd) mv = _mm_and_si128(mv, low24);
      out = Select(_mm_cmpeq_epi32(mv, zero), sv, out);
      out = Select(_mm_cmpeq_epi32(mv, low24), dv, out);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
  }
#endif
  for (; i < n; ++i) {
    if (m) {
      const uint32_t w = kAdd ? m[i] : (m[i] & kLow24);
      if (w == kLow24) continue;
      if (w == 0) {
        d[i] = s[i];
        continue;
      }
    }
    d[i] = kAdd ? AddPixel(d[i], s[i]) : SubPixel(d[i], s[i]);
  }
}

// ---- Clipping ---------------------------------------------------------------

struct BltArea {
  int64_t dx, dy, sx, sy, cols, rows;
};

bool Drawable(const classSurface* s) { return s && s->colourBits && s->width > 0 && s->height > 0; }
// Whether drawing src changes src's own pixels as it goes.
bool Aliases(const classSurface& dst, const classSurface& src) {
  return src.colourBits == dst.colourBits || src.maskBits == dst.colourBits;
}

bool ClipBlt(const classSurface& dst, const classSurface& src, int64_t dx, int64_t dy, int64_t sx, int64_t sy,
             int64_t sRight, int64_t sBottom, BltArea& a) {
  if (dx < 0) {
    sx -= dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    dy = 0;
  }
  if (sx < 0) {
    dx -= sx;
    sx = 0;
  }
  if (sy < 0) {
    dy -= sy;
    sy = 0;
  }
  sRight = std::min<int64_t>(sRight, src.width);
  sBottom = std::min<int64_t>(sBottom, src.height);
  if (dx + sRight - sx > dst.width) sRight = dst.width + sx - dx;
  if (dy + sBottom - sy > dst.height) sBottom = dst.height + sy - dy;
  if (sx > sRight || sy > sBottom) return false;
  a = {dx, dy, sx, sy, sRight - sx, sBottom - sy};
  return a.cols > 0 && a.rows > 0;
}

inline uint32_t* DstRow(const classSurface& dst, const BltArea& a, int64_t row) {
  return dst.colourBits + (dst.height - 1 - a.dy - row) * static_cast<int64_t>(dst.width) + a.dx;
}
inline const uint32_t* SrcRow(const uint32_t* bits, const classSurface& src, const BltArea& a, int64_t row) {
  return bits + (src.height - 1 - a.sy - row) * static_cast<int64_t>(src.width) + a.sx;
}

// Moves a source rectangle and its destination so that the destination
// stays inside clip.
void ClipToRect(int32_t& dx, int32_t& dy, int32_t& sx, int32_t& sy, int32_t& sRight, int32_t& sBottom,
                const SurfaceRect& clip) {
  int64_t left = dx, top = dy;
  int64_t right = int64_t{dx} + sRight - sx, bottom = int64_t{dy} + sBottom - sy;
  int64_t nsx = sx, nsy = sy, nsr = sRight, nsb = sBottom;
  if (left < clip.left) {
    nsx += clip.left - left;
    left = clip.left;
  }
  if (top < clip.top) {
    nsy += clip.top - top;
    top = clip.top;
  }
  if (right > clip.right) {
    nsr -= right - clip.right;
    right = clip.right;
  }
  if (bottom > clip.bottom) {
    nsb -= bottom - clip.bottom;
    bottom = clip.bottom;
  }
  auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  dx = narrow(left);
  dy = narrow(top);
  sx = narrow(nsx);
  sy = narrow(nsy);
  sRight = narrow(nsr);
  sBottom = narrow(nsb);
}

inline uint32_t ClampT(int32_t t) { return static_cast<uint32_t>(std::clamp(t, 0, 256)); }

}  // namespace

namespace {

// One blit of SurfaceBlt made ready to draw a row at a time: the clipped
// area and what each row needs.
struct RowBlit {
  const classSurface* src = nullptr;
  int32_t kind = 0;
  BltArea a{};
  uint32_t tt = 0, k1 = 0, key = 0;
  const uint32_t* packed = nullptr;  // the packed copy the rows are drawn from, if any
};

// False when the blit draws nothing.
bool PrepareRowBlit(const classSurface& dst, const classSurface& src, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                    int32_t sRight, int32_t sBottom, int32_t t, RowBlit& b) {
  if (!Drawable(&src)) return false;
  b.src = &src;
  b.kind = src.kind;
  if (b.kind < kSurfaceOpaque || b.kind > kSurfaceSubtractive) return false;
  if (b.kind == kSurfaceMask && !src.maskBits) b.kind = kSurfaceOpaque;
  if (!ClipBlt(dst, src, dx, dy, sx, sy, sRight, sBottom, b.a)) return false;
  b.tt = ClampT(t);
  b.key = src.colourBits[0] & kLow24;
  b.k1 = Kind1Weight(static_cast<int32_t>(b.tt));
  b.packed = b.kind == kSurfaceMask && !Aliases(dst, src) ? SurfacePackedPixels(src) : nullptr;
  return true;
}

// Draws row `row` of the blit's area (0 the top).
void DrawBlitRow(const classSurface& dst, const RowBlit& b, int64_t row, BlitIsa isa) {
  const classSurface& src = *b.src;
  const BltArea& a = b.a;
  const size_t n = static_cast<size_t>(a.cols);
  uint32_t* d = DstRow(dst, a, row);
  const uint32_t* s = SrcRow(src.colourBits, src, a, row);
  const uint32_t* m = src.maskBits ? SrcRow(src.maskBits, src, a, row) : nullptr;
  if (b.packed) {
    BlitRowKind2Packed(isa, d, SrcRow(b.packed, src, a, row), n, b.tt, CpuHasMmx != 0, src.packed.alphaInFourth,
                       SurfacePackedRowRuns(src, src.height - 1 - a.sy - row, a.sx));
    return;
  }
  switch (b.kind) {
    case kSurfaceOpaque:
      if (b.tt == 0 || b.k1 == 0)
        std::memmove(d, s, n * 4);
      else if (b.k1 < 255)
        BlitRowKind1Mix(isa, d, s, n, b.k1);
      break;
    case kSurfaceMask:
      if (CpuHasMmx)
        BlitRowKind2Mmx(isa, d, s, m, n, b.tt);
      else
        BlitRowKind2Plain(isa, d, s, m, n, b.tt);
      break;
    case kSurfaceColourKey:
      RowKind3(d, s, n, b.key);
      break;
    case kSurfaceAdditive:
      RowKind45<true>(d, s, m, n);
      break;
    case kSurfaceSubtractive:
      RowKind45<false>(d, s, m, n);
      break;
  }
}

// Draws a packed blit narrower than a run in one call of the widest
// kernel, rising from its last row; false, having drawn nothing, when the
// blit is not such or the kernel is not there.
bool DrawNarrowPacked(const classSurface& dst, const RowBlit& b, BlitIsa isa) {
#if ZUVO_BLIT_AVX2
  if (!b.packed || !CpuHasMmx || Usable(isa) < BlitIsa::kAvx512 || b.a.cols >= static_cast<int64_t>(kPackedRun))
    return false;
  const classSurface& src = *b.src;
  Kind2PackedRectAvx512(DstRow(dst, b.a, b.a.rows - 1), dst.width, SrcRow(b.packed, src, b.a, b.a.rows - 1),
                        src.width, static_cast<size_t>(b.a.rows), static_cast<size_t>(b.a.cols), b.tt,
                        src.packed.alphaInFourth);
  return true;
#else
  (void)dst, (void)b, (void)isa;
  return false;
#endif
}

}  // namespace

void SurfaceBlt(classSurface* dst, int32_t dx, int32_t dy, const classSurface* src, int32_t sx, int32_t sy,
                int32_t sRight, int32_t sBottom, int32_t t) {
  SurfaceBltIsa(BlitIsaBest(), dst, dx, dy, src, sx, sy, sRight, sBottom, t);
}

void SurfaceBltIsa(BlitIsa isa, classSurface* dst, int32_t dx, int32_t dy, const classSurface* src, int32_t sx,
                   int32_t sy, int32_t sRight, int32_t sBottom, int32_t t) {
  if (!Drawable(dst) || !Drawable(src)) return;
  RowBlit b;
  if (!PrepareRowBlit(*dst, *src, dx, dy, sx, sy, sRight, sBottom, t, b)) return;
  // Rows are stored bottom-up, so the last row of the rectangle comes first
  // in memory: going from it upwards reads every buffer in rising address
  // order, which the processor fetches ahead best. Each pixel depends only on
  // the pixels at its own place, so the order changes nothing, unless the
  // source is the destination itself: then the rows go top-down as always.
  const bool rising = !Aliases(*dst, *src);
  dst->Changed();
  if (rising && DrawNarrowPacked(*dst, b, isa)) return;
  for (int64_t step = 0; step < b.a.rows; ++step) DrawBlitRow(*dst, b, rising ? b.a.rows - 1 - step : step, isa);
}

void SurfaceBltClipped(classSurface* dst, int32_t dx, int32_t dy, const classSurface* src, int32_t sx, int32_t sy,
                       int32_t sRight, int32_t sBottom, const SurfaceRect& clip, int32_t t) {
  ClipToRect(dx, dy, sx, sy, sRight, sBottom, clip);
  SurfaceBlt(dst, dx, dy, src, sx, sy, sRight, sBottom, t);
}

namespace {

// The runs of a layer are a small table read once per row, too sparsely for
// the processor to fetch it ahead by itself: the entries a few rows on are
// asked for in advance.
constexpr size_t kRunRowsAhead = 4;
void PrefetchRunsAhead(const PackedRowRuns& runs) {
  if (!runs.entries) return;
  const uint64_t* ahead = runs.entries + kRunRowsAhead * runs.count;
  constexpr size_t kPerLine = 64 / sizeof(uint64_t);
  for (size_t i = 0; i < runs.count; i += kPerLine) __builtin_prefetch(ahead + i);
}

// Row `y` of the target (0 the top) within the blit's area.
bool CoversRow(const RowBlit& b, int64_t y) { return y >= b.a.dy && y < b.a.dy + b.a.rows; }

// Whether two packed blits draw the same columns of a row from runs that
// line up, so the stack kernel can take them together.
bool StackTogether(const RowBlit& a, const RowBlit& b) {
  return b.packed && a.a.dx == b.a.dx && a.a.cols == b.a.cols &&
         a.a.sx % static_cast<int64_t>(kPackedRun) == b.a.sx % static_cast<int64_t>(kPackedRun);
}

PackedStackLayer StackLayerOf(const RowBlit& b, int64_t row) {
  const classSurface& src = *b.src;
  PackedStackLayer l{SrcRow(b.packed, src, b.a, row), SurfacePackedRowRuns(src, src.height - 1 - b.a.sy - row, b.a.sx),
                     b.tt, src.packed.alphaInFourth};
  PrefetchRunsAhead(l.runs);
  return l;
}

// Draws target row y through blits[from..] that cover it, in order: each
// run of packed blits over the same columns in one pass of the stack kernel
// (when `stack`), every other blit by its own row. Answers the index after
// the last blit drawn.
size_t DrawRowOfBlits(const classSurface& dst, const std::vector<RowBlit>& blits, size_t from, int64_t y, bool stack,
                      BlitIsa isa, std::vector<PackedStackLayer>& layers) {
  const RowBlit& b = blits[from];
  if (!CoversRow(b, y)) return from + 1;
  if (!stack || !b.packed) {
    DrawBlitRow(dst, b, y - b.a.dy, isa);
    return from + 1;
  }
  layers.clear();
  layers.push_back(StackLayerOf(b, y - b.a.dy));
  size_t next = from + 1;
  // A blit that leaves this row alone changes none of its pixels, so the
  // stack goes on past it.
  for (; next < blits.size(); ++next) {
    const RowBlit& c = blits[next];
    if (!CoversRow(c, y)) continue;
    if (!StackTogether(b, c)) break;
    layers.push_back(StackLayerOf(c, y - c.a.dy));
  }
  BlitRowKind2PackedStack(DstRow(dst, b.a, y - b.a.dy), static_cast<size_t>(b.a.cols), layers.data(), layers.size());
  return next;
}

}  // namespace

bool SurfaceBltStackClipped(classSurface* dst, const SurfaceStackItem* items, size_t count, const SurfaceRect& clip) {
  if (!Drawable(dst)) return false;
  std::vector<RowBlit> blits;
  blits.reserve(count);
  for (size_t j = 0; j < count; ++j) {
    const classSurface* src = items[j].src;
    if (!Drawable(src)) continue;  // draws nothing
    if (Aliases(*dst, *src)) return false;
    int32_t dx = items[j].x, dy = items[j].y, sx = 0, sy = 0, sRight = src->width, sBottom = src->height;
    ClipToRect(dx, dy, sx, sy, sRight, sBottom, clip);
    RowBlit b;
    if (PrepareRowBlit(*dst, *src, dx, dy, sx, sy, sRight, sBottom, items[j].t, b)) blits.push_back(b);
  }
  if (blits.empty()) return true;
  int64_t top = INT64_MAX, bottom = INT64_MIN;
  for (const RowBlit& b : blits) {
    top = std::min(top, b.a.dy);
    bottom = std::max(bottom, b.a.dy + b.a.rows);
  }
  const bool stack = CpuHasMmx && BlitIsaBest() >= BlitIsa::kAvx512;
  const BlitIsa isa = BlitIsaBest();
  std::vector<PackedStackLayer> layers;
  layers.reserve(blits.size());
  dst->Changed();
  // Rising addresses, as SurfaceBlt draws: the bottom row of the screen first.
  for (int64_t y = bottom - 1; y >= top; --y)
    for (size_t j = 0; j < blits.size();) j = DrawRowOfBlits(*dst, blits, j, y, stack, isa, layers);
  return true;
}

void SurfaceBltBasic(classSurface* dst, int32_t dx, int32_t dy, const classSurface* src, int32_t sx, int32_t sy,
                     int32_t sRight, int32_t sBottom, int32_t t) {
  if (!Drawable(dst) || !Drawable(src)) return;
  int32_t kind = src->kind;
  if (kind < kSurfaceOpaque || kind > kSurfaceColourKey) return;
  if (kind == kSurfaceMask && !src->maskBits) kind = kSurfaceOpaque;
  BltArea a;
  if (!ClipBlt(*dst, *src, dx, dy, sx, sy, sRight, sBottom, a)) return;
  const uint32_t tt = ClampT(t);
  const uint32_t k1 = Kind1Weight(static_cast<int32_t>(tt));
  const uint32_t key = src->colourBits[0] & kLow24;
  dst->Changed();
  for (int64_t row = 0; row < a.rows; ++row) {
    uint32_t* d = DstRow(*dst, a, row);
    const uint32_t* s = SrcRow(src->colourBits, *src, a, row);
    const uint32_t* m = kind == kSurfaceMask ? SrcRow(src->maskBits, *src, a, row) : nullptr;
    for (int64_t i = 0; i < a.cols; ++i) {
      switch (kind) {
        case kSurfaceOpaque:
          if (k1 == 255) break;
          d[i] = k1 == 0 ? 0 : MixPixel(d[i], 0, k1, k1, k1);
          break;
        case kSurfaceMask: {
          uint32_t kb, kg, kr;
          const MaskAction action = Kind2Plain(m[i], tt, kb, kg, kr);
          if (action == MaskAction::kCopy)
            d[i] = 0;
          else if (action == MaskAction::kBlend)
            d[i] = MixPixel(d[i], 0, kb, kg, kr);
          break;
        }
        case kSurfaceColourKey:
          if ((s[i] & kLow24) != key) d[i] = 0;
          break;
      }
    }
  }
}

void SurfaceBltBasicClipped(classSurface* dst, int32_t dx, int32_t dy, const classSurface* src, int32_t sx,
                            int32_t sy, int32_t sRight, int32_t sBottom, const SurfaceRect& clip, int32_t t) {
  ClipToRect(dx, dy, sx, sy, sRight, sBottom, clip);
  SurfaceBltBasic(dst, dx, dy, src, sx, sy, sRight, sBottom, t);
}

void SurfaceBltBlendMask(classSurface* dst, int32_t dx, int32_t dy, const classSurface* src, int32_t sx,
                         int32_t sy, int32_t sRight, int32_t sBottom, int32_t t, const classSurface* blend) {
  if (!Drawable(dst) || !Drawable(src) || !Drawable(blend)) return;
  if (blend->width != dst->width || blend->height != dst->height) return;
  int32_t kind = src->kind;
  if (kind < kSurfaceOpaque || kind > kSurfaceColourKey) return;
  if (kind == kSurfaceMask && !src->maskBits) kind = kSurfaceOpaque;
  BltArea a;
  if (!ClipBlt(*dst, *src, dx, dy, sx, sy, sRight, sBottom, a)) return;
  const uint32_t tt = ClampT(t);
  const uint32_t k1 = Kind1Weight(static_cast<int32_t>(tt));
  const uint32_t key = src->colourBits[0] & kLow24;
  dst->Changed();
  for (int64_t row = 0; row < a.rows; ++row) {
    uint32_t* d = DstRow(*dst, a, row);
    const uint32_t* f = blend->colourBits + (d - dst->colourBits);
    const uint32_t* s = SrcRow(src->colourBits, *src, a, row);
    const uint32_t* m = kind == kSurfaceMask ? SrcRow(src->maskBits, *src, a, row) : nullptr;
    for (int64_t i = 0; i < a.cols; ++i) {
      uint32_t n = 0;
      switch (kind) {
        case kSurfaceOpaque:
          if (k1 == 255) continue;
          n = k1 == 0 ? s[i] : MixPixel(d[i], s[i], k1, k1, k1);
          break;
        case kSurfaceMask: {
          uint32_t kb, kg, kr;
          const MaskAction action = Kind2Plain(m[i], tt, kb, kg, kr);
          if (action == MaskAction::kLeave) continue;
          n = action == MaskAction::kCopy ? s[i] : MixPixel(d[i], s[i], kb, kg, kr);
          break;
        }
        case kSurfaceColourKey:
          if ((s[i] & kLow24) == key) continue;
          n = s[i];
          break;
      }
      d[i] = ColorBlend(d[i], n, f + i);
    }
  }
}

uint32_t ColorBlend(uint32_t a, uint32_t b, const uint32_t* factor) {
  const uint32_t f = *factor;
  if (f == kLow24) return b;
  if (f == 0) return a;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t ac = static_cast<int32_t>(Ch(a, shift));
    const int32_t bc = static_cast<int32_t>(Ch(b, shift));
    const int32_t v = ac + (((bc - ac) * static_cast<int32_t>(Ch(f, shift))) >> 8);
    out |= static_cast<uint32_t>(v) << shift;
  }
  return out;
}

// ---- Stretching -------------------------------------------------------------

namespace {

constexpr int kTapOne = 1 << 14;

struct Taps {
  std::vector<int32_t> first;  // per output position: index into index/weight
  std::vector<int32_t> count;
  std::vector<int32_t> index;
  std::vector<int32_t> weight;
};

// Weights of the source positions for output positions [from, to) of an
// axis of dstLen that shows srcLen source positions starting at srcStart.
void BuildTaps(int64_t srcStart, int64_t srcLen, int64_t dstLen, int64_t from, int64_t to, Taps& taps) {
  for (int64_t i = from; i < to; ++i) {
    taps.first.push_back(static_cast<int32_t>(taps.index.size()));
    const size_t begin = taps.index.size();
    if (dstLen <= srcLen) {
      // Area average of the source span [i * srcLen, (i + 1) * srcLen) in
      // units of 1 / dstLen.
      const int64_t a = i * srcLen, b = (i + 1) * srcLen;
      int32_t sum = 0;
      for (int64_t j = a / dstLen; j * dstLen < b; ++j) {
        const int64_t overlap = std::min(b, (j + 1) * dstLen) - std::max(a, j * dstLen);
        if (overlap <= 0) continue;
        const int32_t w = static_cast<int32_t>(overlap * kTapOne / srcLen);
        taps.index.push_back(static_cast<int32_t>(srcStart + j));
        taps.weight.push_back(w);
        sum += w;
      }
      // The rounding remainder goes to the heaviest tap.
      auto heaviest = std::max_element(taps.weight.begin() + static_cast<ptrdiff_t>(begin), taps.weight.end());
      *heaviest += kTapOne - sum;
    } else {
      // Bilinear between the two source centres around the output centre.
      const int64_t num = (2 * i + 1) * srcLen - dstLen, den = 2 * dstLen;
      int64_t j0 = 0, frac = 0;
      if (num > 0) {
        j0 = num / den;
        frac = (num % den) * kTapOne / den;
      }
      if (j0 >= srcLen - 1) {
        j0 = srcLen - 1;
        frac = 0;
      }
      taps.index.push_back(static_cast<int32_t>(srcStart + j0));
      taps.weight.push_back(static_cast<int32_t>(kTapOne - frac));
      if (frac > 0) {
        taps.index.push_back(static_cast<int32_t>(srcStart + j0 + 1));
        taps.weight.push_back(static_cast<int32_t>(frac));
      }
    }
    taps.count.push_back(static_cast<int32_t>(taps.index.size() - begin));
  }
}

uint32_t ApplyTaps(const Taps& taps, size_t pos, const uint32_t* base, ptrdiff_t step) {
  uint32_t acc[3] = {kTapOne / 2, kTapOne / 2, kTapOne / 2};
  const int32_t first = taps.first[pos];
  for (int32_t k = 0; k < taps.count[pos]; ++k) {
    const uint32_t p = base[taps.index[first + k] * step];
    const uint32_t w = static_cast<uint32_t>(taps.weight[first + k]);
    acc[0] += Ch(p, 0) * w;
    acc[1] += Ch(p, 8) * w;
    acc[2] += Ch(p, 16) * w;
  }
  return std::min<uint32_t>(255, acc[0] >> 14) | (std::min<uint32_t>(255, acc[1] >> 14) << 8) |
         (std::min<uint32_t>(255, acc[2] >> 14) << 16);
}

}  // namespace

bool SurfaceStretchBlt(classSurface* dst, int32_t x, int32_t y, int32_t width, int32_t height,
                       const classSurface* src, int32_t sx, int32_t sy, int32_t sWidth, int32_t sHeight) {
  if (!Drawable(dst) || !Drawable(src) || src->kind != kSurfaceOpaque) return false;
  if (!dst->colourBitmap || !src->colourBitmap) return false;
  if (width <= 0 || height <= 0 || sWidth <= 0 || sHeight <= 0 || sx < 0 || sy < 0 ||
      int64_t{sx} + sWidth > src->width || int64_t{sy} + sHeight > src->height)
    return false;
  // The output columns and rows that fall inside the destination.
  const int64_t c0 = std::max<int64_t>(0, -int64_t{x}), c1 = std::min<int64_t>(width, int64_t{dst->width} - x);
  const int64_t r0 = std::max<int64_t>(0, -int64_t{y}), r1 = std::min<int64_t>(height, int64_t{dst->height} - y);
  if (c0 >= c1 || r0 >= r1) return true;
  dst->Changed();
  Taps columns, rows;
  BuildTaps(sx, sWidth, width, c0, c1, columns);
  BuildTaps(sy, sHeight, height, r0, r1, rows);
  const size_t cols = static_cast<size_t>(c1 - c0);
  // Horizontal pass over the source rows the vertical taps use, indexed by
  // top-down source row.
  const int32_t rowFirst = *std::min_element(rows.index.begin(), rows.index.end());
  const int32_t rowLast = *std::max_element(rows.index.begin(), rows.index.end());
  std::vector<uint32_t> temp(static_cast<size_t>(rowLast - rowFirst + 1) * cols);
  for (int32_t& index : rows.index) index -= rowFirst;
  for (int32_t r = rowFirst; r <= rowLast; ++r) {
    const uint32_t* s = src->colourBits + static_cast<int64_t>(src->height - 1 - r) * src->width;
    uint32_t* out = temp.data() + static_cast<size_t>(r - rowFirst) * cols;
    for (size_t c = 0; c < cols; ++c) out[c] = ApplyTaps(columns, c, s, 1);
  }
  for (int64_t r = r0; r < r1; ++r) {
    uint32_t* d = dst->colourBits + (dst->height - 1 - (y + r)) * static_cast<int64_t>(dst->width) + x + c0;
    for (size_t c = 0; c < cols; ++c)
      d[c] = ApplyTaps(rows, static_cast<size_t>(r - r0), temp.data() + c, static_cast<ptrdiff_t>(cols));
  }
  return true;
}

// ---- Fills and filters ------------------------------------------------------------

namespace {

uint32_t PixelFromColorRef(uint32_t c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

// Limits a rectangle to the surface; false when nothing is left.
bool LimitRect(const classSurface& s, const SurfaceRect& in, SurfaceRect& out) {
  out = in;
  if (out.left < 1) out.left = 0;
  if (out.top < 1) out.top = 0;
  if (out.right >= s.width) out.right = s.width;
  if (out.bottom >= s.height) out.bottom = s.height;
  return out.bottom > out.top && out.right > out.left;
}

template <typename F>
void ForEachPixel(classSurface* surface, const SurfaceRect& rect, F f) {
  if (!Drawable(surface)) return;
  SurfaceRect r;
  if (!LimitRect(*surface, rect, r)) return;
  surface->Changed();
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* row = surface->colourBits + static_cast<int64_t>(surface->height - 1 - y) * surface->width;
    for (int32_t x = r.left; x < r.right; ++x) row[x] = f(row[x]);
  }
}

uint32_t SepiaChannel(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return static_cast<uint32_t>(v * 255.0f);
}

}  // namespace

bool SurfaceFill(classSurface* surface, uint32_t colour) {
  if (!surface || !surface->colourBits) return false;
  surface->Changed();
  std::fill_n(surface->colourBits, static_cast<size_t>(surface->width) * static_cast<size_t>(surface->height),
              PixelFromColorRef(colour));
  return true;
}

bool SurfaceFillRect(classSurface* surface, const SurfaceRect& rect, uint32_t colour) {
  if (!Drawable(surface) || !surface->colourBitmap) return true;
  const int32_t kind = surface->kind;
  if (kind != kSurfaceOpaque && kind != kSurfaceMask && kind != kSurfaceAdditive && kind != kSurfaceSubtractive)
    return true;
  const int32_t left = std::max(rect.left, 0), right = std::min(rect.right, surface->width);
  const int32_t top = std::max(rect.top, 0), bottom = std::min(rect.bottom, surface->height);
  const uint32_t pixel = PixelFromColorRef(colour);
  surface->Changed();
  for (int32_t y = top; y < bottom; ++y) {
    uint32_t* row = surface->colourBits + static_cast<int64_t>(surface->height - 1 - y) * surface->width;
    for (int32_t x = left; x < right; ++x) row[x] = pixel;
  }
  return true;
}

void SurfaceFilterGrey(classSurface* surface, const SurfaceRect& rect) {
  ForEachPixel(surface, rect, [](uint32_t p) {
    const uint32_t g = (3 * Ch(p, 16) + 6 * Ch(p, 8) + Ch(p, 0)) / 10;
    return (p & 0xFF000000u) | (g << 16) | (g << 8) | g;
  });
}

void SurfaceFilterNegative(classSurface* surface, const SurfaceRect& rect) {
  ForEachPixel(surface, rect, [](uint32_t p) { return p ^ kLow24; });
}

void SurfaceFilterSepia(classSurface* surface, const SurfaceRect& rect) {
  ForEachPixel(surface, rect, [](uint32_t p) {
    const float r = static_cast<float>(Ch(p, 16) / 255.0);
    const float g = static_cast<float>(Ch(p, 8) / 255.0);
    const float b = static_cast<float>(Ch(p, 0) / 255.0);
    const float luma = static_cast<float>(0.587 * g + 0.299 * r + 0.114 * b);
    const float red = static_cast<float>(luma + 0.078512);
    const float green = static_cast<float>(luma + 0.031304 - 0.039984);
    const float blue = static_cast<float>(luma - 0.161252);
    return (p & 0xFF000000u) | (SepiaChannel(red) << 16) | (SepiaChannel(green) << 8) | SepiaChannel(blue);
  });
}

// ---- Thumbnail encoding -------------------------------------------------------

namespace {
void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  PutU16(b, at, v & 0xFFFFu);
  PutU16(b, at + 2, v >> 16);
}
}  // namespace

bool classSurface::ToBmp(std::vector<uint8_t>& out) const {
  out.clear();
  if (!colourBitmap || !colourBits || width <= 0 || height <= 0) return false;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t rowBytes = w * 3 + w % 4;
  const size_t size = 54 + h * rowBytes;
  out.assign(size, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutU32(out, 2, static_cast<uint32_t>(size));
  PutU32(out, 10, 54);
  PutU32(out, 14, 40);
  PutU32(out, 18, static_cast<uint32_t>(width));
  PutU32(out, 22, static_cast<uint32_t>(height));
  PutU16(out, 26, 1);
  PutU16(out, 28, 24);
  for (size_t row = 0; row < h; ++row) {
    const uint32_t* s = colourBits + row * w;
    uint8_t* d = out.data() + 54 + row * rowBytes;
    for (size_t x = 0; x < w; ++x) {
      d[x * 3] = static_cast<uint8_t>(s[x]);
      d[x * 3 + 1] = static_cast<uint8_t>(s[x] >> 8);
      d[x * 3 + 2] = static_cast<uint8_t>(s[x] >> 16);
    }
  }
  return true;
}
