// Scores against reference labels in the tool's three output formats.
#ifndef VELMORA_TOOL_SCORE_REPORT_H
#define VELMORA_TOOL_SCORE_REPORT_H

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "output/output_options.h"
#include "scoring.h"

namespace vtool {

// Adds one file's score to a pooled one.
void pool_score(FileScore &pooled, const FileScore &file);

// "NAME: F1 0.912, precision ..., 7 segments (6 in the reference)\n".
std::string score_text(const std::string &name, const FileScore &s);

// The CSV table: header, and one row per file (name "pooled" for the pool).
std::string score_csv_header();
std::string score_csv_row(const std::string &name, const FileScore &s);

// A JSON object of the counts and rates (null where undefined), with the
// segment counts for a file's score.
std::string score_json(const FrameCounts &c);
std::string score_json(const FileScore &s);

// The rates in text: "0.912" or "n/a".
std::string rate_text(double v);

// The scores of a command line's inputs, filled in as each input ends (from
// several threads), for the pooled score at the end of the output.
class ScoreBoard {
 public:
  explicit ScoreBoard(std::size_t inputs) : scores_(inputs) {}
  void set(std::size_t i, const std::string &name, const FileScore &s);
  // The end of the output: text "pooled (N files): ..."; csv the score
  // table after a blank line; json the "pooled" member (with its comma).
  std::string footer(OutputFormat format) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::optional<std::pair<std::string, FileScore>>> scores_;
};

}  // namespace vtool

#endif  // VELMORA_TOOL_SCORE_REPORT_H
