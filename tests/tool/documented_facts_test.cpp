// Facts the documentation states that the build decides: each document's
// figure against the library's own answer, so that a change of the code
// shows in the docs' tests.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "velmora/vad.h"

namespace {

std::string read_doc(const std::string &name) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/" + name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The detector object's size, where README, docs/c-api.md and
// docs/performance.md give it (x86-64 figures).
TEST(DocumentedFacts, DetectorObjectSize) {
#if defined(__x86_64__)
  const struct {
    const char *doc;
    const char *pattern;  // the number in group 1
  } places[] = {
      {"README.md", "one detector object is ([0-9]+)\\s+bytes"},
      {"docs/c-api.md", "a detector in caller memory \\(([0-9]+) bytes on x86-64\\)"},
      {"docs/performance.md", "`velmora_vad_size\\(\\)` = ([0-9]+) bytes"},
  };
  for (const auto &p : places) {
    SCOPED_TRACE(p.doc);
    const std::string text = read_doc(p.doc);
    ASSERT_FALSE(text.empty());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(p.pattern))) << p.pattern;
    EXPECT_EQ(std::stoul(m[1].str()), velmora_vad_size());
  }
#else
  GTEST_SKIP() << "the documents give the x86-64 size";
#endif
}

}  // namespace
