// hdiutil for hosts without Apple's disk-image framework: makes, attaches, detaches and
// converts UDIF images holding an HFS+ volume, and lists the attached ones.
#include "verbs.h"

#include "common/cli.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

void usage() {
  std::fputs("Usage: hdiutil <verb> <options>\n"
             "verbs: create, attach, detach, convert, internet-enable, info\n",
             stderr);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    usage();
    return 1;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  // "eject" is another name of detach and fails as detach.
  const struct {
    const char *name;
    const char *failsAs;
    int (*run)(const std::vector<std::string> &);
  } verbs[] = {{"create", "create", hdiutil::create},
               {"attach", "attach", hdiutil::attach},
               {"detach", "detach", hdiutil::detach},
               {"eject", "detach", hdiutil::detach},
               {"convert", "convert", hdiutil::convert},
               {"internet-enable", "internet-enable", hdiutil::internetEnable},
               {"info", "info", hdiutil::info}};
  for (const auto &verb : verbs) {
    if (std::strcmp(argv[1], verb.name) != 0)
      continue;
    try {
      return verb.run(args);
    } catch (const std::exception &error) {
      return tools::reportFailure("hdiutil", verb.failsAs, error.what());
    }
  }
  std::fprintf(stderr, "hdiutil: unknown verb \"%s\"\n", argv[1]);
  usage();
  return 1;
}
