/*
 * Picks the labels file for one input and reads it; a listed file takes precedence over the search
 * in the directory.
 */
#include "reference_files.h"

#include <sys/stat.h>

#include "tool_error.h"

namespace vtool {

std::string reference_path(const ReferenceSource &ref, const std::string &path, std::size_t i) {
  // Throws std::out_of_range when the list is shorter than the inputs.
  if (!ref.files.empty()) return ref.files.at(i);
  const std::string stem = ref.dir + "/" + recording_name(path);
  // The order is the priority: with both .txt and .csv present, .txt is used.
  for (const char *ext : {".txt", ".rttm", ".csv", ".lab", ".json"}) {
    struct stat st {};
    if (stat((stem + ext).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return stem + ext;
  }
  throw InputError("no labels for it in " + ref.dir + " (looked for " + recording_name(path) +
                   ".txt, .rttm, .csv, .lab, .json)");
}

std::vector<TimeSpan> load_reference(const ReferenceSource &ref, const std::string &path,
                                     std::size_t i) {
  return read_labels(reference_path(ref, path, i), path);
}

}  // namespace vtool
