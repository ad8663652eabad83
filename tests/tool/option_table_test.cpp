// The option table against what the parser and --help do with it: every
// option is in the help, and every value just outside an option's limits is
// refused with its range while the limits themselves are taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/option_table.h"
#include "cli/options.h"
#include "cli/tool_error.h"

namespace {

using vtool::OptionSpec;
using vtool::ValueKind;

// The parser's message for one file and one option with value, or "" when
// the command line is taken.
std::string parse_message(const std::string &name, const std::string &value) {
  const std::vector<std::string> args = {"velmora-vad", "in.wav", name, value};
  std::vector<const char *> argv;
  for (const std::string &a : args) argv.push_back(a.c_str());
  try {
    vtool::parse_options(static_cast<int>(argv.size()), argv.data());
  } catch (const vtool::UsageError &e) {
    return e.what();
  }
  return "";
}

// Whether name is listed in the help: after spaces or a comma, before a
// value, a comma or the end of the line.
bool listed(const std::string &help, const std::string &name) {
  for (std::size_t at = help.find(name); at != std::string::npos; at = help.find(name, at + 1)) {
    const char before = at > 0 ? help[at - 1] : '\n';
    const char after = at + name.size() < help.size() ? help[at + name.size()] : '\n';
    if (before == ' ' && (after == ' ' || after == ',' || after == '\n')) return true;
  }
  return false;
}

bool has_limits(const OptionSpec &spec) {
  return spec.kind == ValueKind::kInteger || spec.kind == ValueKind::kNumber ||
         spec.kind == ValueKind::kHangover;
}

TEST(OptionTable, EveryOptionIsInTheHelp) {
  const std::string help = vtool::usage_text();
  for (const OptionSpec &spec : vtool::option_table()) {
    EXPECT_TRUE(listed(help, spec.name)) << spec.name;
    if (spec.short_name) {
      EXPECT_TRUE(listed(help, spec.short_name)) << spec.short_name;
    }
  }
}

TEST(OptionTable, ValuesBeyondTheLimitsAreRefusedWithTheRange) {
  for (const OptionSpec &spec : vtool::option_table()) {
    if (!has_limits(spec)) continue;
    const std::string range = vtool::range_text(spec);
    std::vector<std::string> outside = {vtool::number_text(spec.min - 1)};
    // Above a hangover's limit lie the forcing codes.
    if (spec.kind != ValueKind::kHangover) outside.push_back(vtool::number_text(spec.max + 1));
    for (const std::string &value : outside) {
      EXPECT_EQ(parse_message(spec.name, value),
                std::string(spec.name) + " " + value + " is out of range (" + range + ")");
    }
  }
}

TEST(OptionTable, TheLimitsThemselvesAreTaken) {
  for (const OptionSpec &spec : vtool::option_table()) {
    if (!has_limits(spec)) continue;
    for (const double limit : {spec.min, spec.max}) {
      const std::string value = vtool::number_text(limit);
      // Another rule may still refuse the command line (--rate without
      // --raw), but not for this value.
      const std::string message = parse_message(spec.name, value);
      EXPECT_EQ(message.find(std::string(spec.name) + " " + value), std::string::npos) << message;
      EXPECT_EQ(message.find(std::string(spec.name) + ": "), std::string::npos) << message;
    }
  }
}

}  // namespace
