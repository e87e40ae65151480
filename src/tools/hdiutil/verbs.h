#pragma once

#include <string>
#include <vector>

// The verbs of the hdiutil stand-in. Each takes the arguments after the verb and returns the
// exit status; a failure is thrown, and main reports it as "hdiutil: <verb> failed - <reason>".
namespace hdiutil {

int create(const std::vector<std::string> &args);
int attach(const std::vector<std::string> &args);
int detach(const std::vector<std::string> &args);
int convert(const std::vector<std::string> &args);
int internetEnable(const std::vector<std::string> &args);
int info(const std::vector<std::string> &args);

} // namespace hdiutil
