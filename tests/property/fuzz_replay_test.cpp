// Replays every committed input of the legacy fuzz target against the shared library: the seed
// corpus and, under regressions/, each input that once broke an invariant.
// A failure names the input and the first violated check.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "legacy_harness.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_in(const fs::path &dir) {
  std::vector<fs::path> files;
  for (const fs::directory_entry &e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> read_bytes(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void replay_all(const char *subdir) {
  const fs::path dir = fs::path(VELMORA_FUZZ_DIR) / subdir;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  for (const fs::path &file : inputs_in(dir)) {
    const std::vector<uint8_t> data = read_bytes(file);
    EXPECT_EQ(vadfuzz::run_input(data.data(), data.size()), "") << file;
  }
}

TEST(FuzzReplay, SeedCorpus) {
  ASSERT_FALSE(inputs_in(fs::path(VELMORA_FUZZ_DIR) / "corpus").empty());
  replay_all("corpus");
}

TEST(FuzzReplay, Regressions) { replay_all("regressions"); }

}  // namespace
