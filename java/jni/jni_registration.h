// The native methods of each Java class, registered by JNI_OnLoad
// (jni_onload.cpp): the JNI library exports no Java_ names.
#ifndef VELMORA_JNI_REGISTRATION_H
#define VELMORA_JNI_REGISTRATION_H

#include <jni.h>
#include <stddef.h>

namespace vjni {

// JNI's method table takes non-const strings in its C declaration.
#define VELMORA_NATIVE(name, signature, fn) \
  { const_cast<char *>(name), const_cast<char *>(signature), reinterpret_cast<void *>(fn) }

// Registers methods on the class of that name; false with an exception pending.
template <size_t N>
bool register_natives(JNIEnv *env, const char *class_name, const JNINativeMethod (&methods)[N]) {
  jclass cls = env->FindClass(class_name);
  if (cls == nullptr) return false;
  const bool ok = env->RegisterNatives(cls, methods, static_cast<jint>(N)) == JNI_OK;
  env->DeleteLocalRef(cls);
  return ok;
}

// com.velmora.vad.NativeLibrary, the C layer's option table and error
// texts (library_jni.cpp).
bool register_library(JNIEnv *env);
// com.velmora.vad.FixedDetector, the instance library under Vad
// (vad_jni.cpp).
bool register_vad(JNIEnv *env);
// com.velmora.vad.Decider, the decisions layer under SpeechSegmenter and
// Vad's options (decider_jni.cpp).
bool register_decider(JNIEnv *env);

}  // namespace vjni

#endif  // VELMORA_JNI_REGISTRATION_H
