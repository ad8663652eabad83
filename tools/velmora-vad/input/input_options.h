// How the tool reads its inputs: raw PCM described on the command line, and
// the one channel to use.
#ifndef VELMORA_TOOL_INPUT_OPTIONS_H
#define VELMORA_TOOL_INPUT_OPTIONS_H

#include <optional>

namespace vtool {

// The most channels an input may have (--channel, --channels).
inline constexpr int kMaxChannels = 32;

struct InputOptions {
  // Raw PCM (--raw): 16-bit little-endian samples at this rate and count.
  bool raw = false;
  int raw_rate = 0;
  int raw_channels = 0;
  std::optional<int> channel;  // 1-based
};

}  // namespace vtool

#endif  // VELMORA_TOOL_INPUT_OPTIONS_H
