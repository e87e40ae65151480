#include "imagefiles.h"
#include "verbs.h"

#include "common/cli.h"
#include "diskimage/io/error.h"

#include <cstdio>
#include <filesystem>
#include <malloc.h>

using diskimage::Error;

namespace hdiutil {

namespace {

// Allocations up to this size come from the heap rather than a mapping of their own (glibc's
// largest setting); this much free memory is kept before any goes back to the kernel; a heap
// grows by this much more than it needs, so that what a chunk thread uses takes one or two
// changes of the process's mappings, which the other threads' page faults wait for.
constexpr int kKeptAllocations = 32 << 20;
constexpr int kKeptFree = 1 << 30;
constexpr int kHeapGrowth = 16 << 20;

// "-imagekey zlib-level=N": the only image key this tool takes.
int parseImageKey(const std::string &key) {
  const std::string prefix = "zlib-level=";
  if (key.rfind(prefix, 0) == 0 && key.size() == prefix.size() + 1 && key.back() >= '1' &&
      key.back() <= '9')
    return key.back() - '0';
  throw Error("unsupported -imagekey " + key);
}

} // namespace

int convert(const std::vector<std::string> &args) {
  // Memory freed while converting stays with the process for its next chunks: handing it back
  // to the kernel would interrupt every core the chunk threads run on (each unmapping flushes
  // their address translations), and taking it again would fault it in, zeroed, page by page.
  mallopt(M_MMAP_THRESHOLD, kKeptAllocations);
  mallopt(M_TRIM_THRESHOLD, kKeptFree);
  mallopt(M_TOP_PAD, kHeapGrowth);
  const tools::ParsedArgs parsed = tools::parseArgs(args, {{"-format", true},
                                                           {"-o", true},
                                                           {"-imagekey", true},
                                                           {"-encryption", true},
                                                           {"-stdinpass", false},
                                                           {"-ov", false},
                                                           {"-quiet", false}});
  if (parsed.positional.size() != 1)
    throw tools::UsageError(parsed.positional.empty() ? "no image given"
                                                      : "more than one image given");
  if (!parsed.has("-format"))
    throw tools::UsageError("-format is required");
  if (!parsed.has("-o"))
    throw tools::UsageError("-o is required");
  OutputOptions output;
  output.format = &formatNamed(parsed.value("-format"));
  if (parsed.has("-imagekey"))
    output.level = parseImageKey(parsed.value("-imagekey"));
  output.encryption = parsed.value("-encryption");
  diskimage::encrypted::SecretBytes passphrase;
  if (parsed.has("-stdinpass")) {
    passphrase = readStdinPassphrase();
    output.passphrase = &passphrase;
  }
  checkWritable(output);

  const std::string input = parsed.positional[0];
  const std::string out = imagePath(parsed.value("-o"));
  std::error_code ec;
  if (std::filesystem::equivalent(input, out, ec))
    throw Error("the output would replace the image being converted");
  if (std::filesystem::exists(out) && !parsed.has("-ov"))
    throw Error(out + ": File exists");

  const auto reader = openImageFile(input, output.passphrase);
  const auto &partitions = reader->partitions();
  const bool oneChecked = partitions.size() == 1 && partitions[0].hasCrc;
  // A flat image's data fork is its volume: its checksum is checked on the bytes as they are
  // copied, not in a pass of its own.
  const bool flat = reader->dataForkIsVolume();
  if (!oneChecked || !flat)
    verifyImageFile(*reader, input, oneChecked);
  // The output is only kept when the bytes read match the source's checksums.
  writeImageFile(*reader, out, output, [&](uint32_t crc) {
    try {
      if (flat)
        reader->verifyDataFork(crc);
    } catch (const Error &error) {
      throw Error(input + ": " + error.what());
    }
    if (oneChecked && crc != partitions[0].storedCrc)
      throw Error(input + ": damaged image: checksum mismatch");
  });
  if (!parsed.has("-quiet"))
    std::printf("created: %s\n", out.c_str());
  return 0;
}

} // namespace hdiutil
