// Stand-in for xcrun: of the developer tools only notarytool and stapler are known, and both
// need Apple's notary service, so they fail and say so.
#include "common/toolio.h"

#include <string>

int main(int argc, char **argv) {
  if (argc < 2)
    return tools::fail("xcrun", "error: no developer tool named; usage: xcrun <tool> [args]");
  const std::string tool = argv[1];
  if (tool == "notarytool")
    return tools::fail("xcrun", "notarytool: notarization needs Apple's notary service and a "
                                "keychain profile, which this system cannot use; nothing was "
                                "submitted.");
  if (tool == "stapler")
    return tools::fail("xcrun", "stapler: stapling needs a ticket from Apple's notary service, "
                                "which this system cannot reach; nothing was stapled.");
  return tools::fail("xcrun", "error: unable to find utility \"" + tool +
                                  "\", not a developer tool or in PATH");
}
