#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Command-line handling shared by the tool stand-ins.
namespace tools {

// A command line that cannot be used: unknown option, missing value, missing argument.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  std::string name; // with its leading "-"
  bool takesValue = false;
};

struct ParsedArgs {
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  std::vector<std::string> positional;

  bool has(const std::string &option) const { return flags.count(option) || values.count(option); }
  std::string value(const std::string &option, const std::string &fallback = {}) const;
};

// Splits `args` by `spec`; throws UsageError for an option not in it or one without its value.
// Repeating an option keeps its last value.
ParsedArgs parseArgs(const std::vector<std::string> &args, const std::vector<OptionSpec> &spec);

// Prints "<tool>: <verb> failed - <message>" on standard error and returns exit status 1.
int reportFailure(const std::string &tool, const std::string &verb, const std::string &message);

} // namespace tools
