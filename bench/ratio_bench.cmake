# velmora_ratio_bench: the time ratio against WebRTC's VAD by alternating
# runs in one process (bench/ratio_bench.cpp, scripts/measure/bench.sh). Needs no
# Google Benchmark; measures WebRTC's VAD when Debian's
# libwebrtc-audio-processing1 is found.
add_executable(velmora_ratio_bench ratio_bench.cpp)
target_link_libraries(velmora_ratio_bench PRIVATE VelmoraVAD::VelmoraVAD VelmoraVAD::velmora_vad)
find_library(VELMORA_WEBRTC_AUDIO_PROCESSING
  NAMES webrtc_audio_processing libwebrtc_audio_processing.so.1 webrtc-audio-processing-1)
if(VELMORA_WEBRTC_AUDIO_PROCESSING)
  target_link_libraries(velmora_ratio_bench PRIVATE ${VELMORA_WEBRTC_AUDIO_PROCESSING})
  target_compile_definitions(velmora_ratio_bench PRIVATE VELMORA_BENCH_WEBRTC=1)
else()
  target_compile_definitions(velmora_ratio_bench PRIVATE VELMORA_BENCH_WEBRTC=0)
endif()
