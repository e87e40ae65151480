// hdiutil for hosts without Apple's disk-image framework: makes, attaches, detaches and
// converts UDIF images holding an HFS+ volume.
#include "verbs.h"

#include <cstdio>
#include <cstring>

namespace {

void usage() {
  std::fputs("Usage: hdiutil <verb> <options>\n"
             "verbs: create, attach, detach, convert, internet-enable\n",
             stderr);
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    usage();
    return 1;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  const struct {
    const char *name;
    int (*run)(const std::vector<std::string> &);
  } verbs[] = {{"create", hdiutil::create},   {"attach", hdiutil::attach},
               {"detach", hdiutil::detach},   {"eject", hdiutil::detach},
               {"convert", hdiutil::convert}, {"internet-enable", hdiutil::internetEnable}};
  for (const auto &verb : verbs)
    if (std::strcmp(argv[1], verb.name) == 0)
      return verb.run(args);
  std::fprintf(stderr, "hdiutil: unknown verb \"%s\"\n", argv[1]);
  usage();
  return 1;
}
