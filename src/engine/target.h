// Target choices of the signal path, made once for every file of the engine.
//
//   VELMORA_WORD64            64-bit registers: the fused loop keeps its state
//                             at the filter value's scale, unwrapped within
//                             the bounds (word64/fused_forms.h), and has one
//                             out-of-line instance per table row and form;
//                             otherwise the stored words (word32/).
//   VELMORA_ARMV5E            the ARMv5TE DSP multiplies (SMULWB, SMLAWB,
//                             SMULBB, SMLALBB): arm/fixed_point_armv5e.h.
//   VELMORA_FUSE_CONDITIONING mono blocks are conditioned inside the fused
//                             loop (32-bit targets, where a separate
//                             conditioning pass does not vectorise).
//   VELMORA_SSE2_ENERGY       the frame energy's squares summed with SSE2
//                             (x86-64: x86/sum_of_squares_sse2.h).
//   VELMORA_SSE2_OUTPUT_GAIN  section 2's output gain of the fused loop's
//                             bounded form as an SSE2 pass (x86-64:
//                             x86/output_gain_sse2.h).
//   VELMORA_SSE2_CUES         the cues' sub-block energies and summed samples
//                             with SSE2 (x86-64: decisions/x86/
//                             sub_block_sse2.h).
//   VELMORA_VECTOR_GAIN_COPY  the handle's 1.8 copy in 16-bit vector lanes,
//                             two vectors per iteration.
#ifndef VELMORA_VAD_ENGINE_TARGET_H
#define VELMORA_VAD_ENGINE_TARGET_H

#include <stdint.h>

#if UINTPTR_MAX > 0xFFFFFFFFu
#define VELMORA_WORD64 1
#else
#define VELMORA_WORD64 0
#endif

#if defined(__ARM_ARCH_5TE__) || defined(__ARM_FEATURE_DSP)
#define VELMORA_ARMV5E 1
#else
#define VELMORA_ARMV5E 0
#endif

#if VELMORA_WORD64
#define VELMORA_FUSE_CONDITIONING 0
#else
#define VELMORA_FUSE_CONDITIONING 1
#endif

#if defined(__x86_64__) && defined(__SSE2__)
#define VELMORA_SSE2_ENERGY 1
#define VELMORA_SSE2_OUTPUT_GAIN 1
#define VELMORA_SSE2_CUES 1
#else
#define VELMORA_SSE2_ENERGY 0
#define VELMORA_SSE2_OUTPUT_GAIN 0
#define VELMORA_SSE2_CUES 0
#endif

#if defined(__arm__)
#define VELMORA_VECTOR_GAIN_COPY 0
#else
#define VELMORA_VECTOR_GAIN_COPY 1
#endif

#endif  // VELMORA_VAD_ENGINE_TARGET_H
