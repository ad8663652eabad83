// WebRTC's VAD, the peer the benchmarks measure against, from Debian's
// libwebrtc-audio-processing1: the four entry points of its VAD in
// libwebrtc_audio_processing.so.1, which installs no header for them.
#ifndef VELMORA_BENCH_WEBRTC_VAD_H
#define VELMORA_BENCH_WEBRTC_VAD_H

#include <stddef.h>
#include <stdint.h>

extern "C" {
typedef struct WebRtcVadInst VadInst;
VadInst *WebRtcVad_Create(void);
int WebRtcVad_Init(VadInst *handle);
int WebRtcVad_set_mode(VadInst *handle, int mode);
int WebRtcVad_Process(VadInst *handle, int fs, const int16_t *audio_frame, size_t frame_length);
}

#endif  // VELMORA_BENCH_WEBRTC_VAD_H
