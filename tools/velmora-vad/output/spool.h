// Bytes held for later: in memory while small, then in an anonymous
// temporary file in TMPDIR (/tmp when unset), so that holding them costs
// bounded memory and nothing is left behind however the run ends.
#ifndef VELMORA_TOOL_SPOOL_H
#define VELMORA_TOOL_SPOOL_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace vtool {

// The folder of the temporary files: TMPDIR, or /tmp.
std::string spool_folder();
// "the temporary file in DIR (TMPDIR) failed (REASON)", for errno e.
std::string spool_error_text(int e);

class Spool {
 public:
  Spool() = default;
  ~Spool();
  Spool(const Spool &) = delete;
  Spool &operator=(const Spool &) = delete;

  void append(std::string_view bytes);
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  // Calls sink(data, n) for the bytes in order, in pieces; stops early when
  // sink returns false. Returns false when the temporary file could not be
  // written or read back (errno set), true otherwise.
  template <typename Sink>
  bool replay(Sink &&sink) const;

  // The errno of a failed write to (or read back from) the temporary file,
  // or 0.
  int error() const { return error_; }

 private:
  bool replay_file(bool (*fn)(void *, const char *, std::size_t), void *ctx) const;

  std::string mem_;
  std::FILE *file_ = nullptr;
  std::size_t size_ = 0;
  mutable int error_ = 0;
};

template <typename Sink>
bool Spool::replay(Sink &&sink) const {
  if (error_ != 0) return false;
  if (file_ == nullptr) {
    if (!mem_.empty()) sink(mem_.data(), mem_.size());
    return true;
  }
  return replay_file(
      [](void *ctx, const char *data, std::size_t n) {
        return static_cast<bool>((*static_cast<Sink *>(ctx))(data, n));
      },
      &sink);
}

}  // namespace vtool

#endif  // VELMORA_TOOL_SPOOL_H
