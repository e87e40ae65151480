// Disk-image throughput: builds a UDZO image from a generated folder of about 300 MB (half
// compressible text, half random bytes) with the hdiutil stand-in, and compares the convert
// step with pigz -9 and gzip -9 on the same image bytes; converts the same image to ULFO
// (LZFSE) and to an AES-256 encrypted UDZO as well. Prints wall times, throughput and peak
// memory (resident set) of each command.
//
//   bench_diskimage [work folder]     (default: a new folder under /tmp, removed at the end)
//
// With BENCH_BASELINE_TOOLS set to the tools folder of another build (say, of the main branch),
// its hdiutil converts the same image to ULFO as well, for the ratio of the two wall times.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  int status = -1;
};

// Runs a shell command, measuring its wall time and its peak resident memory.
Run timed(const std::string &command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void generate(const fs::path &folder) {
  fs::create_directories(folder / "text");
  fs::create_directories(folder / "random");
  std::mt19937_64 rng(42);
  const char *words[] = {"disk",   "image",  "volume", "window",  "icon",  "background",
                         "layout", "finder", "build",  "release", "notes", "the",
                         "and",    "of",     "to",     "a"};
  // 100 text files of 1.5 MB: compressible, but not trivially.
  for (int f = 0; f < 100; ++f) {
    std::string text;
    text.reserve(1'600'000);
    while (text.size() < 1'500'000) {
      text += words[rng() % 16];
      text += (rng() % 12 == 0) ? ".\n" : " ";
      if (rng() % 50 == 0)
        text += std::to_string(rng() % 100000);
    }
    std::ofstream(folder / "text" / ("notes" + std::to_string(f) + ".txt"), std::ios::binary)
        << text;
  }
  // 10 random files of 15 MB.
  std::vector<uint64_t> block(15'000'000 / 8);
  for (int f = 0; f < 10; ++f) {
    for (uint64_t &v : block)
      v = rng();
    std::ofstream(folder / "random" / ("blob" + std::to_string(f) + ".bin"), std::ios::binary)
        .write(reinterpret_cast<const char *>(block.data()), std::streamsize(block.size() * 8));
  }
}

uint64_t folderBytes(const fs::path &folder) {
  uint64_t total = 0;
  for (const auto &entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      total += entry.file_size();
  return total;
}

void report(const char *what, const Run &run, double megabytes) {
  std::printf("%-34s %7.2f s  %8.1f MB/s  peak %6.1f MB%s\n", what, run.seconds,
              megabytes / run.seconds, run.peakKiB / 1024.0, run.status == 0 ? "" : "  (FAILED)");
}

} // namespace

int main(int argc, char **argv) {
  const bool ownFolder = argc < 2;
  std::string pattern = "/tmp/velmora-bench-XXXXXX";
  const fs::path work = ownFolder ? fs::path(::mkdtemp(pattern.data())) : fs::path(argv[1]);
  fs::create_directories(work);
  const std::string hdiutil = std::string(VELMORA_TOOLS_DIR) + "/hdiutil";
  const fs::path source = work / "source", udrw = work / "temp.dmg", udzo = work / "final.dmg";
  const fs::path ulfo = work / "lzfse.dmg", encrypted = work / "encrypted.dmg";
  for (const fs::path &image : {udrw, udzo, ulfo, encrypted, work / "lzfse-baseline.dmg"})
    fs::remove(image);

  std::printf("generating the source folder…\n");
  generate(source);
  const double sourceMB = folderBytes(source) / 1e6;
  // The builder's automatic size: contents + 40 % + 25 MB.
  const long sizeMB = long(folderBytes(source) / 1024.0 / 1024.0 * 1.4) + 25;
  std::printf("source: %.1f MB in 110 files; image size %ld MB; %u cores\n\n", sourceMB, sizeMB,
              std::thread::hardware_concurrency());

  const Run create = timed(hdiutil + " create -srcfolder '" + source.string() +
                           "' -volname Bench -fs HFS+ -fsargs '-c c=64,a=16,e=16' -format UDRW"
                           " -size " +
                           std::to_string(sizeMB) + "m '" + udrw.string() + "' >/dev/null");
  const double imageMB = fs::file_size(udrw) / 1e6;
  const Run convert = timed(hdiutil + " convert '" + udrw.string() + "' -format UDZO -o '" +
                            udzo.string() + "' -imagekey zlib-level=9 >/dev/null");
  const std::string ulfoArgs =
      " convert '" + udrw.string() + "' -format ULFO -ov -o '" + ulfo.string() + "' >/dev/null";
  Run lzfse = timed(hdiutil + ulfoArgs);
  // Against a baseline build: three alternating runs each, the fastest of each counts, so a
  // busy machine weighs on both alike.
  const char *baselineTools = std::getenv("BENCH_BASELINE_TOOLS");
  const fs::path baselineUlfo = work / "lzfse-baseline.dmg";
  Run baseline;
  for (int round = 0; baselineTools && round < 3; ++round) {
    const Run run = timed(std::string(baselineTools) + "/hdiutil convert '" + udrw.string() +
                          "' -format ULFO -ov -o '" + baselineUlfo.string() + "' >/dev/null");
    if (round == 0 || run.seconds < baseline.seconds)
      baseline = run;
    if (round > 0) {
      const Run again = timed(hdiutil + ulfoArgs);
      if (again.seconds < lzfse.seconds)
        lzfse = again;
    }
  }
  const Run aes =
      timed("printf bench | " + hdiutil + " convert '" + udrw.string() +
            "' -format UDZO -imagekey zlib-level=9 -encryption AES-256 -stdinpass -o '" +
            encrypted.string() + "' >/dev/null");
  const Run pigz = timed("pigz -9 -c '" + udrw.string() + "' > '" + (work / "p.gz").string() + "'");
  const Run gzip = timed("gzip -9 -c '" + udrw.string() + "' > '" + (work / "g.gz").string() + "'");

  report("hdiutil create (UDRW)", create, sourceMB);
  report("hdiutil convert (UDZO, level 9)", convert, imageMB);
  report("hdiutil convert (ULFO)", lzfse, imageMB);
  if (baselineTools)
    report("baseline hdiutil convert (ULFO)", baseline, imageMB);
  report("hdiutil convert (UDZO 9, AES-256)", aes, imageMB);
  report("pigz -9 on the UDRW image", pigz, imageMB);
  report("gzip -9 on the UDRW image", gzip, imageMB);
  std::printf("\nsizes: UDRW %.1f MB, UDZO %.1f MB, ULFO %.1f MB, UDZO+AES-256 %.1f MB, pigz %.1f "
              "MB, gzip %.1f MB\n",
              imageMB, fs::file_size(udzo) / 1e6, fs::file_size(ulfo) / 1e6,
              fs::file_size(encrypted) / 1e6, fs::file_size(work / "p.gz") / 1e6,
              fs::file_size(work / "g.gz") / 1e6);
  std::printf(
      "convert / pigz wall time: %.2f (target <= 1.10); convert peak %.1f MB (target < 200)\n",
      convert.seconds / pigz.seconds, convert.peakKiB / 1024.0);
  std::printf("ULFO / UDZO size: %.4f (target <= 1.01)\n",
              double(fs::file_size(ulfo)) / double(fs::file_size(udzo)));
  if (baselineTools && baseline.status == 0)
    std::printf("ULFO convert / baseline ULFO convert wall time: %.2f (target <= 1.20); baseline "
                "ULFO %.1f MB\n",
                lzfse.seconds / baseline.seconds, fs::file_size(baselineUlfo) / 1e6);
  if (ownFolder)
    fs::remove_all(work);
  return create.status || convert.status || lzfse.status || aes.status;
}
