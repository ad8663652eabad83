// The native half of com.velmora.vad.NativeLibrary: the facts the C layer
// owns, by name. Every setting's range and default come from its option
// table (velmora/options.h), its range texts from
// velmora_vad_option_range_text, its numbers in messages from
// velmora_vad_number_text and the text of its error codes from
// velmora_vad_strerror, so that the Java classes restate none of them.
#include <jni.h>
#include <math.h>
#include <stddef.h>

#include "jni_registration.h"
#include "velmora/decisions.h"
#include "velmora/options.h"

namespace {

// The row named by a Java string, or NULL (unknown name, or no memory for
// the name's bytes, with an OutOfMemoryError pending).
const VelmoraVadOption *row(JNIEnv *env, jstring name) {
  const char *utf = env->GetStringUTFChars(name, nullptr);
  if (utf == nullptr) return nullptr;
  const VelmoraVadOption *o = velmora_vad_option(utf);
  env->ReleaseStringUTFChars(name, utf);
  return o;
}

jdouble JNICALL option_min(JNIEnv *env, jclass, jstring name) {
  const VelmoraVadOption *o = row(env, name);
  return o != nullptr ? o->min : NAN;
}

jdouble JNICALL option_max(JNIEnv *env, jclass, jstring name) {
  const VelmoraVadOption *o = row(env, name);
  return o != nullptr ? o->max : NAN;
}

jdouble JNICALL option_default(JNIEnv *env, jclass, jstring name) {
  const VelmoraVadOption *o = row(env, name);
  return o != nullptr ? o->default_value : NAN;
}

// The range text, or null for an unknown name.
jstring JNICALL option_range_text(JNIEnv *env, jclass, jstring name) {
  const VelmoraVadOption *o = row(env, name);
  if (o == nullptr) return nullptr;
  char text[128];
  const size_t needed = velmora_vad_option_range_text(o, text, sizeof text);
  if (needed >= sizeof text) text[sizeof text - 1] = '\0';
  return env->NewStringUTF(text);
}

// A number as every front end's messages write it.
jstring JNICALL number_text(JNIEnv *env, jclass, jdouble value) {
  char text[64];
  const size_t needed = velmora_vad_number_text(value, text, sizeof text);
  if (needed >= sizeof text) text[sizeof text - 1] = '\0';
  return env->NewStringUTF(text);
}

jstring JNICALL strerror_text(JNIEnv *env, jclass, jint code) {
  return env->NewStringUTF(velmora_vad_strerror(code));
}

jint JNICALL invalid_argument_code(JNIEnv *, jclass) { return VELMORA_VAD_DECIDER_EINVAL; }

jint JNICALL busy_code(JNIEnv *, jclass) { return VELMORA_VAD_DECIDER_EBUSY; }

jint JNICALL block_max_samples(JNIEnv *, jclass) { return VELMORA_VAD_BLOCK_MAX_SAMPLES; }

jint JNICALL warmup_frames(JNIEnv *, jclass) { return velmora_vad_warmup_frames(); }

const JNINativeMethod kMethods[] = {
    VELMORA_NATIVE("optionMin", "(Ljava/lang/String;)D", option_min),
    VELMORA_NATIVE("optionMax", "(Ljava/lang/String;)D", option_max),
    VELMORA_NATIVE("optionDefault", "(Ljava/lang/String;)D", option_default),
    VELMORA_NATIVE("optionRangeText", "(Ljava/lang/String;)Ljava/lang/String;", option_range_text),
    VELMORA_NATIVE("numberText", "(D)Ljava/lang/String;", number_text),
    VELMORA_NATIVE("strerror", "(I)Ljava/lang/String;", strerror_text),
    VELMORA_NATIVE("invalidArgumentCode", "()I", invalid_argument_code),
    VELMORA_NATIVE("busyCode", "()I", busy_code),
    VELMORA_NATIVE("blockMaxSamples", "()I", block_max_samples),
    VELMORA_NATIVE("warmupFrames", "()I", warmup_frames),
};

}  // namespace

namespace vjni {

bool register_library(JNIEnv *env) {
  return register_natives(env, "com/velmora/vad/NativeLibrary", kMethods);
}

}  // namespace vjni
