// Stand-in for codesign: signing needs an Apple identity from a macOS keychain, so it never
// signs here and says so.
#include "common/toolio.h"

int main(int, char **) {
  return tools::fail("codesign",
                     "code signing needs an Apple signing identity in a macOS keychain, which "
                     "this system does not have; nothing was signed.");
}
