// The native half of com.velmora.vad.Decider: one decider of
// velmora/decisions.h per Java object (automatic settings, fixed blocks,
// segments), with buffers of its own for the samples, allocated when the
// object is made.
//
// A decider reports segments from inside its calls, and the listener runs
// then, so the samples are copied a chunk at a time into the object's
// buffers (JNI region calls, no allocation) instead of being read in a
// critical section, where no Java code may run. An exception thrown by the
// listener stops the call after the chunk in progress and no further events
// are delivered to Java until it returns.
#include <jni.h>
#include <stdint.h>
#include <stdlib.h>

#include "jni_registration.h"
#include "pcm_chunks.h"
#include "velmora/decisions.h"

namespace {

// Native state behind one Java object. Its address is both the handle Java holds and the context
// of the segment callback, so it must not move while the decider exists. It comes from malloc, so
// no initialiser runs: create assigns env, listener and decider itself, and the sample buffers
// hold nothing meaningful until a fill writes them. The buffers belong to the object, so two calls
// on one handle must not overlap.
struct JniDecider {
  VelmoraVadDecider *decider;
  // During a processing call: the caller's environment and the listener
  // (may be null) that the segment events go to.
  JNIEnv *env;
  jobject listener;
  int16_t chunk[vjni::kChunkSamples];
  // Staging area for input that needs converting before it reaches chunk. A processing call uses
  // one input format, so bytes and floats can share storage; shorts are copied straight into chunk
  // and bypass it.
  union {
    jbyte bytes[2 * vjni::kChunkSamples];
    jfloat floats[vjni::kChunkSamples];
  } raw;
};

// SpeechListener's methods, looked up once at load.
jclass listener_class;
jmethodID on_speech_start;
jmethodID on_speech_end;

// Inverse of the cast at the end of create. The result is dereferenced unchecked by the callers,
// so the handle must be nonzero and not yet destroyed.
JniDecider *from_handle(jlong handle) {
  return reinterpret_cast<JniDecider *>(static_cast<intptr_t>(handle));
}

// Receives both edges of a segment: a negative end marks a start, and any other value, 0 included,
// is an end position. Events that arrive outside a ListenerScope, or while measuring, find no
// listener and are dropped. The exception check is needed because JNI forbids calling a Java
// method while an exception is pending, and one library call may report several events.
void segment_event(void *ctx, int64_t start, int64_t end) {
  JniDecider *d = static_cast<JniDecider *>(ctx);
  if (d->env == nullptr || d->listener == nullptr || d->env->ExceptionCheck()) return;
  if (end < 0) {
    d->env->CallVoidMethod(d->listener, on_speech_start, static_cast<jlong>(start));
  } else {
    d->env->CallVoidMethod(d->listener, on_speech_end, static_cast<jlong>(end));
  }
}

// Runs a call with the listener in place.
class ListenerScope {
 public:
  // Both pointers are borrowed: a JNIEnv belongs to its thread, and the listener is a local
  // reference that dies when the native method returns. The destructor clears them on every return
  // path so that a later call cannot use stale ones.
  ListenerScope(JNIEnv *env, JniDecider *d, jobject listener) : d_(d) {
    d->env = env;
    d->listener = listener;
  }
  ~ListenerScope() {
    d_->env = nullptr;
    d_->listener = nullptr;
  }
  // A copy would clear env and listener when it was destroyed, while the original scope was still
  // in use.
  ListenerScope(const ListenerScope &) = delete;
  ListenerScope &operator=(const ListenerScope &) = delete;

 private:
  JniDecider *d_;
};

// n samples put into the chunk by fill(done, m), then decided (or, for
// measure, measured); returns the latest decision or a negative
// VELMORA_VAD_DECIDER_E code.
template <typename Fill>
jint run(JNIEnv *env, JniDecider *d, jobject listener, jint length, bool measure, Fill fill) {
  // Must precede the library calls below, since segment_event delivers only while env and listener
  // are set.
  ListenerScope scope(env, d, listener);
  // Passing zero samples asks for the latest decision without supplying input; it is the starting
  // result handed to in_chunks. Measuring yields no decision, so it starts from 0.
  const int latest = measure ? 0 : velmora_vad_decider_process(d->decider, nullptr, 0);
  // The length must not be negative, because the cast to size_t would turn -1 into a huge count.
  // The exception check runs before each fill, so an exception left by the listener in one chunk
  // prevents the next array copy, which JNI does not allow while one is pending.
  return vjni::in_chunks(
      static_cast<size_t>(length), latest,
      [&](size_t done, size_t m) { return !env->ExceptionCheck() && fill(done, m); },
      [&](size_t m) {
        return measure ? velmora_vad_decider_measure(d->decider, d->chunk, m)
                       : velmora_vad_decider_process(d->decider, d->chunk, m);
      });
}

// Shared by processing and measuring. Java shorts already have the native sample layout, so no
// conversion step is needed: with offset 100 and 320 samples done, the next copy starts at element
// 420.
jint process_shorts_into(JNIEnv *env, JniDecider *d, jobject listener, jshortArray pcm, jint offset,
                         jint length, bool measure) {
  return run(env, d, listener, length, measure, [&](size_t done, size_t m) {
    env->GetShortArrayRegion(pcm, offset + static_cast<jint>(done), static_cast<jint>(m), d->chunk);
    return true;
  });
}

jlong JNICALL create(JNIEnv *, jclass, jint rate) {
  JniDecider *d = static_cast<JniDecider *>(malloc(sizeof(JniDecider)));
  if (d == nullptr) return 0;
  d->env = nullptr;
  d->listener = nullptr;
  d->decider = velmora_vad_decider_new(rate);
  // The || keeps the callback from being set on a null decider. Either failure takes the same
  // cleanup path and gives Java the handle 0.
  if (d->decider == nullptr ||
      velmora_vad_decider_set_segment_callback(d->decider, segment_event, d) != 0) {
    velmora_vad_decider_free(d->decider);
    free(d);
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<intptr_t>(d));
}

void JNICALL destroy(JNIEnv *, jclass, jlong handle) {
  JniDecider *d = from_handle(handle);
  // The decider goes first because it holds d as its callback context. This must not run from
  // inside a listener call: the ListenerScope still on the stack writes to d when it ends.
  velmora_vad_decider_free(d->decider);
  free(d);
}

jint JNICALL process_shorts(JNIEnv *env, jclass, jlong handle, jobject listener, jshortArray pcm,
                            jint offset, jint length) {
  return process_shorts_into(env, from_handle(handle), listener, pcm, offset, length, false);
}

jint JNICALL measure_shorts(JNIEnv *env, jclass, jlong handle, jshortArray pcm, jint offset,
                            jint length) {
  return process_shorts_into(env, from_handle(handle), nullptr, pcm, offset, length, true);
}

jint JNICALL process_bytes(JNIEnv *env, jclass, jlong handle, jobject listener, jbyteArray pcm,
                           jint offset, jint length) {
  JniDecider *d = from_handle(handle);
  // offset and length count bytes, while done and m count samples, hence the factors of 2. A
  // length of 641 gives 320 samples and the odd last byte is ignored; with offset 10 and 100
  // samples done, the copy starts at byte 210.
  return run(env, d, listener, length / 2, false, [&](size_t done, size_t m) {
    env->GetByteArrayRegion(pcm, offset + 2 * static_cast<jint>(done), 2 * static_cast<jint>(m),
                            d->raw.bytes);
    vjni::pcm16_from_le_bytes(reinterpret_cast<const uint8_t *>(d->raw.bytes), d->chunk, m);
    return true;
  });
}

jint JNICALL process_floats(JNIEnv *env, jclass, jlong handle, jobject listener, jfloatArray pcm,
                            jint offset, jint length) {
  JniDecider *d = from_handle(handle);
  // One float is one sample, so offset and length need no scaling. The conversion leaves 16-bit
  // samples in chunk, the only form the decider is given.
  return run(env, d, listener, length, false, [&](size_t done, size_t m) {
    env->GetFloatArrayRegion(pcm, offset + static_cast<jint>(done), static_cast<jint>(m),
                             d->raw.floats);
    vjni::pcm16_from_floats(d->raw.floats, d->chunk, m);
    return true;
  });
}

// A direct buffer's bytes from offset (its position) on. A buffer without
// an address this VM gives out is the library's null samples, which it
// refuses (EINVAL) when there are any.
jint JNICALL process_direct(JNIEnv *env, jclass, jlong handle, jobject listener, jobject buffer,
                            jint offset, jint length) {
  JniDecider *d = from_handle(handle);
  const uint8_t *bytes = static_cast<const uint8_t *>(env->GetDirectBufferAddress(buffer));
  if (bytes == nullptr) {
    // A length of 0 or 1 byte comes to zero samples here, which is the same query decision makes.
    return velmora_vad_decider_process(d->decider, nullptr, static_cast<size_t>(length) / 2);
  }
  return run(env, d, listener, length / 2, false, [&](size_t done, size_t m) {
    // GetDirectBufferAddress returns the start of the buffer whatever its position, so offset is
    // added here. The bytes are read in place, without a JNI copy; the caller's reference to the
    // buffer keeps the memory alive during the call.
    vjni::pcm16_from_le_bytes(bytes + offset + 2 * done, d->chunk, m);
    return true;
  });
}

jlong JNICALL finish(JNIEnv *env, jclass, jlong handle, jobject listener) {
  JniDecider *d = from_handle(handle);
  // Finishing can report segment events too, so the listener has to be in place, as it is in run.
  ListenerScope scope(env, d, listener);
  return velmora_vad_decider_finish(d->decider);
}

jint JNICALL decision(JNIEnv *, jclass, jlong handle) {
  // Supplies no samples, so the query does not advance the stream, and it needs no listener.
  return velmora_vad_decider_process(from_handle(handle)->decider, nullptr, 0);
}

jint JNICALL reset(JNIEnv *, jclass, jlong handle) {
  return velmora_vad_decider_reset(from_handle(handle)->decider);
}

jint JNICALL set_auto(JNIEnv *, jclass, jlong handle, jboolean on) {
  // The library takes an int flag, so the jboolean is reduced to exactly 1 or 0. Like the other
  // setters, this hands the library's return code to Java unchanged.
  return velmora_vad_decider_set_auto(from_handle(handle)->decider, on ? 1 : 0);
}

jint JNICALL set_block_samples(JNIEnv *, jclass, jlong handle, jint samples) {
  return velmora_vad_decider_set_block_samples(from_handle(handle)->decider, samples);
}

jint JNICALL set_segment_rules(JNIEnv *, jclass, jlong handle, jdouble min_speech_ms,
                               jdouble min_silence_ms, jdouble pad_ms) {
  return velmora_vad_decider_set_segment_rules(from_handle(handle)->decider, min_speech_ms,
                                               min_silence_ms, pad_ms);
}

jint JNICALL set_max_speech(JNIEnv *, jclass, jlong handle, jdouble max_speech_ms) {
  return velmora_vad_decider_set_max_speech(from_handle(handle)->decider, max_speech_ms);
}

jint JNICALL set_mode(JNIEnv *, jclass, jlong handle, jint mode) {
  return velmora_vad_decider_set_mode(from_handle(handle)->decider, mode);
}

jint JNICALL set_warmup_removal(JNIEnv *, jclass, jlong handle, jboolean on) {
  return velmora_vad_decider_set_warmup_removal(from_handle(handle)->decider, on ? 1 : 0);
}

jint JNICALL set_attenuation(JNIEnv *, jclass, jlong handle, jint db) {
  return velmora_vad_decider_set_attenuation(from_handle(handle)->decider, db);
}

jint JNICALL set_threshold(JNIEnv *, jclass, jlong handle, jdouble db) {
  return velmora_vad_decider_set_threshold(from_handle(handle)->decider, db);
}

jint JNICALL set_hangover(JNIEnv *, jclass, jlong handle, jint frames) {
  return velmora_vad_decider_set_hangover(from_handle(handle)->decider, frames);
}

// The getters below read the decider's own detector through a const pointer. Changes go through
// the decider's setters instead, never directly to the detector.
const VelmoraVad *detector(jlong handle) {
  return velmora_vad_decider_detector(from_handle(handle)->decider);
}

jint JNICALL attenuation(JNIEnv *, jclass, jlong handle) {
  return velmora_vad_attenuation(detector(handle));
}

jdouble JNICALL threshold(JNIEnv *, jclass, jlong handle) {
  // Gives the value as set, before the truncation used for deciding: -9.5 is returned as -9.5
  // although frames are compared with -9.
  return velmora_vad_threshold(detector(handle));
}

jint JNICALL hangover(JNIEnv *, jclass, jlong handle) {
  return velmora_vad_hangover(detector(handle));
}

jint JNICALL rate(JNIEnv *, jclass, jlong handle) { return velmora_vad_rate(detector(handle)); }

jint JNICALL frame_samples(JNIEnv *, jclass, jlong handle) {
  // The detector's frame size, fixed by the rate (512 at 16000 Hz), as distinct from the decider's
  // block size returned by block_samples.
  return velmora_vad_frame_samples(detector(handle));
}

jint JNICALL block_samples(JNIEnv *, jclass, jlong handle) {
  return velmora_vad_decider_block_samples(from_handle(handle)->decider);
}

jlong JNICALL position(JNIEnv *, jclass, jlong handle) {
  return velmora_vad_decider_position(from_handle(handle)->decider);
}

// Adjacent string literals join, so "(J" LISTENER "[SII)I" becomes one JNI signature: a long
// handle, the listener, a short array and two ints, returning int.
#define LISTENER "Lcom/velmora/vad/SpeechListener;"
// Names and signatures must match the native declarations in the Java class exactly, or
// registration fails. The functions take a jclass, so the Java methods are static and pass the
// handle explicitly.
const JNINativeMethod kMethods[] = {
    VELMORA_NATIVE("create", "(I)J", create),
    VELMORA_NATIVE("destroy", "(J)V", destroy),
    VELMORA_NATIVE("processShorts", "(J" LISTENER "[SII)I", process_shorts),
    VELMORA_NATIVE("measureShorts", "(J[SII)I", measure_shorts),
    VELMORA_NATIVE("processBytes", "(J" LISTENER "[BII)I", process_bytes),
    VELMORA_NATIVE("processFloats", "(J" LISTENER "[FII)I", process_floats),
    VELMORA_NATIVE("processDirect", "(J" LISTENER "Ljava/nio/ByteBuffer;II)I", process_direct),
    VELMORA_NATIVE("finish", "(J" LISTENER ")J", finish),
    VELMORA_NATIVE("decision", "(J)I", decision),
    VELMORA_NATIVE("reset", "(J)I", reset),
    VELMORA_NATIVE("setAuto", "(JZ)I", set_auto),
    VELMORA_NATIVE("setBlockSamples", "(JI)I", set_block_samples),
    VELMORA_NATIVE("setSegmentRules", "(JDDD)I", set_segment_rules),
    VELMORA_NATIVE("setMaxSpeech", "(JD)I", set_max_speech),
    VELMORA_NATIVE("setMode", "(JI)I", set_mode),
    VELMORA_NATIVE("setWarmupRemoval", "(JZ)I", set_warmup_removal),
    VELMORA_NATIVE("setAttenuation", "(JI)I", set_attenuation),
    VELMORA_NATIVE("setThreshold", "(JD)I", set_threshold),
    VELMORA_NATIVE("setHangover", "(JI)I", set_hangover),
    VELMORA_NATIVE("attenuation", "(J)I", attenuation),
    VELMORA_NATIVE("threshold", "(J)D", threshold),
    VELMORA_NATIVE("hangover", "(J)I", hangover),
    VELMORA_NATIVE("rate", "(J)I", rate),
    VELMORA_NATIVE("frameSamples", "(J)I", frame_samples),
    VELMORA_NATIVE("blockSamples", "(J)I", block_samples),
    VELMORA_NATIVE("position", "(J)J", position),
};
#undef LISTENER

}  // namespace

namespace vjni {

bool register_decider(JNIEnv *env) {
  jclass cls = env->FindClass("com/velmora/vad/SpeechListener");
  if (cls == nullptr) return false;
  // FindClass gives a local reference that ends with the current native call. The global one keeps
  // the class from being unloaded, which would invalidate the cached method IDs.
  listener_class = static_cast<jclass>(env->NewGlobalRef(cls));
  env->DeleteLocalRef(cls);
  if (listener_class == nullptr) return false;
  on_speech_start = env->GetMethodID(listener_class, "onSpeechStart", "(J)V");
  on_speech_end = env->GetMethodID(listener_class, "onSpeechEnd", "(J)V");
  if (on_speech_start == nullptr || on_speech_end == nullptr) return false;
  // Comes last so that no native method can be called before the method IDs segment_event relies
  // on are set.
  return register_natives(env, "com/velmora/vad/Decider", kMethods);
}

}  // namespace vjni
