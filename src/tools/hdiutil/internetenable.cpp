#include "imagefiles.h"
#include "verbs.h"

#include "common/cli.h"

#include <cstdio>

namespace hdiutil {

// The flag asked browsers of old systems to unpack a downloaded image; current macOS ignores
// it. The image is checked and left unchanged.
int internetEnable(const std::vector<std::string> &args) {
  const tools::ParsedArgs parsed =
      tools::parseArgs(args, {{"-yes", false}, {"-no", false}, {"-query", false}});
  if (parsed.positional.size() != 1)
    throw tools::UsageError(parsed.positional.empty() ? "no image given"
                                                      : "more than one image given");
  const int choices = int(parsed.has("-yes")) + int(parsed.has("-no")) + int(parsed.has("-query"));
  if (choices != 1)
    throw tools::UsageError("give one of -yes, -no or -query");
  // An encrypted image is checked as far as its header, which needs no passphrase.
  if (!isEncryptedImageFile(parsed.positional[0]))
    openImageFile(parsed.positional[0]);
  if (parsed.has("-query"))
    std::printf("0\n");
  else
    std::printf("hdiutil: internet-enable: %s succeeded\n",
                parsed.has("-yes") ? "enable" : "disable");
  return 0;
}

} // namespace hdiutil
