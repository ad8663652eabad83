// The native half of com.velmora.vad.FixedDetector (the detector of
// com.velmora.vad.Vad with fixed settings): one instance-library detector per
// Java object, with a sample buffer of its own for the inputs that are not
// already 16-bit samples in the machine's order (little-endian bytes,
// floats). Both are allocated when the object is made; no call on a block
// allocates, copies the Java array or keeps a reference to it.
//
// The Java class checks every argument (ranges, offsets, a closed object)
// before it calls in here, so these functions only translate. The natives
// are registered by JNI_OnLoad, the library's only export; no exceptions, no
// RTTI, no C++ library beyond its headers.
#include <jni.h>
#include <stdint.h>
#include <stdlib.h>

#include "jni_registration.h"
#include "pcm_chunks.h"
#include "velmora/vad.h"

namespace {

struct JniVad {
  VelmoraVad *vad;
  int16_t chunk[vjni::kChunkSamples];
};

JniVad *from_handle(jlong handle) {
  return reinterpret_cast<JniVad *>(static_cast<intptr_t>(handle));
}

// The latest decision without processing anything.
int latest_decision(JniVad *v) { return velmora_vad_process(v->vad, nullptr, 0); }

// n samples of stride elements each at in, converted by convert(from,
// chunk, m) and processed.
template <typename Element, typename Convert>
int process_converted(JniVad *v, const Element *in, size_t stride, size_t n, Convert convert) {
  return vjni::in_chunks(
      n, latest_decision(v),
      [&](size_t done, size_t m) {
        convert(in + done * stride, v->chunk, m);
        return true;
      },
      [&](size_t m) { return velmora_vad_process(v->vad, v->chunk, m); });
}

// 16-bit little-endian samples from bytes, at any alignment.
int process_le_bytes(JniVad *v, const uint8_t *bytes, size_t n) {
  return process_converted(v, bytes, 2, n, vjni::pcm16_from_le_bytes);
}

jlong JNICALL native_new(JNIEnv *, jclass, jint rate) {
  JniVad *v = static_cast<JniVad *>(malloc(sizeof(JniVad)));
  if (v == nullptr) return 0;
  v->vad = velmora_vad_new(rate);
  if (v->vad == nullptr) {
    free(v);
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<intptr_t>(v));
}

void JNICALL native_free(JNIEnv *, jclass, jlong handle) {
  JniVad *v = from_handle(handle);
  velmora_vad_free(v->vad);
  free(v);
}

jint JNICALL process_shorts(JNIEnv *env, jclass, jlong handle, jshortArray pcm, jint offset,
                            jint length) {
  JniVad *v = from_handle(handle);
  if (length == 0) return latest_decision(v);
  void *data = env->GetPrimitiveArrayCritical(pcm, nullptr);
  if (data == nullptr) return -1;  // OutOfMemoryError pending
  const int decision = velmora_vad_process(v->vad, static_cast<const int16_t *>(data) + offset,
                                           static_cast<size_t>(length));
  env->ReleasePrimitiveArrayCritical(pcm, data, JNI_ABORT);
  return decision;
}

jint JNICALL process_bytes(JNIEnv *env, jclass, jlong handle, jbyteArray pcm, jint offset,
                           jint length) {
  JniVad *v = from_handle(handle);
  if (length == 0) return latest_decision(v);
  void *data = env->GetPrimitiveArrayCritical(pcm, nullptr);
  if (data == nullptr) return -1;
  const int decision = process_le_bytes(v, static_cast<const uint8_t *>(data) + offset,
                                        static_cast<size_t>(length) / 2);
  env->ReleasePrimitiveArrayCritical(pcm, data, JNI_ABORT);
  return decision;
}

jint JNICALL process_floats(JNIEnv *env, jclass, jlong handle, jfloatArray pcm, jint offset,
                            jint length) {
  JniVad *v = from_handle(handle);
  if (length == 0) return latest_decision(v);
  void *data = env->GetPrimitiveArrayCritical(pcm, nullptr);
  if (data == nullptr) return -1;
  const int decision = process_converted(v, static_cast<const float *>(data) + offset, 1,
                                         static_cast<size_t>(length), vjni::pcm16_from_floats);
  env->ReleasePrimitiveArrayCritical(pcm, data, JNI_ABORT);
  return decision;
}

// A direct buffer's bytes from offset (its position) on. A buffer without
// an address this VM gives out is the library's null samples, which it
// refuses (-1) when there are any.
jint JNICALL process_direct(JNIEnv *env, jclass, jlong handle, jobject buffer, jint offset,
                            jint length) {
  JniVad *v = from_handle(handle);
  const uint8_t *bytes = static_cast<const uint8_t *>(env->GetDirectBufferAddress(buffer));
  const size_t n = static_cast<size_t>(length) / 2;
  if (bytes == nullptr) return velmora_vad_process(v->vad, nullptr, n);
  return process_le_bytes(v, bytes + offset, n);
}

jint JNICALL decision(JNIEnv *, jclass, jlong handle) {
  return latest_decision(from_handle(handle));
}

void JNICALL reset(JNIEnv *, jclass, jlong handle) { velmora_vad_reset(from_handle(handle)->vad); }

jint JNICALL set_attenuation(JNIEnv *, jclass, jlong handle, jint db) {
  return velmora_vad_set_attenuation(from_handle(handle)->vad, db);
}

jint JNICALL set_threshold(JNIEnv *, jclass, jlong handle, jdouble db) {
  return velmora_vad_set_threshold(from_handle(handle)->vad, db);
}

jint JNICALL set_hangover(JNIEnv *, jclass, jlong handle, jint frames) {
  return velmora_vad_set_hangover(from_handle(handle)->vad, frames);
}

jint JNICALL attenuation(JNIEnv *, jclass, jlong handle) {
  return velmora_vad_attenuation(from_handle(handle)->vad);
}

jdouble JNICALL threshold(JNIEnv *, jclass, jlong handle) {
  return velmora_vad_threshold(from_handle(handle)->vad);
}

jint JNICALL hangover(JNIEnv *, jclass, jlong handle) {
  return velmora_vad_hangover(from_handle(handle)->vad);
}

jint JNICALL rate(JNIEnv *, jclass, jlong handle) {
  return velmora_vad_rate(from_handle(handle)->vad);
}

jint JNICALL frame_samples(JNIEnv *, jclass, jlong handle) {
  return velmora_vad_frame_samples(from_handle(handle)->vad);
}

jstring JNICALL version(JNIEnv *env, jclass) { return env->NewStringUTF(velmora_vad_version()); }

jint JNICALL supported_rate(JNIEnv *, jclass, jint index) {
  return index < 0 ? 0 : velmora_vad_supported_rate(static_cast<size_t>(index));
}

jint JNICALL rate_frame_samples(JNIEnv *, jclass, jint rate_hz) {
  return velmora_vad_rate_frame_samples(rate_hz);
}

jdouble JNICALL rate_threshold(JNIEnv *, jclass, jint rate_hz) {
  return velmora_vad_rate_threshold(rate_hz);
}

void JNICALL to_pcm16(JNIEnv *env, jclass, jfloatArray in, jint in_offset, jshortArray out,
                      jint out_offset, jint length) {
  if (length == 0) return;
  void *from = env->GetPrimitiveArrayCritical(in, nullptr);
  if (from == nullptr) return;
  void *to = env->GetPrimitiveArrayCritical(out, nullptr);
  if (to != nullptr) {
    const float *x = static_cast<const float *>(from) + in_offset;
    int16_t *y = static_cast<int16_t *>(to) + out_offset;
    vjni::pcm16_from_floats(x, y, static_cast<size_t>(length));
    env->ReleasePrimitiveArrayCritical(out, to, 0);
  }
  env->ReleasePrimitiveArrayCritical(in, from, JNI_ABORT);
}

const JNINativeMethod kMethods[] = {
    VELMORA_NATIVE("nativeNew", "(I)J", native_new),
    VELMORA_NATIVE("nativeFree", "(J)V", native_free),
    VELMORA_NATIVE("nativeProcessShorts", "(J[SII)I", process_shorts),
    VELMORA_NATIVE("nativeProcessBytes", "(J[BII)I", process_bytes),
    VELMORA_NATIVE("nativeProcessFloats", "(J[FII)I", process_floats),
    VELMORA_NATIVE("nativeProcessDirect", "(JLjava/nio/ByteBuffer;II)I", process_direct),
    VELMORA_NATIVE("nativeDecision", "(J)I", decision),
    VELMORA_NATIVE("nativeReset", "(J)V", reset),
    VELMORA_NATIVE("nativeSetAttenuation", "(JI)I", set_attenuation),
    VELMORA_NATIVE("nativeSetThreshold", "(JD)I", set_threshold),
    VELMORA_NATIVE("nativeSetHangover", "(JI)I", set_hangover),
    VELMORA_NATIVE("nativeAttenuation", "(J)I", attenuation),
    VELMORA_NATIVE("nativeThreshold", "(J)D", threshold),
    VELMORA_NATIVE("nativeHangover", "(J)I", hangover),
    VELMORA_NATIVE("nativeRate", "(J)I", rate),
    VELMORA_NATIVE("nativeFrameSamples", "(J)I", frame_samples),
    VELMORA_NATIVE("nativeVersion", "()Ljava/lang/String;", version),
    VELMORA_NATIVE("nativeSupportedRate", "(I)I", supported_rate),
    VELMORA_NATIVE("nativeRateFrameSamples", "(I)I", rate_frame_samples),
    VELMORA_NATIVE("nativeRateThreshold", "(I)D", rate_threshold),
    VELMORA_NATIVE("nativeToPcm16", "([FI[SII)V", to_pcm16),
};

}  // namespace

namespace vjni {

bool register_vad(JNIEnv *env) {
  return register_natives(env, "com/velmora/vad/FixedDetector", kMethods);
}

}  // namespace vjni
