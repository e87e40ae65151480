#pragma once

#include <string>
#include <vector>

// The verbs of the hdiutil stand-in. Each takes the arguments after the verb and returns the
// exit status; failures are reported as "hdiutil: <verb> failed - <reason>".
namespace hdiutil {

int create(const std::vector<std::string> &args);
int attach(const std::vector<std::string> &args);
int detach(const std::vector<std::string> &args);
int convert(const std::vector<std::string> &args);
int internetEnable(const std::vector<std::string> &args);

} // namespace hdiutil
