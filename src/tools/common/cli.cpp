#include "common/cli.h"

#include <cstdio>

namespace tools {

std::string ParsedArgs::value(const std::string &option, const std::string &fallback) const {
  auto it = values.find(option);
  return it == values.end() ? fallback : it->second;
}

ParsedArgs parseArgs(const std::vector<std::string> &args, const std::vector<OptionSpec> &spec) {
  ParsedArgs parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') {
      parsed.positional.push_back(arg);
      continue;
    }
    const OptionSpec *match = nullptr;
    for (const OptionSpec &option : spec)
      if (option.name == arg)
        match = &option;
    if (!match)
      throw UsageError("unknown option " + arg);
    if (!match->takesValue) {
      parsed.flags.insert(arg);
      continue;
    }
    if (i + 1 >= args.size())
      throw UsageError("option " + arg + " needs a value");
    parsed.values[arg] = args[++i];
  }
  return parsed;
}

int reportFailure(const std::string &tool, const std::string &verb, const std::string &message) {
  std::fprintf(stderr, "%s: %s failed - %s\n", tool.c_str(), verb.c_str(), message.c_str());
  return 1;
}

} // namespace tools
