// Runtime choice of instruction set for the pixel loops. A function marked
// ONDRIX_VECTOR_CLONES is compiled twice, for the baseline target and for AVX2, and the loader
// picks the one the processor runs. AVX2 does not imply fused multiply-add, and the sources of
// these loops are built without contraction, so both versions round every product and every
// sum as written: they return the same bits.
#ifndef ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_VECTOR_DISPATCH_H
#define ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_VECTOR_DISPATCH_H

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__gnu_linux__)
#define ONDRIX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
// Hand-written AVX2 versions of a few loops, chosen at run time.
#define ONDRIX_HAS_AVX2_KERNELS 1
#else
#define ONDRIX_VECTOR_CLONES
#define ONDRIX_HAS_AVX2_KERNELS 0
#endif

#endif
