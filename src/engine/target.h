// Target choices of the signal path, made once for every file of the engine.
//
//   VELMORA_WORD64            64-bit registers (64-bit pointers, or
//                             WebAssembly, whose i64 arithmetic is native):
//                             the fused loop keeps its state at the filter
//                             value's scale, unwrapped within the bounds
//                             (filter/word64/fused_forms.h), out of line;
//                             otherwise the stored words (filter/word32/),
//                             inlined.
//   VELMORA_WASM_SCALAR       WebAssembly without SIMD (the choices below
//                             that depend on it).
//   VELMORA_FUSED_COMPACT     one fused loop instance per form, with the
//                             coefficients in registers and one pair per
//                             iteration (WebAssembly, where the module's size
//                             counts); otherwise, with VELMORA_WORD64, one
//                             instance per table row and form, its
//                             coefficients immediate operands, two pairs per
//                             iteration.
//   VELMORA_ARMV5E            the ARMv5TE DSP multiplies (SMULWB, SMLAWB,
//                             SMULBB, SMLALBB): arm/fixed_point_armv5e.h.
//   VELMORA_FUSE_CONDITIONING mono blocks are conditioned inside the fused
//                             loop (32-bit targets and WebAssembly without
//                             SIMD, where a separate conditioning pass does
//                             not vectorise).
//   VELMORA_FUSE_INPUT_GAIN   the instance's handle input gain (input_gain.h)
//                             applied by the fused loop as it conditions a
//                             mono block, instead of a copy before it
//                             (WebAssembly without SIMD, where the copy is a
//                             scalar pass of its own).
//   VELMORA_SSE2_ENERGY       the frame energy's squares summed with SSE2
//                             (x86-64: x86/sum_of_squares_sse2.h).
//   VELMORA_SSE2_OUTPUT_GAIN  section 2's output gain of the fused loop's
//                             bounded form as an SSE2 pass (x86-64:
//                             x86/output_gain_sse2.h).
//   VELMORA_SIMD128_ENERGY    the frame energy's squares summed with
//                             WebAssembly SIMD (wasm/sum_of_squares_simd128.h).
//   VELMORA_SIMD128_OUTPUT_GAIN
//                             section 2's output gain of the fused loop's
//                             bounded form as a WebAssembly SIMD pass
//                             (wasm/output_gain_simd128.h).
//   VELMORA_SIMD128_CONDITIONING
//                             the fused cascade's conditioning as a
//                             WebAssembly SIMD pass (wasm/condition_simd128.h).
//   VELMORA_DEFERRED_OUTPUT_GAIN
//                             either of the output gain passes: the bounded
//                             form leaves the gain to it.
//   VELMORA_SSE2_CONDITIONING the low attenuations' saturating conditioning
//                             with SSE2 (x86-64: x86/condition_sse2.h).
//   VELMORA_VECTOR_GAIN_COPY  the handle's 1.8 copy in 16-bit vector lanes,
//                             two vectors per iteration (not on ARM, nor on
//                             WebAssembly without SIMD: there the plain
//                             product is fewer instructions).
//   VELMORA_ATTENUATION_GAIN_TABLE
//                             the attenuation's Q15 gain read from a table
//                             that the build generated with the formula
//                             below it (attenuation_gain_table.h, the
//                             WebAssembly build, where pow and its tables
//                             would be a third of the module); set by the
//                             build, else the gain is computed.
#ifndef VELMORA_VAD_ENGINE_TARGET_H
#define VELMORA_VAD_ENGINE_TARGET_H

#include <stdint.h>

#if UINTPTR_MAX > 0xFFFFFFFFu || defined(__wasm__)
#define VELMORA_WORD64 1
#else
#define VELMORA_WORD64 0
#endif

#if defined(__wasm__) && !defined(__wasm_simd128__)
#define VELMORA_WASM_SCALAR 1
#else
#define VELMORA_WASM_SCALAR 0
#endif

#if defined(__wasm__)
#define VELMORA_FUSED_COMPACT 1
#else
#define VELMORA_FUSED_COMPACT 0
#endif

#if defined(__ARM_ARCH_5TE__) || defined(__ARM_FEATURE_DSP)
#define VELMORA_ARMV5E 1
#else
#define VELMORA_ARMV5E 0
#endif

#if !VELMORA_WORD64 || VELMORA_WASM_SCALAR
#define VELMORA_FUSE_CONDITIONING 1
#else
#define VELMORA_FUSE_CONDITIONING 0
#endif

#if VELMORA_FUSE_CONDITIONING && VELMORA_WASM_SCALAR
#define VELMORA_FUSE_INPUT_GAIN 1
#else
#define VELMORA_FUSE_INPUT_GAIN 0
#endif

#if defined(__x86_64__) && defined(__SSE2__)
#define VELMORA_SSE2_ENERGY 1
#define VELMORA_SSE2_OUTPUT_GAIN 1
#define VELMORA_SSE2_CONDITIONING 1
#else
#define VELMORA_SSE2_ENERGY 0
#define VELMORA_SSE2_OUTPUT_GAIN 0
#define VELMORA_SSE2_CONDITIONING 0
#endif

#if defined(__wasm_simd128__)
#define VELMORA_SIMD128_ENERGY 1
#define VELMORA_SIMD128_OUTPUT_GAIN 1
#define VELMORA_SIMD128_CONDITIONING 1
#else
#define VELMORA_SIMD128_ENERGY 0
#define VELMORA_SIMD128_OUTPUT_GAIN 0
#define VELMORA_SIMD128_CONDITIONING 0
#endif

#if VELMORA_SSE2_OUTPUT_GAIN || VELMORA_SIMD128_OUTPUT_GAIN
#define VELMORA_DEFERRED_OUTPUT_GAIN 1
#else
#define VELMORA_DEFERRED_OUTPUT_GAIN 0
#endif

#if defined(__arm__) || VELMORA_WASM_SCALAR
#define VELMORA_VECTOR_GAIN_COPY 0
#else
#define VELMORA_VECTOR_GAIN_COPY 1
#endif

#ifndef VELMORA_ATTENUATION_GAIN_TABLE
#define VELMORA_ATTENUATION_GAIN_TABLE 0
#endif

#endif  // VELMORA_VAD_ENGINE_TARGET_H
