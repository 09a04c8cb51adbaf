// The x86 vector intrinsics, for the mixer's and the conversion's loops.
// Internal to player/.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 header hands an undefined vector to the unmasked forms and
// then warns about it where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
