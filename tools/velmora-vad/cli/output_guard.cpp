#include "cli/output_guard.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "cli/reference_files.h"
#include "cli/tool_error.h"
#include "labels.h"
#include "output/atomic_file.h"
#include "output/segment_audio.h"
#include "plot/run_plot.h"
#include "text_escape.h"

namespace vtool {
namespace {

// A file as the system knows it: an existing one by device and inode, one
// not there yet by its folder's device and inode and its name.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string name;  // empty for an existing file
  bool operator<(const FileId &o) const {
    if (dev != o.dev) return dev < o.dev;
    if (ino != o.ino) return ino < o.ino;
    return name < o.name;
  }
};

std::string folder_of(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool file_id(const std::string &path, FileId *id) {
  struct stat st {};
  // An existing file through every link (a pipe behind /dev/stdout too).
  if (::stat(path.c_str(), &st) == 0) {
    *id = {st.st_dev, st.st_ino, ""};
    return true;
  }
  const std::string p = written_path(path);
  if (::stat(p.c_str(), &st) == 0) {
    *id = {st.st_dev, st.st_ino, ""};
    return true;
  }
  if (::stat(folder_of(p).c_str(), &st) == 0) {
    *id = {st.st_dev, st.st_ino, base_of(p)};
    return true;
  }
  return false;
}

struct Role {
  std::string what;  // "the input", "--plot", ...
  std::string path;
};

std::string shown(const Role &r) {
  return r.path == "-" ? r.what : r.what + " '" + printable(r.path) + "'";
}

// "NAME-NNNN.wav": a segment file of the input named NAME.
bool is_segment_file(const std::string &file, const std::set<std::string> &names) {
  std::string name;
  int64_t index = 0;
  return parse_split_name(file, &name, &index) && names.count(name) > 0;
}

// An output that cannot be created, or "".
std::string unwritable(const std::string &path) {
  const std::string p = written_path(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (::access(p.c_str(), W_OK) != 0)
      return std::string("cannot be written (") + std::strerror(errno) + ")";
    if (!S_ISREG(st.st_mode)) return "";  // a device or FIFO, written in place
  }
  const std::string dir = folder_of(p);
  if (::stat(dir.c_str(), &st) != 0) {
    return "cannot be created (folder " + printable(dir) + ": " + std::strerror(errno) + ")";
  }
  if (!S_ISDIR(st.st_mode)) return "cannot be created (" + printable(dir) + " is not a folder)";
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    return "cannot be created (folder " + printable(dir) + ": " + std::strerror(errno) + ")";
  }
  return "";
}

}  // namespace

std::vector<std::string> split_names(const std::vector<std::string> &inputs) {
  std::map<std::string, int> count;
  std::vector<std::string> names;
  for (const std::string &in : inputs) {
    names.push_back(in == "-" ? "stdin" : recording_name(in));
    ++count[names.back()];
  }
  std::set<std::string> taken(names.begin(), names.end());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (count[names[i]] < 2) continue;
    std::string name = names[i] + "-" + std::to_string(i + 1);
    while (taken.count(name) > 0) name += "_";
    taken.insert(name);
    names[i] = name;
  }
  return names;
}

void check_outputs(const Options &opts) {
  const std::size_t n = opts.inputs.size();
  std::vector<Role> reads, writes;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string &in = opts.inputs[i];
    if (in != "-") reads.push_back({"the input", in});
    if (!opts.references.empty() || !opts.reference_dir.empty()) {
      try {
        reads.push_back(
            {"the reference labels", reference_path({opts.references, opts.reference_dir}, in, i)});
      } catch (const InputError &) {
        // No labels file for it: reported when the input is processed.
      }
    }
  }
  const std::pair<const char *, const std::string *> per_input[] = {
      {"--plot", &opts.output.plot_path},
      {"--voiced-out", &opts.output.voiced_out},
      {"--unvoiced-out", &opts.output.unvoiced_out}};
  for (const auto &[what, path] : per_input) {
    if (path->empty()) continue;
    if (opts.tune && std::string(what) == "--plot") {
      writes.push_back({what, *path});  // one heat map for the whole search
      continue;
    }
    for (std::size_t i = 0; i < n; ++i) writes.push_back({what, plot_path_for(*path, i, n)});
  }

  // Every output against everything read and every other output.
  std::map<FileId, Role> seen;
  for (const Role &r : reads) {
    FileId id;
    if (file_id(r.path, &id)) seen.emplace(id, r);
  }
  // Standard output holds the report: an output that is the same open file
  // (--voiced-out /dev/stdout) would mix into it or replace it. /dev/null
  // takes any number of writers.
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) == 0 && !(S_ISCHR(out.st_mode) && out.st_rdev == makedev(1, 3))) {
    seen.emplace(FileId{out.st_dev, out.st_ino, ""}, Role{"standard output", "-"});
  }
  for (const Role &w : writes) {
    if (const std::string why = unwritable(w.path); !why.empty()) {
      throw UsageError(shown(w) + " " + why);
    }
    FileId id;
    if (!file_id(w.path, &id)) continue;
    const auto [it, fresh] = seen.emplace(id, w);
    if (!fresh) {
      throw UsageError(shown(w) + " is the same file as " + shown(it->second) +
                       ": nothing written");
    }
  }

  if (opts.output.split_dir.empty()) return;
  const Role split{"--split", opts.output.split_dir};
  struct stat st {};
  if (::stat(opts.output.split_dir.c_str(), &st) != 0 && errno == ENOENT) {
    // A missing folder is made (its parent must exist), as the last check.
    if (::mkdir(opts.output.split_dir.c_str(), 0777) != 0 ||
        ::stat(opts.output.split_dir.c_str(), &st) != 0) {
      throw UsageError(shown(split) + " cannot be created (" + std::strerror(errno) + ")");
    }
  }
  if (!S_ISDIR(st.st_mode)) throw UsageError(shown(split) + " is not a folder");
  if (::access(opts.output.split_dir.c_str(), W_OK | X_OK) != 0) {
    throw UsageError(shown(split) + " cannot be written (" + std::strerror(errno) + ")");
  }
  const std::vector<std::string> names_list = split_names(opts.inputs);
  const std::set<std::string> names(names_list.begin(), names_list.end());
  // A file read or written elsewhere that would be a segment file.
  for (const auto &[id, r] : seen) {
    FileId dir;
    const std::string p = written_path(r.path);
    if (!file_id(folder_of(p), &dir) || dir.dev != st.st_dev || dir.ino != st.st_ino) continue;
    if (is_segment_file(base_of(p), names)) {
      throw UsageError(shown(r) + " is named as a segment file of " + shown(split) +
                       ": nothing written");
    }
  }
  if (opts.output.force) return;
  DIR *d = ::opendir(opts.output.split_dir.c_str());
  if (d == nullptr) {
    throw UsageError(shown(split) + " cannot be read (" + std::strerror(errno) + ")");
  }
  std::string clash;
  while (const dirent *e = ::readdir(d)) {
    if (is_segment_file(e->d_name, names)) {
      clash = e->d_name;
      break;
    }
  }
  ::closedir(d);
  if (!clash.empty()) {
    throw UsageError(shown(split) + " already holds segment file '" + printable(clash) +
                     "' (--force overwrites)");
  }
}

}  // namespace vtool
