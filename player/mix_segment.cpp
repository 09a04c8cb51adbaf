// The mixer's segment loops: count frames of one voice, resampled with linear
// interpolation and added into a block's mix, with no test inside the loop.
//
// The plain loop states the arithmetic once; the SSE2 loop (four frames at a
// time), the AVX2 loop (eight) and the AVX-512 loop (sixteen) compute the same
// values on x86 processors, 32-bit and 64-bit, chosen at run time by what the
// processor has; the tests hold each to the plain loop bit for bit.
//
// Per frame, with s0 and s1 the two values around the play position:
//   i = 64 x s0 + (((s1 - s0) x (fraction >> 1)) >> 25)     sample x 64
//   P = i x current volume (64-bit)                            sample x 64 x 128 x volume
//   contribution = (int32)((P >> 6) + (P < 0)) >> 1           halved, rounded toward 0 first
// Sums wrap as 32-bit two's-complement values.
#include "player/mixer_kernels.h"
#include "player/mixer.h"

// The size build (ORNA_PLAIN_LOOPS) keeps the plain loop only.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(ORNA_PLAIN_LOOPS)
#define ORNA_MIX_X86 1
#include "player/x86_vectors.h"
#include <string.h>
#endif

namespace {

// The scale at each step of a frame (the vector loops use the same names).
// The fraction is halved to 31 bits so that the product with the 17-bit
// difference s1 - s0 is a signed product of two values below 2^31, which
// the vector loops form from 32-bit lanes.
constexpr int HALF_FRACTION_SHIFT = 1;     // fraction (scale 2^32) >> 1: scale 2^31
constexpr int SLOPE_SHIFT = 25;            // difference x half fraction (sample x 2^31) >> 25: sample x 64
constexpr int32_t INTERPOLATED_UNIT = 64;  // i is sample x 64
static_assert(INTERPOLATED_UNIT == 1 << (31 - SLOPE_SHIFT), "s0 and the slope share one scale");
constexpr int PRODUCT_SHIFT = 6;  // P (sample x 64 x 128 x volume) >> 6: sample x 128 x volume
constexpr int HALVING_SHIFT = 1;  // then halved, toward 0: sample x 64 x volume, the mix's scale

inline int32_t interpolate(int32_t s0, int32_t s1, uint32_t fraction) {
    const int64_t slope = static_cast<int64_t>(s1 - s0) * static_cast<int64_t>(fraction >> HALF_FRACTION_SHIFT);
    return INTERPOLATED_UNIT * s0 + static_cast<int32_t>(slope >> SLOPE_SHIFT);
}

inline int32_t contribution(int64_t product) {
    const int64_t scaled = (product >> PRODUCT_SHIFT) + (product < 0 ? 1 : 0);
    return static_cast<int32_t>(static_cast<uint32_t>(scaled)) >> HALVING_SHIFT;
}

inline int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t value_at(const int16_t* data, int32_t index, bool guarded) {
    if (guarded && index < 0) return 0;
    return data[index];
}

template <bool GUARDED>
void mix_segment_plain(SegmentRun& run) {
    const int16_t* data = run.data;
    int32_t* out = run.out;
    uint64_t position = run.position;
    const uint64_t advance = run.advance;
    int32_t left = run.current_left, right = run.current_right;
    const int32_t left_delta = run.left_delta, right_delta = run.right_delta;
    for (uint32_t n = run.count; n != 0; --n) {
        const int32_t index = static_cast<int32_t>(position >> 32);
        const int32_t i = interpolate(value_at(data, index, GUARDED), value_at(data, index + 1, GUARDED),
                                      static_cast<uint32_t>(position));
        out[0] = wrapping_add(out[0], contribution(static_cast<int64_t>(i) * left));
        out[1] = wrapping_add(out[1], contribution(static_cast<int64_t>(i) * right));
        out += 2;
        left = wrapping_add(left, left_delta);
        right = wrapping_add(right, right_delta);
        position += advance;
    }
    run.out = out;
    run.position = position;
    run.current_left = left;
    run.current_right = right;
}

#ifdef ORNA_MIX_X86

// How the volumes of a segment are applied: ramping (any value), or settled
// on a multiple of 64 or of 128 below 65536 in magnitude.
enum VolumeKind { RAMPED, SETTLED_64, SETTLED_128 };

inline bool settled_on(int32_t volume, int32_t multiple) {
    return volume % multiple == 0 && volume > -65536 && volume < 65536;
}

VolumeKind volume_kind(const SegmentRun& run) {
    const bool settled = run.left_delta == 0 && run.right_delta == 0;
    if (settled && settled_on(run.current_left, 128) && settled_on(run.current_right, 128)) return SETTLED_128;
    if (settled && settled_on(run.current_left, 64) && settled_on(run.current_right, 64)) return SETTLED_64;
    return RAMPED;
}

// --- SSE2: four frames at a time -------------------------------------------
// SSE2 has no signed 32 x 32 -> 64-bit product and no 32-bit low product, so
// both are built from the unsigned even-lane product.

#define ORNA_SSE2 __attribute__((target("sse2")))

// Signed 64-bit products of lanes 0 and 2: the unsigned product, less b x 2^32
// where a is negative and a x 2^32 where b is negative.
ORNA_SSE2 inline __m128i signed_products_sse2(__m128i a, __m128i b) {
    const __m128i unsigned_products = _mm_mul_epu32(a, b);
    const __m128i correction =
        _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(a, 31), b), _mm_and_si128(_mm_srai_epi32(b, 31), a));
    return _mm_sub_epi64(unsigned_products, _mm_slli_epi64(correction, 32));
}

// Lanes 0 and 2 from even, lanes 1 and 3 from odd.
ORNA_SSE2 inline __m128i merge_even_odd_sse2(__m128i even, __m128i odd) {
    const __m128i low_halves = _mm_set_epi32(0, -1, 0, -1);
    return _mm_or_si128(_mm_and_si128(even, low_halves), _mm_andnot_si128(low_halves, odd));
}

// The low 32 bits of the four products a x b (signed or not).
ORNA_SSE2 inline __m128i low_products_sse2(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return merge_even_odd_sse2(even, _mm_slli_epi64(odd, 32));
}

// contribution() of the four products i x volume.
ORNA_SSE2 inline __m128i ramped_contributions_sse2(__m128i i, __m128i volume) {
    const __m128i even = signed_products_sse2(i, volume);
    const __m128i odd = signed_products_sse2(_mm_srli_epi64(i, 32), _mm_srli_epi64(volume, 32));
    // The low 32 bits of P >> 6, and the sign of P moved into the same lane.
    const __m128i scaled = merge_even_odd_sse2(_mm_srli_epi64(even, PRODUCT_SHIFT),
                                               _mm_slli_epi64(_mm_srli_epi64(odd, PRODUCT_SHIFT), 32));
    const __m128i sign = merge_even_odd_sse2(_mm_srli_epi64(_mm_srai_epi32(even, 31), 32), _mm_srai_epi32(odd, 31));
    return _mm_srai_epi32(_mm_sub_epi32(scaled, sign), HALVING_SHIFT);
}

// The SSE2 loop for one kind of volume: groups of four frames, then the
// plain loop for the last count % 4.
template <VolumeKind VOLUMES>
ORNA_SSE2 void mix_groups_sse2(SegmentRun& run) {
    const int16_t* data = run.data;
    const uint64_t advance = run.advance;
    const uint32_t ld = static_cast<uint32_t>(run.left_delta), rd = static_cast<uint32_t>(run.right_delta);
    __m128i left, right;
    if (VOLUMES != RAMPED) {
        const int32_t unit = VOLUMES == SETTLED_128 ? 128 : 64;
        left = _mm_set1_epi32(run.current_left / unit);
        right = _mm_set1_epi32(run.current_right / unit);
    } else {
        const uint32_t l = static_cast<uint32_t>(run.current_left), r = static_cast<uint32_t>(run.current_right);
        left = _mm_set_epi32(static_cast<int32_t>(l + 3 * ld), static_cast<int32_t>(l + 2 * ld),
                             static_cast<int32_t>(l + ld), static_cast<int32_t>(l));
        right = _mm_set_epi32(static_cast<int32_t>(r + 3 * rd), static_cast<int32_t>(r + 2 * rd),
                              static_cast<int32_t>(r + rd), static_cast<int32_t>(r));
    }
    const __m128i left_step = _mm_set1_epi32(static_cast<int32_t>(4 * ld));
    const __m128i right_step = _mm_set1_epi32(static_cast<int32_t>(4 * rd));
    int32_t* out = run.out;
    uint64_t position = run.position;  // frame 0 of the group; the indices come from here
    // The positions of the group's frames 0 and 1, and 2 and 3 (32.32): the
    // fractions come from here, without a trip through memory.
    __m128i pos_low = _mm_set_epi64x(static_cast<int64_t>(position + advance), static_cast<int64_t>(position));
    __m128i pos_high = _mm_add_epi64(pos_low, _mm_set1_epi64x(static_cast<int64_t>(2 * advance)));
    const __m128i pos_step = _mm_set1_epi64x(static_cast<int64_t>(4 * advance));
    const uint32_t groups = run.count / 4;
    for (uint32_t k = 0; k < groups; ++k) {
        // One 32-bit value per frame brings s0 (low half) and s1 (high half).
        int32_t pairs[4];
        for (int f = 0; f < 4; ++f) {
            memcpy(&pairs[f], data + static_cast<int32_t>(position >> 32), 4);
            position += advance;
        }
        const __m128i pair = _mm_set_epi32(pairs[3], pairs[2], pairs[1], pairs[0]);
        const __m128i fraction = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(pos_low), _mm_castsi128_ps(pos_high), _MM_SHUFFLE(2, 0, 2, 0)));
        pos_low = _mm_add_epi64(pos_low, pos_step);
        pos_high = _mm_add_epi64(pos_high, pos_step);
        const __m128i half_fraction = _mm_srli_epi32(fraction, HALF_FRACTION_SHIFT);
        // 16-bit pair products: 64 x s0 + 0 x s1, and -s0 + s1.
        const __m128i s0_64 = _mm_madd_epi16(pair, _mm_set1_epi32(INTERPOLATED_UNIT));
        const __m128i difference = _mm_madd_epi16(pair, _mm_set1_epi32(0x0001FFFF));
        const __m128i even = signed_products_sse2(difference, half_fraction);
        const __m128i odd = signed_products_sse2(_mm_srli_epi64(difference, 32), _mm_srli_epi64(half_fraction, 32));
        const __m128i slope = merge_even_odd_sse2(_mm_srli_epi64(even, SLOPE_SHIFT),
                                                  _mm_slli_epi64(_mm_srli_epi64(odd, SLOPE_SHIFT), 32));
        const __m128i i = _mm_add_epi32(s0_64, slope);
        __m128i left_out, right_out;
        if (VOLUMES == SETTLED_128) {
            left_out = low_products_sse2(i, left);
            right_out = low_products_sse2(i, right);
        } else if (VOLUMES == SETTLED_64) {
            const __m128i x = low_products_sse2(i, left), y = low_products_sse2(i, right);
            left_out = _mm_srai_epi32(_mm_sub_epi32(x, _mm_srai_epi32(x, 31)), HALVING_SHIFT);
            right_out = _mm_srai_epi32(_mm_sub_epi32(y, _mm_srai_epi32(y, 31)), HALVING_SHIFT);
        } else {
            left_out = ramped_contributions_sse2(i, left);
            right_out = ramped_contributions_sse2(i, right);
            left = _mm_add_epi32(left, left_step);
            right = _mm_add_epi32(right, right_step);
        }
        __m128i* dst = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(dst, _mm_add_epi32(_mm_loadu_si128(dst), _mm_unpacklo_epi32(left_out, right_out)));
        _mm_storeu_si128(dst + 1, _mm_add_epi32(_mm_loadu_si128(dst + 1), _mm_unpackhi_epi32(left_out, right_out)));
        out += 8;
    }
    const uint32_t done = 4 * groups;
    run.out = out;
    run.position = position;
    run.current_left = static_cast<int32_t>(static_cast<uint32_t>(run.current_left) + done * ld);
    run.current_right = static_cast<int32_t>(static_cast<uint32_t>(run.current_right) + done * rd);
    run.count -= done;
    if (run.count != 0) mix_segment_plain<false>(run);
}

void mix_segment_sse2(SegmentRun& run) {
    switch (volume_kind(run)) {
    case SETTLED_128: mix_groups_sse2<SETTLED_128>(run); break;
    case SETTLED_64: mix_groups_sse2<SETTLED_64>(run); break;
    default: mix_groups_sse2<RAMPED>(run); break;
    }
}

// --- AVX2: eight frames at a time ------------------------------------------
// contribution() on four 64-bit products held in the even and odd 32-bit
// halves: the low 32 bits of P >> 6 (a logical shift gives the same low bits),
// plus 1 where P is negative, then an arithmetic halving.
__attribute__((target("avx2"))) inline __m256i contributions_avx2(__m256i even_products, __m256i odd_products) {
    const __m256i even_scaled = _mm256_srli_epi64(even_products, PRODUCT_SHIFT);
    const __m256i odd_scaled = _mm256_slli_epi64(_mm256_srli_epi64(odd_products, PRODUCT_SHIFT), 32);
    const __m256i scaled = _mm256_blend_epi32(even_scaled, odd_scaled, 0xAA);
    // Signs of the products: the high halves, moved into place.
    const __m256i even_sign = _mm256_srli_epi64(_mm256_srai_epi32(even_products, 31), 32);
    const __m256i odd_sign = _mm256_srai_epi32(odd_products, 31);
    const __m256i sign = _mm256_blend_epi32(even_sign, odd_sign, 0xAA);
    return _mm256_srai_epi32(_mm256_sub_epi32(scaled, sign), HALVING_SHIFT);
}

// Signed 32 x 32 -> 64-bit products of all eight lanes: even lanes, odd lanes.
__attribute__((target("avx2"))) inline void products_avx2(__m256i a, __m256i b, __m256i& even, __m256i& odd) {
    even = _mm256_mul_epi32(a, b);
    odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
}

// A settled volume that is a multiple of 64, vol = 64 x w: P >> 6 is then
// exactly x = i x w, which fits 32 bits for |w| < 1024, and the contribution
// is (x + (x < 0)) >> 1. Channel volumes settle on multiples of 128.
__attribute__((target("avx2"))) inline __m256i settled_contributions_avx2(__m256i i, __m256i w) {
    const __m256i x = _mm256_mullo_epi32(i, w);
    return _mm256_srai_epi32(_mm256_sub_epi32(x, _mm256_srai_epi32(x, 31)), HALVING_SHIFT);
}

// The pairs (data[index], data[index + 1]) of eight frames whose indices lie
// within base .. base + 15, without a gather: one window of sixteen values
// starting at base, one starting at base + 1, and a pick per frame. Reads
// data[base .. base + 16]; with NEAR_END, only the pairs of the windows that
// end at or before data[last], the last value the sample holds (the loads are
// masked, and masked-off values are never touched).
template <bool NEAR_END>
__attribute__((target("avx2"))) inline __m256i window_pairs_avx2(const int16_t* data, int32_t base, int32_t last,
                                                                 __m256i index) {
    const __m256i* even_window = reinterpret_cast<const __m256i*>(data + base);
    const __m256i* odd_window = reinterpret_cast<const __m256i*>(data + base + 1);
    __m256i even_pairs, odd_pairs;
    if (NEAR_END) {
        // Pair j of the even window ends at base + 2j + 1, of the odd one at base + 2j + 2.
        const __m256i twice_j = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
        const __m256i room = _mm256_set1_epi32(last - base);
        const int* even_at = reinterpret_cast<const int*>(even_window);
        const int* odd_at = reinterpret_cast<const int*>(odd_window);
        even_pairs = _mm256_maskload_epi32(even_at, _mm256_cmpgt_epi32(room, twice_j));
        odd_pairs =
            _mm256_maskload_epi32(odd_at, _mm256_cmpgt_epi32(_mm256_sub_epi32(room, _mm256_set1_epi32(1)), twice_j));
    } else {
        even_pairs = _mm256_loadu_si256(even_window);
        odd_pairs = _mm256_loadu_si256(odd_window);
    }
    const __m256i offset = _mm256_sub_epi32(index, _mm256_set1_epi32(base));
    const __m256i pair_number = _mm256_srli_epi32(offset, 1);
    const __m256i from_even = _mm256_permutevar8x32_epi32(even_pairs, pair_number);
    const __m256i from_odd = _mm256_permutevar8x32_epi32(odd_pairs, pair_number);
    const __m256 odd = _mm256_castsi256_ps(_mm256_slli_epi32(offset, 31));
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(from_even), _mm256_castsi256_ps(from_odd), odd));
}

// A settled volume that is a multiple of 128, vol = 128 x v: P >> 6 is 2 x i
// x v, and the contribution exactly i x v.
__attribute__((target("avx2"))) inline __m256i whole_volume_contributions_avx2(__m256i i, __m256i v) {
    return _mm256_mullo_epi32(i, v);
}

// The state of the eight-frame loop. The lanes hold a group's frames in the
// order 0 1 4 5 2 3 6 7: the order in which the positions come out of the
// 64-bit lanes, and the one in which interleaving left and right yields
// frames 0..3 and 4..7 in the mix's layout.
struct GroupState {
    __m256i pos_low;   // 32.32 positions of frames 0..3
    __m256i pos_high;  // of frames 4..7
    __m256i left;      // volumes per lane (settled: volume / 64 or / 128)
    __m256i right;
};

// Where a group's pairs come from: the windows (whole, or masked near the
// sample's end), or a gather.
enum PairSource { WINDOW, WINDOW_NEAR_END, GATHER };

// The choice of source for the groups of one segment, for loops of FRAMES
// frames per group. At most two samples per frame: a group's indices then
// lie within 2 x FRAMES values of the lowest, and the windows serve; whole
// while they lie within the data, masked near its end.
template <uint32_t FRAMES>
struct PairSources {
    bool backward;
    bool small_step;
    int64_t window_limit;  // the highest lowest index a whole window serves

    explicit PairSources(const SegmentRun& run)
        : backward(static_cast<int64_t>(run.advance) < 0),
          small_step((backward ? 0 - run.advance : run.advance) <= (2ull << 32)),
          window_limit(static_cast<int64_t>(run.length) + 2 - 2 * FRAMES) {}

    // The lowest index the first `frames` frames from group_position read:
    // the first frame's going forward, the last one's going backward.
    int64_t lowest(uint64_t group_position, uint64_t advance, uint32_t frames) const {
        return static_cast<int64_t>(group_position + (backward ? (frames - 1) * advance : 0)) >> 32;
    }
    PairSource source(int64_t lowest) const {
        return !small_step ? GATHER : lowest <= window_limit ? WINDOW : WINDOW_NEAR_END;
    }
};

// Leaves a run as the plain loop leaves it after its count frames (the
// vector loops keep their own positions and volumes in lanes).
void finish_vector_run(SegmentRun& run, int32_t* out) {
    run.out = out;
    run.position += static_cast<uint64_t>(run.count) * run.advance;
    run.current_left = static_cast<int32_t>(static_cast<uint32_t>(run.current_left) +
                                            run.count * static_cast<uint32_t>(run.left_delta));
    run.current_right = static_cast<int32_t>(static_cast<uint32_t>(run.current_right) +
                                             run.count * static_cast<uint32_t>(run.right_delta));
    run.count = 0;
}

// One group of eight frames, or with TAIL only the frames whose lanes are set
// in valid (nothing else is written). lowest is the lowest index any valid
// frame reads.
template <VolumeKind VOLUMES, bool TAIL>
__attribute__((target("avx2"))) inline void mix_group_avx2(const SegmentRun& run, const GroupState& g,
                                                           PairSource source, int32_t lowest, int32_t* out,
                                                           __m256i valid) {
    const __m256 lo = _mm256_castsi256_ps(g.pos_low), hi = _mm256_castsi256_ps(g.pos_high);
    const __m256i index = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256i fraction = _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    // One 32-bit value per frame brings s0 (low half) and s1 (high half).
    const int* data = reinterpret_cast<const int*>(run.data);
    __m256i pair;
    const int32_t last = static_cast<int32_t>(run.length + 2);
    if (source == WINDOW)
        pair = window_pairs_avx2<false>(run.data, lowest, last, index);
    else if (source == WINDOW_NEAR_END)
        pair = window_pairs_avx2<true>(run.data, lowest, last, index);
    else if (TAIL)
        pair = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), data, index, valid, 2);
    else
        pair = _mm256_i32gather_epi32(data, index, 2);
    // 16-bit pair products: 64 x s0 + 0 x s1, and -s0 + s1.
    const __m256i s0_64 = _mm256_madd_epi16(pair, _mm256_set1_epi32(INTERPOLATED_UNIT));
    const __m256i difference = _mm256_madd_epi16(pair, _mm256_set1_epi32(0x0001FFFF));
    __m256i even, odd;
    products_avx2(difference, _mm256_srli_epi32(fraction, HALF_FRACTION_SHIFT), even, odd);
    const __m256i slope = _mm256_blend_epi32(_mm256_srli_epi64(even, SLOPE_SHIFT),
                                             _mm256_slli_epi64(_mm256_srli_epi64(odd, SLOPE_SHIFT), 32), 0xAA);
    const __m256i i = _mm256_add_epi32(s0_64, slope);
    __m256i left_out, right_out;
    if (VOLUMES == SETTLED_128) {
        left_out = whole_volume_contributions_avx2(i, g.left);
        right_out = whole_volume_contributions_avx2(i, g.right);
    } else if (VOLUMES == SETTLED_64) {
        left_out = settled_contributions_avx2(i, g.left);
        right_out = settled_contributions_avx2(i, g.right);
    } else {
        products_avx2(i, g.left, even, odd);
        left_out = contributions_avx2(even, odd);
        products_avx2(i, g.right, even, odd);
        right_out = contributions_avx2(even, odd);
    }
    // Interleave into frames L0 R0 L1 R1 ... and add.
    const __m256i first = _mm256_unpacklo_epi32(left_out, right_out);   // frames 0..3
    const __m256i second = _mm256_unpackhi_epi32(left_out, right_out);  // frames 4..7
    if (TAIL) {
        const __m256i first_valid = _mm256_unpacklo_epi32(valid, valid);
        const __m256i second_valid = _mm256_unpackhi_epi32(valid, valid);
        _mm256_maskstore_epi32(out, first_valid, _mm256_add_epi32(_mm256_maskload_epi32(out, first_valid), first));
        _mm256_maskstore_epi32(out + 8, second_valid,
                               _mm256_add_epi32(_mm256_maskload_epi32(out + 8, second_valid), second));
    } else {
        __m256i* dst = reinterpret_cast<__m256i*>(out);
        _mm256_storeu_si256(dst, _mm256_add_epi32(_mm256_loadu_si256(dst), first));
        _mm256_storeu_si256(dst + 1, _mm256_add_epi32(_mm256_loadu_si256(dst + 1), second));
    }
}

template <VolumeKind VOLUMES>
__attribute__((target("avx2"))) void mix_groups_avx2(SegmentRun& run) {
    const uint64_t advance = run.advance;
    GroupState g;
    g.pos_low = _mm256_set_epi64x(static_cast<int64_t>(run.position + 3 * advance),
                                  static_cast<int64_t>(run.position + 2 * advance),
                                  static_cast<int64_t>(run.position + advance), static_cast<int64_t>(run.position));
    g.pos_high = _mm256_add_epi64(g.pos_low, _mm256_set1_epi64x(static_cast<int64_t>(4 * advance)));
    const __m256i pos_step = _mm256_set1_epi64x(static_cast<int64_t>(8 * advance));
    const __m256i lane_frame = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    if (VOLUMES != RAMPED) {
        const int32_t unit = VOLUMES == SETTLED_128 ? 128 : 64;
        g.left = _mm256_set1_epi32(run.current_left / unit);
        g.right = _mm256_set1_epi32(run.current_right / unit);
    } else {
        g.left = _mm256_add_epi32(_mm256_set1_epi32(run.current_left),
                                  _mm256_mullo_epi32(lane_frame, _mm256_set1_epi32(run.left_delta)));
        g.right = _mm256_add_epi32(_mm256_set1_epi32(run.current_right),
                                   _mm256_mullo_epi32(lane_frame, _mm256_set1_epi32(run.right_delta)));
    }
    const __m256i left_step = _mm256_set1_epi32(static_cast<int32_t>(8u * static_cast<uint32_t>(run.left_delta)));
    const __m256i right_step = _mm256_set1_epi32(static_cast<int32_t>(8u * static_cast<uint32_t>(run.right_delta)));
    const PairSources<8> sources(run);
    int32_t* out = run.out;
    uint64_t group_position = run.position;  // frame 0 of the group
    const uint32_t groups = run.count / 8, tail = run.count % 8;
    for (uint32_t k = 0; k < groups; ++k) {
        const int64_t lowest = sources.lowest(group_position, advance, 8);
        mix_group_avx2<VOLUMES, false>(run, g, sources.source(lowest), static_cast<int32_t>(lowest), out,
                                       _mm256_setzero_si256());
        out += 16;
        group_position += 8 * advance;
        g.pos_low = _mm256_add_epi64(g.pos_low, pos_step);
        g.pos_high = _mm256_add_epi64(g.pos_high, pos_step);
        if (VOLUMES == RAMPED) {
            g.left = _mm256_add_epi32(g.left, left_step);
            g.right = _mm256_add_epi32(g.right, right_step);
        }
    }
    if (tail != 0) {
        const int64_t lowest = sources.lowest(group_position, advance, tail);
        const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(tail)), lane_frame);
        mix_group_avx2<VOLUMES, true>(run, g, sources.source(lowest), static_cast<int32_t>(lowest), out, valid);
    }
    finish_vector_run(run, out + 2 * tail);
}

void mix_segment_avx2(SegmentRun& run) {
    switch (volume_kind(run)) {
    case SETTLED_128: mix_groups_avx2<SETTLED_128>(run); break;
    case SETTLED_64: mix_groups_avx2<SETTLED_64>(run); break;
    default: mix_groups_avx2<RAMPED>(run); break;
    }
}

// --- AVX-512: sixteen frames at a time --------------------------------------
// The same arithmetic as the AVX2 loop in sixteen lanes, with the position
// kept as two 32-bit halves per lane (the index and the fraction) and masks
// in place of blends and masked moves.

#define ORNA_AVX512 __attribute__((target("avx512f,avx512bw")))

// contribution() on eight 64-bit products held in the even and odd 32-bit
// halves, as contributions_avx2.
ORNA_AVX512 inline __m512i contributions_avx512(__m512i even_products, __m512i odd_products) {
    const __m512i even_scaled = _mm512_srli_epi64(even_products, PRODUCT_SHIFT);
    // The high half of odd << (32 - 6) is the low half of odd >> 6.
    const __m512i odd_scaled = _mm512_slli_epi64(odd_products, 32 - PRODUCT_SHIFT);
    const __m512i scaled = _mm512_mask_blend_epi32(0xAAAA, even_scaled, odd_scaled);
    const __m512i sign =
        _mm512_mask_blend_epi32(0xAAAA, _mm512_srai_epi64(even_products, 63), _mm512_srai_epi64(odd_products, 63));
    return _mm512_srai_epi32(_mm512_sub_epi32(scaled, sign), HALVING_SHIFT);
}

// Signed 32 x 32 -> 64-bit products of all sixteen lanes: even lanes, odd
// lanes. The odd lanes are copied down by a shuffle rather than a shift: the
// shifts and multiplies share one port, the shuffles have another.
ORNA_AVX512 inline void products_avx512(__m512i a, __m512i b, __m512i& even, __m512i& odd) {
    even = _mm512_mul_epi32(a, b);
    odd = _mm512_mul_epi32(_mm512_shuffle_epi32(a, _MM_PERM_DDBB), _mm512_shuffle_epi32(b, _MM_PERM_DDBB));
}

// The pairs of sixteen frames whose indices lie within base .. base + 31,
// as window_pairs_avx2 with windows of thirty-two values: reads
// data[base .. base + 32], with NEAR_END only up to data[last].
template <bool NEAR_END>
ORNA_AVX512 inline __m512i window_pairs_avx512(const int16_t* data, int32_t base, int32_t last, __m512i index) {
    const int* even_at = reinterpret_cast<const int*>(data + base);
    const int* odd_at = reinterpret_cast<const int*>(data + base + 1);
    const __m512i one = _mm512_set1_epi32(1);
    __m512i even_pairs, odd_pairs;
    if (NEAR_END) {
        // Pair j of the even window ends at base + 2j + 1, of the odd one at base + 2j + 2.
        const __m512i twice_j = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const __m512i room = _mm512_set1_epi32(last - base);
        even_pairs = _mm512_maskz_loadu_epi32(_mm512_cmpgt_epi32_mask(room, twice_j), even_at);
        odd_pairs = _mm512_maskz_loadu_epi32(_mm512_cmpgt_epi32_mask(_mm512_sub_epi32(room, one), twice_j), odd_at);
    } else {
        even_pairs = _mm512_loadu_si512(even_at);
        odd_pairs = _mm512_loadu_si512(odd_at);
    }
    const __m512i offset = _mm512_sub_epi32(index, _mm512_set1_epi32(base));
    const __m512i pair_number = _mm512_srli_epi32(offset, 1);
    const __m512i from_even = _mm512_permutexvar_epi32(pair_number, even_pairs);
    return _mm512_mask_permutexvar_epi32(from_even, _mm512_test_epi32_mask(offset, one), pair_number, odd_pairs);
}

// The state of the sixteen-frame loop. The lanes hold a group's frames in
// the order 0 1 8 9 2 3 10 11 4 5 12 13 6 7 14 15: interleaving left and
// right then yields frames 0..7 and 8..15 in the mix's layout.
struct WideGroupState {
    __m512i index;     // the play position's integer part per lane (signed 32.32: the high half)
    __m512i fraction;  // its fraction (the low half, scale 2^32)
    __m512i left;      // volumes per lane (settled: volume / 64 or / 128)
    __m512i right;
};

// One group of sixteen frames, or with TAIL only the frames whose lanes are
// set in valid (nothing else is written). lowest is the lowest index any
// valid frame reads; tail is the number of valid frames.
template <VolumeKind VOLUMES, bool TAIL>
ORNA_AVX512 inline void mix_group_avx512(const SegmentRun& run, const WideGroupState& g, PairSource source,
                                         int32_t lowest, int32_t* out, __mmask16 valid, uint32_t tail) {
    const int* data = reinterpret_cast<const int*>(run.data);
    const int32_t last = static_cast<int32_t>(run.length + 2);
    __m512i pair;
    if (source == WINDOW)
        pair = window_pairs_avx512<false>(run.data, lowest, last, g.index);
    else if (source == WINDOW_NEAR_END)
        pair = window_pairs_avx512<true>(run.data, lowest, last, g.index);
    else if (TAIL)
        pair = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), valid, g.index, data, 2);
    else
        pair = _mm512_i32gather_epi32(g.index, data, 2);
    // 16-bit pair products: 64 x s0 + 0 x s1, and -s0 + s1.
    const __m512i s0_64 = _mm512_madd_epi16(pair, _mm512_set1_epi32(INTERPOLATED_UNIT));
    const __m512i difference = _mm512_madd_epi16(pair, _mm512_set1_epi32(0x0001FFFF));
    __m512i even, odd;
    products_avx512(difference, _mm512_srli_epi32(g.fraction, HALF_FRACTION_SHIFT), even, odd);
    // The high half of odd << (32 - 25) is the low half of odd >> 25.
    const __m512i slope =
        _mm512_mask_blend_epi32(0xAAAA, _mm512_srli_epi64(even, SLOPE_SHIFT), _mm512_slli_epi64(odd, 32 - SLOPE_SHIFT));
    const __m512i i = _mm512_add_epi32(s0_64, slope);
    __m512i left_out, right_out;
    if (VOLUMES == SETTLED_128) {
        left_out = _mm512_mullo_epi32(i, g.left);
        right_out = _mm512_mullo_epi32(i, g.right);
    } else if (VOLUMES == SETTLED_64) {
        const __m512i x = _mm512_mullo_epi32(i, g.left), y = _mm512_mullo_epi32(i, g.right);
        left_out = _mm512_srai_epi32(_mm512_sub_epi32(x, _mm512_srai_epi32(x, 31)), HALVING_SHIFT);
        right_out = _mm512_srai_epi32(_mm512_sub_epi32(y, _mm512_srai_epi32(y, 31)), HALVING_SHIFT);
    } else {
        products_avx512(i, g.left, even, odd);
        left_out = contributions_avx512(even, odd);
        products_avx512(i, g.right, even, odd);
        right_out = contributions_avx512(even, odd);
    }
    // Interleave into frames L0 R0 L1 R1 ... and add.
    const __m512i first = _mm512_unpacklo_epi32(left_out, right_out);   // frames 0..7
    const __m512i second = _mm512_unpackhi_epi32(left_out, right_out);  // frames 8..15
    if (TAIL) {
        // Two values per valid frame, frames 0..7 in the first half.
        const uint32_t in_first = tail < 8 ? tail : 8, in_second = tail - in_first;
        const __mmask16 first_valid = static_cast<__mmask16>((1u << (2 * in_first)) - 1);
        const __mmask16 second_valid = static_cast<__mmask16>((1u << (2 * in_second)) - 1);
        _mm512_mask_storeu_epi32(out, first_valid, _mm512_add_epi32(_mm512_maskz_loadu_epi32(first_valid, out), first));
        _mm512_mask_storeu_epi32(out + 16, second_valid,
                                 _mm512_add_epi32(_mm512_maskz_loadu_epi32(second_valid, out + 16), second));
    } else {
        _mm512_storeu_si512(out, _mm512_add_epi32(_mm512_loadu_si512(out), first));
        _mm512_storeu_si512(out + 16, _mm512_add_epi32(_mm512_loadu_si512(out + 16), second));
    }
}

template <VolumeKind VOLUMES>
ORNA_AVX512 void mix_groups_avx512(SegmentRun& run) {
    static const int32_t lane_frames[16] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};
    const uint64_t advance = run.advance;
    WideGroupState g;
    {
        int32_t index[16], fraction[16];
        for (int lane = 0; lane < 16; ++lane) {
            const uint64_t at = run.position + static_cast<uint64_t>(lane_frames[lane]) * advance;
            index[lane] = static_cast<int32_t>(at >> 32);
            fraction[lane] = static_cast<int32_t>(static_cast<uint32_t>(at));
        }
        g.index = _mm512_loadu_si512(index);
        g.fraction = _mm512_loadu_si512(fraction);
    }
    const uint64_t group_advance = 16 * advance;
    const __m512i fraction_step = _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(group_advance)));
    const __m512i index_step = _mm512_set1_epi32(static_cast<int32_t>(group_advance >> 32));
    const __m512i lane_frame = _mm512_loadu_si512(lane_frames);
    if (VOLUMES != RAMPED) {
        const int32_t unit = VOLUMES == SETTLED_128 ? 128 : 64;
        g.left = _mm512_set1_epi32(run.current_left / unit);
        g.right = _mm512_set1_epi32(run.current_right / unit);
    } else {
        g.left = _mm512_add_epi32(_mm512_set1_epi32(run.current_left),
                                  _mm512_mullo_epi32(lane_frame, _mm512_set1_epi32(run.left_delta)));
        g.right = _mm512_add_epi32(_mm512_set1_epi32(run.current_right),
                                   _mm512_mullo_epi32(lane_frame, _mm512_set1_epi32(run.right_delta)));
    }
    const __m512i left_step = _mm512_set1_epi32(static_cast<int32_t>(16u * static_cast<uint32_t>(run.left_delta)));
    const __m512i right_step = _mm512_set1_epi32(static_cast<int32_t>(16u * static_cast<uint32_t>(run.right_delta)));
    const PairSources<16> sources(run);
    int32_t* out = run.out;
    uint64_t group_position = run.position;  // frame 0 of the group
    const uint32_t groups = run.count / 16, tail = run.count % 16;
    for (uint32_t k = 0; k < groups; ++k) {
        const int64_t lowest = sources.lowest(group_position, advance, 16);
        mix_group_avx512<VOLUMES, false>(run, g, sources.source(lowest), static_cast<int32_t>(lowest), out, 0, 16);
        out += 32;
        group_position += group_advance;
        // The 64-bit sum of the halves: the fraction's carry goes into the index.
        g.fraction = _mm512_add_epi32(g.fraction, fraction_step);
        const __mmask16 carry = _mm512_cmplt_epu32_mask(g.fraction, fraction_step);
        const __m512i stepped = _mm512_add_epi32(g.index, index_step);
        g.index = _mm512_mask_add_epi32(stepped, carry, stepped, _mm512_set1_epi32(1));
        if (VOLUMES == RAMPED) {
            g.left = _mm512_add_epi32(g.left, left_step);
            g.right = _mm512_add_epi32(g.right, right_step);
        }
    }
    if (tail != 0) {
        const int64_t lowest = sources.lowest(group_position, advance, tail);
        const __mmask16 valid = _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(static_cast<int32_t>(tail)), lane_frame);
        mix_group_avx512<VOLUMES, true>(run, g, sources.source(lowest), static_cast<int32_t>(lowest), out, valid, tail);
    }
    finish_vector_run(run, out + 2 * tail);
}

void mix_segment_avx512(SegmentRun& run) {
    switch (volume_kind(run)) {
    case SETTLED_128: mix_groups_avx512<SETTLED_128>(run); break;
    case SETTLED_64: mix_groups_avx512<SETTLED_64>(run); break;
    default: mix_groups_avx512<RAMPED>(run); break;
    }
}

#endif  // ORNA_MIX_X86

using SegmentLoop = void (*)(SegmentRun&);

SegmentLoop loop_for(uint32_t path) {
#ifdef ORNA_MIX_X86
    if (path == MIX_PATH_AVX512) return mix_segment_avx512;
    if (path == MIX_PATH_AVX2) return mix_segment_avx2;
    if (path == MIX_PATH_SSE2) return mix_segment_sse2;
#endif
    (void)path;
    return mix_segment_plain<false>;
}

// The loop mix_segment runs, and its path. Set once by the static
// initialisation of this file (the best the processor has) and afterwards
// only by mix_select_path, which the tests call on their own thread while
// nothing renders; the rendering thread only reads them. Both always change together.
uint32_t selected_path = mix_best_path();
SegmentLoop selected_loop = loop_for(selected_path);

}  // namespace

uint32_t mix_best_path() {
#ifdef ORNA_MIX_X86
    __builtin_cpu_init();  // may run before the static constructors that set it up
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return MIX_PATH_AVX512;
    if (__builtin_cpu_supports("avx2")) return MIX_PATH_AVX2;
    if (__builtin_cpu_supports("sse2")) return MIX_PATH_SSE2;
#endif
    return MIX_PATH_SCALAR;
}

uint32_t mix_select_path(uint32_t path) {
    const uint32_t best = mix_best_path();
    selected_path = path > best ? best : path;
    selected_loop = loop_for(selected_path);
    return selected_path;
}

uint32_t mix_current_path() { return selected_path; }

void mix_segment_reference(SegmentRun& run) { mix_segment_plain<true>(run); }

void mix_segment(SegmentRun& run) { selected_loop(run); }
