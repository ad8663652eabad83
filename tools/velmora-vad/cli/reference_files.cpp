/*
 * Pairs every input with one labels file and loads its spans. match_references() settles the
 * pairing for the whole command line at once: recording names come first, position is the
 * fallback, and the result is indexed like the inputs. reference_path() then takes the entry at
 * the input's index, or searches the directory when there is no list, and load_reference() reads
 * the file it returns.
 */
#include "cli/reference_files.h"

#include <sys/stat.h>

#include <set>

#include "cli/tool_error.h"
#include "text_escape.h"

namespace vtool {
namespace {

std::string input_recording(const std::string &input) {
  return input == "-" ? "standard input" : recording_name(input);
}

}  // namespace

std::vector<std::string> match_references(const std::vector<std::string> &files,
                                          const std::vector<std::string> &inputs) {
  std::vector<std::string> chosen(inputs.size());
  std::vector<bool> by_name(inputs.size(), false);
  for (std::size_t k = 0; k < files.size(); ++k) {
    const std::string &file = files[k];
    // Names pass through recording_name() on both sides, so rows and inputs compare in the same
    // form. One named row is enough to make the whole file a named one.
    std::set<std::string> names;
    for (const LabelRow &r : read_label_rows(file)) {
      if (!r.recording.empty()) names.insert(recording_name(r.recording));
    }
    // A claim by name beats one by position whichever comes first: it replaces a positional file,
    // and a later positional claim is ignored. Two claims of the same kind for one input are an
    // error.
    const auto claim = [&](std::size_t i, bool named) {
      if (!chosen[i].empty() && by_name[i] == named) {
        throw UsageError("the labels of '" + printable(inputs[i]) + "' are both in '" +
                         printable(chosen[i]) + "' and in '" + printable(file) + "'");
      }
      if (chosen[i].empty() || named) {
        chosen[i] = file;
        by_name[i] = named;
      }
    };
    if (names.empty()) {
      // Unnamed: the input at its position, as given.
      if (k >= inputs.size()) {
        throw UsageError("--reference '" + printable(file) +
                         "' names no recording and there is no input " + std::to_string(k + 1) +
                         " for it: give one labels file per input, in order");
      }
      claim(k, false);
      continue;
    }
    bool any = false;
    // No break after a match: one file can serve several inputs.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (names.count(input_recording(inputs[i])) > 0) {
        claim(i, true);
        any = true;
      }
    }
    if (!any && k < inputs.size() && inputs[k] == "-") {
      // Standard input has no name of its own: the file at its position.
      claim(k, false);
      continue;
    }
    if (!any) {
      std::string list;
      for (const std::string &n : names) {
        // The length is tested before a name is added, so the list can pass 200 characters by one
        // name.
        if (list.size() > 200) {
          list += ", ...";
          break;
        }
        list += (list.empty() ? "" : ", ") + n;
      }
      throw UsageError("--reference '" + printable(file) +
                       "' names none of the inputs (it names " + printable(list) + ")");
    }
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (chosen[i].empty()) {
      throw UsageError("no --reference labels for '" + printable(inputs[i]) +
                       "': none of them names '" + printable(input_recording(inputs[i])) +
                       "' and none is unnamed at its position");
    }
  }
  return chosen;
}

std::string reference_path(const ReferenceSource &ref, const std::string &path, std::size_t i) {
  if (!ref.files.empty()) return ref.files.at(i);
  const std::string stem = ref.dir + "/" + recording_name(path);
  // The first regular file wins, so NAME.txt hides NAME.csv.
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
