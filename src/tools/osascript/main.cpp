// Stand-in for osascript: "osascript FILE" runs a Finder layout script on the attached
// volumes. Errors are reported as the script runner reports them:
//   FILE:START:END: syntax error|execution error: MESSAGE (NUMBER)
#include "finderrunner.h"
#include "script.h"

#include "common/toolio.h"

#include <iostream>

namespace {

int report(const std::string &file, const char *kind, const FinderScript::ScriptError &e) {
  std::cerr << file << ":" << e.range.start << ":" << e.range.end << ": " << kind << ": "
            << e.message << " (" << e.code << ")" << std::endl;
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2 || argv[1][0] == '-')
    return tools::fail("osascript", "usage: osascript <script file>");
  const std::string file = argv[1];
  std::string error;
  const std::optional<diskimage::binary::Bytes> source = tools::readFile(file, error);
  if (!source)
    return tools::fail("osascript", error);
  auto compiled = FinderScript::compile(std::string(source->begin(), source->end()));
  if (auto *e = std::get_if<FinderScript::ScriptError>(&compiled))
    return report(file, "syntax error", *e);
  FinderRunner runner;
  if (auto e = runner.run(std::get<std::vector<FinderScript::Statement>>(compiled)))
    return report(file, "execution error", *e);
  return 0;
}
