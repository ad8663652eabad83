// The option table against what the parser and --help do with it: every
// option is in the help, and every value just outside an option's limits is
// refused with its range while the limits themselves are taken.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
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

// Every placeholder of the help is filled, and every option has its help or
// names the one whose help it shares.
TEST(OptionTable, HelpIsComplete) {
  const std::string help = vtool::usage_text();
  EXPECT_EQ(help.find('@'), std::string::npos)
      << help.substr(help.find('@') == std::string::npos ? 0 : help.find('@'), 40);
  for (const OptionSpec &spec : vtool::option_table()) {
    EXPECT_TRUE((spec.help != nullptr) != (spec.help_with != nullptr)) << spec.name;
    if (spec.help_with) {
      const OptionSpec *with = vtool::find_option(spec.help_with);
      ASSERT_NE(with, nullptr) << spec.help_with;
      EXPECT_NE(with->help, nullptr) << spec.help_with;
    }
  }
}

// docs/tool.md, which the README says describes every option, names each.
TEST(OptionTable, EveryOptionIsInTheToolDocs) {
  std::ifstream in(VELMORA_TOOL_DOCS);
  ASSERT_TRUE(in) << VELMORA_TOOL_DOCS;
  const std::string docs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const OptionSpec &spec : vtool::option_table()) {
    EXPECT_NE(docs.find(std::string("`") + spec.name), std::string::npos)
        << spec.name << " is not in docs/tool.md";
  }
}

// A choice option takes each of its words, the old ones too, and refuses
// others with the list.
TEST(OptionTable, ChoicesTakeTheirWords) {
  for (const OptionSpec &spec : vtool::option_table()) {
    if (spec.kind != ValueKind::kChoice) continue;
    ASSERT_FALSE(spec.choices.empty()) << spec.name;
    for (const vtool::Choice &c : spec.choices) EXPECT_EQ(parse_message(spec.name, c.word), "");
    EXPECT_NE(parse_message(spec.name, "nonsense").find("is not one of"), std::string::npos);
  }
  EXPECT_EQ(vtool::find_option("--api"), vtool::find_option("--stereo"));
}

}  // namespace
