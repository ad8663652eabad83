// The JNI library's one export: registers the native methods of the
// binding's classes when the virtual machine loads the library.
#include <jni.h>

#include "jni_registration.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *) {
  JNIEnv *env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
  if (!vjni::register_library(env) || !vjni::register_vad(env) || !vjni::register_decider(env)) {
    return JNI_ERR;
  }
  return JNI_VERSION_1_6;
}
