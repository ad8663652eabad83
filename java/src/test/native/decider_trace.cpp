// The C library's decision layer for the Java tests to compare with: reads a
// raw sample file (raw_pcm.h), runs a decider of velmora/decisions.h over it
// in calls whose lengths cycle through a list, and prints the trace, one
// token per line:
//
//   d<decision>        the value of each processing call, in order
//   s<start>           a segment's start event, where it came
//   e<start>,<end>     a segment's end event, where it came
//   f<length>          the stream's end (finish)
//   a<att> t<thr> h<hang> the settings in force at the end (one line)
//
//   decider_trace s16|f32 FILE RATE CALLS AUTO OFFLINE BLOCK MIN_SPEECH MIN_SILENCE PAD
//                 NO_WARMUP [ATTENUATION THRESHOLD HANGOVER [MODE MAX_SPEECH]]
//
// AUTO, OFFLINE, NO_WARMUP: 0 or 1 (OFFLINE: the whole file measured first);
// BLOCK: block samples, 0 for 20 ms; the rules in ms, all three "-" for none
// set (otherwise each is set, 0 included); the explicit settings each "-"
// or a value; MODE a preset (-1 none), MAX_SPEECH the longest segment in ms.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "raw_pcm.h"
#include "velmora/decisions.h"

namespace {

void event(void *, int64_t start, int64_t end) {
  if (end < 0) {
    printf("s%lld\n", static_cast<long long>(start));
  } else {
    printf("e%lld,%lld\n", static_cast<long long>(start), static_cast<long long>(end));
  }
}

bool given(const char *arg) { return strcmp(arg, "-") != 0; }

}  // namespace

int main(int argc, char **argv) {
  if (argc != 12 && argc != 15 && argc != 17) {
    fprintf(stderr,
            "usage: decider_trace s16|f32 FILE RATE CALLS AUTO OFFLINE BLOCK MIN_SPEECH "
            "MIN_SILENCE PAD NO_WARMUP [ATTENUATION THRESHOLD HANGOVER [MODE MAX_SPEECH]]\n");
    return 1;
  }
  size_t n = 0;
  int16_t *pcm = read_raw_pcm(argv[1], argv[2], &n);
  if (pcm == nullptr) return 1;
  size_t calls[64];
  const size_t ncalls = parse_lengths(argv[4], calls, 64);
  if (ncalls == 0) {
    fprintf(stderr, "no call lengths, or all of them 0\n");
    return 1;
  }
  VelmoraVadDecider *d = velmora_vad_decider_new(atoi(argv[3]));
  if (d == nullptr) {
    fprintf(stderr, "unsupported rate\n");
    return 1;
  }
  const bool offline = atoi(argv[6]) != 0;
  int bad = velmora_vad_decider_set_block_samples(d, atoi(argv[7]));
  if (given(argv[8]) || given(argv[9]) || given(argv[10])) {
    bad |= velmora_vad_decider_set_segment_rules(
        d, strtod(argv[8], nullptr), strtod(argv[9], nullptr), strtod(argv[10], nullptr));
  }
  // Warm-up removal is left to the automatic settings unless asked for.
  if (atoi(argv[11]) != 0) bad |= velmora_vad_decider_set_warmup_removal(d, 1);
  if (argc >= 15) {
    if (given(argv[12])) bad |= velmora_vad_decider_set_attenuation(d, atoi(argv[12]));
    if (given(argv[13])) bad |= velmora_vad_decider_set_threshold(d, strtod(argv[13], nullptr));
    if (given(argv[14])) bad |= velmora_vad_decider_set_hangover(d, atoi(argv[14]));
  }
  if (argc == 17) {
    bad |= velmora_vad_decider_set_mode(d, atoi(argv[15]));
    bad |= velmora_vad_decider_set_max_speech(d, strtod(argv[16], nullptr));
  }
  bad |= velmora_vad_decider_set_auto(d, atoi(argv[5]));
  bad |= velmora_vad_decider_set_segment_callback(d, event, nullptr);
  if (offline) bad |= velmora_vad_decider_measure(d, pcm, n);
  if (bad != 0) {
    fprintf(stderr, "a setting was refused\n");
    return 1;
  }
  for (size_t at = 0, i = 0; at < n; ++i) {
    size_t len = calls[i % ncalls];
    if (len > n - at) len = n - at;
    printf("d%d\n", velmora_vad_decider_process(d, pcm + at, len));
    at += len;
  }
  printf("f%lld\n", static_cast<long long>(velmora_vad_decider_finish(d)));
  const VelmoraVad *vad = velmora_vad_decider_detector(d);
  printf("a%d t%g h%d\n", velmora_vad_attenuation(vad), velmora_vad_threshold(vad),
         velmora_vad_hangover(vad));
  velmora_vad_decider_free(d);
  free(pcm);
  return fflush(stdout) == 0 ? 0 : 1;
}
