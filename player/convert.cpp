// The 16-bit conversion: a block's mix (32-bit sums) to 16-bit samples at
// the master volume, each value rounded to the nearest 1/16320 of its
// magnitude (halves up), clipped to 32767, scaled by the volume and given its
// sign back, with the sums of the magnitudes for the block's levels. The
// plain form states the rules value by value; the SSE2, AVX2 and AVX-512
// forms compute the same values on x86 processors, chosen with the mixer's
// path (mix_segment.cpp).
#include "player/mixer.h"

// The size build (ORNA_PLAIN_LOOPS) keeps the plain conversion only.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(ORNA_PLAIN_LOOPS)
#define ORNA_CONVERT_X86 1
#include "player/x86_vectors.h"
#endif

namespace {

constexpr uint32_t VALUES_PER_BLOCK = BLOCK_FRAMES * 2;
constexpr uint32_t FULL_SCALE_DIVISOR = 16320;  // 64 x 255: a voice at volume 255 reaches full scale
constexpr uint32_t HALF_DIVISOR = FULL_SCALE_DIVISOR / 2;
constexpr uint32_t MAX_QUOTIENT = 32767;
constexpr uint32_t UNITY_SHIFT = 15;  // (q x master_volume) >> 15: UNITY_VOLUME keeps q
// The vector loops' constants (unused where there are none, as in the web build).
// Every magnitude from here on converts to MAX_QUOTIENT: 16320 x 32767 - 8160.
[[maybe_unused]] constexpr uint32_t CLAMP_MAGNITUDE = FULL_SCALE_DIVISOR * MAX_QUOTIENT - HALF_DIVISOR;
static_assert(UNITY_VOLUME == 1u << UNITY_SHIFT, "unity gain is the shift's one");
// t / 255 for every 32-bit t: (t x 0x80808081) >> 39, from a 64-bit product.
[[maybe_unused]] constexpr uint32_t BY_255_FACTOR = 0x80808081u;
[[maybe_unused]] constexpr int BY_255_SHIFT = 39;

#ifdef ORNA_CONVERT_X86
// Four values with SSE2, as the AVX2 form below does them, with what SSE2
// lacks built from what it has: the magnitude from the sign mask, the
// unsigned minimum from a signed comparison with the top bits flipped, and
// the product with the volume (below 2^30) from the even-lane products.
template <bool AT_UNITY>
__attribute__((target("sse2"))) inline __m128i convert_four_sse2(const int32_t* mix, __m128i master, __m128i& sums) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix));
    const __m128i sign = _mm_srai_epi32(x, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(x, sign), sign);
    const __m128i top = _mm_set1_epi32(INT32_MIN);
    const __m128i clamp = _mm_set1_epi32(static_cast<int32_t>(CLAMP_MAGNITUDE));
    const __m128i over = _mm_cmpgt_epi32(_mm_xor_si128(magnitude, top), _mm_xor_si128(clamp, top));
    const __m128i m = _mm_or_si128(_mm_and_si128(over, clamp), _mm_andnot_si128(over, magnitude));
    const __m128i t = _mm_srli_epi32(_mm_add_epi32(m, _mm_set1_epi32(static_cast<int32_t>(HALF_DIVISOR))), 6);
    const __m128i low_halves = _mm_set_epi32(0, -1, 0, -1);
    const __m128i factor = _mm_set1_epi32(static_cast<int32_t>(BY_255_FACTOR));
    const __m128i q_even = _mm_srli_epi64(_mm_mul_epu32(t, factor), BY_255_SHIFT);
    const __m128i q_odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(t, 32), factor), BY_255_SHIFT - 32);
    const __m128i q = _mm_or_si128(_mm_and_si128(q_even, low_halves), _mm_andnot_si128(low_halves, q_odd));
    __m128i v = q;
    if (!AT_UNITY) {
        const __m128i even = _mm_mul_epu32(q, master);
        const __m128i odd = _mm_slli_epi64(_mm_mul_epu32(_mm_srli_epi64(q, 32), master), 32);
        v = _mm_srli_epi32(_mm_or_si128(even, odd), UNITY_SHIFT);
    }
    sums = _mm_add_epi32(sums, v);
    return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
}

template <bool AT_UNITY>
__attribute__((target("sse2"))) LevelSums convert_block_sse2(const int32_t* mix, int16_t* out, uint32_t volume) {
    const __m128i master = _mm_set1_epi32(static_cast<int32_t>(volume));
    __m128i sums = _mm_setzero_si128();  // lanes 0 and 2 left, 1 and 3 right
    for (uint32_t k = 0; k < VALUES_PER_BLOCK; k += 8) {
        const __m128i first = convert_four_sse2<AT_UNITY>(mix + k, master, sums);
        const __m128i second = convert_four_sse2<AT_UNITY>(mix + k + 4, master, sums);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(first, second));
    }
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    return LevelSums{lanes[0] + lanes[2], lanes[1] + lanes[3]};
}

// Eight values at a time. The rounded quotient is (m + 8160) / 16320 for
// magnitudes below the clamp, that is t / 255 with t = (m + 8160) >> 6, taken
// from the high bits of a 64-bit product. At unity the volume leaves the
// quotient as it is: (q x 32768) >> 15 = q.
template <bool AT_UNITY>
__attribute__((target("avx2"))) inline __m256i convert_eight_avx2(const int32_t* mix, __m256i master, __m256i& sums) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix));
    const __m256i m = _mm256_min_epu32(_mm256_abs_epi32(x), _mm256_set1_epi32(static_cast<int32_t>(CLAMP_MAGNITUDE)));
    const __m256i t = _mm256_srli_epi32(_mm256_add_epi32(m, _mm256_set1_epi32(static_cast<int32_t>(HALF_DIVISOR))), 6);
    const __m256i factor = _mm256_set1_epi32(static_cast<int32_t>(BY_255_FACTOR));
    const __m256i q_even = _mm256_srli_epi64(_mm256_mul_epu32(t, factor), BY_255_SHIFT);
    const __m256i q_odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(t, 32), factor), BY_255_SHIFT - 32);
    const __m256i q = _mm256_blend_epi32(q_even, q_odd, 0xAA);
    const __m256i v = AT_UNITY ? q : _mm256_srli_epi32(_mm256_mullo_epi32(q, master), UNITY_SHIFT);
    sums = _mm256_add_epi32(sums, v);
    return _mm256_sign_epi32(v, x);
}

template <bool AT_UNITY>
__attribute__((target("avx2"))) LevelSums convert_block_avx2(const int32_t* mix, int16_t* out, uint32_t volume) {
    const __m256i master = _mm256_set1_epi32(static_cast<int32_t>(volume));
    __m256i sums = _mm256_setzero_si256();  // even lanes left, odd lanes right
    for (uint32_t k = 0; k < VALUES_PER_BLOCK; k += 16) {
        const __m256i first = convert_eight_avx2<AT_UNITY>(mix + k, master, sums);
        const __m256i second = convert_eight_avx2<AT_UNITY>(mix + k + 8, master, sums);
        const __m256i packed = _mm256_packs_epi32(first, second);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    return LevelSums{lanes[0] + lanes[2] + lanes[4] + lanes[6], lanes[1] + lanes[3] + lanes[5] + lanes[7]};
}

// Sixteen values at a time, as the AVX2 form; AVX-512 has no sign
// instruction, so the sign is put back by a masked negation.
template <bool AT_UNITY>
__attribute__((target("avx512f,avx512bw"))) inline __m512i convert_sixteen_avx512(const int32_t* mix, __m512i master,
                                                                                  __m512i& sums) {
    const __m512i x = _mm512_loadu_si512(mix);
    const __m512i m = _mm512_min_epu32(_mm512_abs_epi32(x), _mm512_set1_epi32(static_cast<int32_t>(CLAMP_MAGNITUDE)));
    const __m512i t = _mm512_srli_epi32(_mm512_add_epi32(m, _mm512_set1_epi32(static_cast<int32_t>(HALF_DIVISOR))), 6);
    const __m512i factor = _mm512_set1_epi32(static_cast<int32_t>(BY_255_FACTOR));
    const __m512i q_even = _mm512_srli_epi64(_mm512_mul_epu32(t, factor), BY_255_SHIFT);
    const __m512i q_odd = _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(t, 32), factor), BY_255_SHIFT - 32);
    const __m512i q = _mm512_mask_blend_epi32(0xAAAA, q_even, q_odd);
    const __m512i v = AT_UNITY ? q : _mm512_srli_epi32(_mm512_mullo_epi32(q, master), UNITY_SHIFT);
    sums = _mm512_add_epi32(sums, v);
    const __m512i zero = _mm512_setzero_si512();
    return _mm512_mask_sub_epi32(v, _mm512_cmplt_epi32_mask(x, zero), zero, v);
}

template <bool AT_UNITY>
__attribute__((target("avx512f,avx512bw"))) LevelSums convert_block_avx512(const int32_t* mix, int16_t* out,
                                                                           uint32_t volume) {
    const __m512i master = _mm512_set1_epi32(static_cast<int32_t>(volume));
    // The packing interleaves the two halves' 128-bit lanes; this puts them back in order.
    const __m512i lane_order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    __m512i sums = _mm512_setzero_si512();  // even lanes left, odd lanes right
    for (uint32_t k = 0; k < VALUES_PER_BLOCK; k += 32) {
        const __m512i first = convert_sixteen_avx512<AT_UNITY>(mix + k, master, sums);
        const __m512i second = convert_sixteen_avx512<AT_UNITY>(mix + k + 16, master, sums);
        const __m512i packed = _mm512_packs_epi32(first, second);
        _mm512_storeu_si512(out + k, _mm512_permutexvar_epi64(lane_order, packed));
    }
    alignas(64) uint32_t lanes[16];
    _mm512_store_si512(lanes, sums);
    LevelSums result{0, 0};
    for (int lane = 0; lane < 16; lane += 2) {
        result.left += lanes[lane];
        result.right += lanes[lane + 1];
    }
    return result;
}
#endif

}  // namespace

LevelSums convert_block_reference(const int32_t* mix, int16_t* out, uint32_t master_volume) {
    LevelSums sums{0, 0};
    for (uint32_t k = 0; k < VALUES_PER_BLOCK; ++k) {
        const int32_t x = mix[k];
        const uint32_t m = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);  // 2^31 for INT32_MIN
        uint32_t q = m / FULL_SCALE_DIVISOR;
        if (m % FULL_SCALE_DIVISOR >= HALF_DIVISOR) ++q;  // round half up
        if (q > MAX_QUOTIENT) q = MAX_QUOTIENT;           // clip before the volume
        const uint32_t v = (q * master_volume) >> UNITY_SHIFT;
        if (k % 2 == 0)
            sums.left += v;
        else
            sums.right += v;
        out[k] = static_cast<int16_t>(x >= 0 ? v : 0u - v);
    }
    return sums;
}

LevelSums convert_block(const int32_t* mix, int16_t* out, uint32_t master_volume) {
#ifdef ORNA_CONVERT_X86
    // The packing saturates where the plain store truncates; the two agree
    // while every product stays within 16 bits, which unity guarantees.
    if (master_volume <= UNITY_VOLUME) {
        const uint32_t path = mix_current_path();
        const bool unity = master_volume == UNITY_VOLUME;
        if (path == MIX_PATH_AVX512)
            return unity ? convert_block_avx512<true>(mix, out, master_volume)
                         : convert_block_avx512<false>(mix, out, master_volume);
        if (path == MIX_PATH_AVX2)
            return unity ? convert_block_avx2<true>(mix, out, master_volume)
                         : convert_block_avx2<false>(mix, out, master_volume);
        if (path == MIX_PATH_SSE2)
            return unity ? convert_block_sse2<true>(mix, out, master_volume)
                         : convert_block_sse2<false>(mix, out, master_volume);
    }
#endif
    return convert_block_reference(mix, out, master_volume);
}
