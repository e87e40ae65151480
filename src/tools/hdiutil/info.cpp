#include "verbs.h"

#include "common/cli.h"
#include "diskimage/mount/deviceregistry.h"

#include <cstdio>

namespace mount = diskimage::mount;

namespace hdiutil {

// hdiutil's list of attached images: per image a line of "=", its file, and its device with
// its mount point. Images that a process is attaching or detaching are listed too, so that
// whoever means to detach them finds them busy.
int info(const std::vector<std::string> &args) {
  const tools::ParsedArgs parsed = tools::parseArgs(args, {});
  if (!parsed.positional.empty())
    throw tools::UsageError("info takes no arguments");
  mount::DeviceRegistry registry;
  registry.clearStale();
  for (const mount::DeviceRecord &record : registry.records()) {
    if (record.state == mount::DeviceState::Detached)
      continue;
    std::printf("================================================\n"
                "image-path      : %s\n"
                "writeable       : %s\n"
                "%s\t\t%s\n",
                record.imagePath.c_str(), record.readOnly ? "FALSE" : "TRUE", record.device.c_str(),
                record.mountPoint.c_str());
  }
  return 0;
}

} // namespace hdiutil
