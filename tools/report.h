// Printing the decisions: text for people, CSV and JSON for machines.
#ifndef VELMORA_TOOL_REPORT_H
#define VELMORA_TOOL_REPORT_H

#include <cstdio>
#include <string>

#include "audio_input.h"
#include "detector_run.h"
#include "options.h"

namespace vtool {

class Reporter {
 public:
  Reporter(std::FILE *out, OutputFormat format, bool frames)
      : out_(out), format_(format), frames_(frames) {}
  void begin();
  void file(const Audio &audio, const RunResult &result);
  void end();

 private:
  void text(const Audio &audio, const RunResult &result);
  void csv(const Audio &audio, const RunResult &result);
  void json(const Audio &audio, const RunResult &result);

  std::FILE *out_;
  OutputFormat format_;
  bool frames_;
  int files_written_ = 0;
};

// The string as a JSON string literal, quotes included.
std::string json_string(const std::string &s);

// The field as a CSV field, quoted when it needs to be.
std::string csv_field(const std::string &s);

// Name of the API for output.
const char *api_name(Api api);

}  // namespace vtool

#endif  // VELMORA_TOOL_REPORT_H
