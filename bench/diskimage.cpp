// Disk-image pipeline at payload sizes of 50 MB and 300 MB (and 1.5 GB with --large): a fake
// app of text, machine code, random bytes and many small files goes through the hdiutil
// stand-in as the builder drives it (create UDRW, attach, a small change, detach, convert to
// UDZO level 9 and to ULFO), and is also made into an APFS image, against the HFS+ create of
// the same folder (target: within 1.5 x). Each other step is set beside a reference run in the
// same pass, taken between the steps so that both see the same machine load: `cp -a` of the
// payload for create, attach and detach, `pigz -9` of the UDRW image for the converts. Prints
// one table per size: wall time, ratio to the reference, peak resident memory and peak disk use
// (the most blocks the work folder, which holds the payload, the images and the mounted
// volumes, had allocated while the step ran, sampled; also in copies of the payload).
//
//   bench_diskimage [--large] [--converts] [work folder]   (default: a new folder under /tmp,
//   removed after; --converts: only the converts beside their references)
//
// With BENCH_BASELINE_TOOLS set to the tools folder of another build (say, of the main branch),
// its hdiutil converts to ULFO just before and just after ours, for the ratio of wall times.
//
// Then the converts alone, on the 300 MB payload and on repetitive text (a 19 MB listing of
// numbers, as `seq` prints it), in rounds that alternate with their references: UDRO against
// `cp` of the UDRW image, and, with BENCH_REFERENCE_LZFSE naming the shared library of a build
// of the reference LZFSE codec (liblzfse.so, built from its public source outside this
// repository), ULFO against that codec compressing the same volume in 1 MiB pieces on as many
// threads, read from and written to files as convert does; sizes are the data bytes of both.
// The reference decoder must expand every LZFSE chunk of ours to the volume's bytes, and 7-Zip
// (`7zz`, where installed) must test and expand our ULFO images to the same bytes.
//
//   bench_diskimage --build [work folder]
//
// Whole builds instead: DMGBuilder with the real stand-ins and its real pauses builds the
// template project holding a 300 MB and a 1.3 GB payload, five times each. Each build is set
// beside its floor, measured just before and just after it: one `cp -a` of the payload plus
// libdeflate level 9 of the build's flat image in 1 MiB pieces on every core. Prints
// min/median/max of each and of the ratio of a build to the mean of its two floors (target at
// 1.3 GB: <= 1.8), and when each step of the middle build began.
#include "builder/builderror.h"
#include "builder/dmgbuilder.h"
#include "model/dmgproject.h"
#include "render/builtinarrowlibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QUrl>

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "diskimage/udif/format.h"
#include "diskimage/udif/imagereader.h"

namespace fs = std::filesystem;

namespace {

struct Run {
  double seconds = 0;
  double cpuSeconds = 0; // user and system, of the command and what it waited for
  double peakMB = 0;     // resident set
  double peakDiskMB = 0; // work folder at the start + growth while running
  int status = -1;
  std::string output;
};

uint64_t allocatedBytes(const fs::path &folder) {
  uint64_t total = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0)
      total += uint64_t(st.st_blocks) * 512;
  }
  return total;
}

// Runs a shell command; measures its wall time, its peak resident memory and the disk it used.
Run timed(const std::string &command, const fs::path &work) {
  Run run;
  std::atomic<bool> done = false;
  std::atomic<uint64_t> peak = allocatedBytes(work);
  std::thread sampler([&] {
    while (!done) {
      const uint64_t now = allocatedBytes(work);
      if (now > peak)
        peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  int pipeFds[2];
  if (::pipe(pipeFds) != 0)
    std::abort();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    run.output.append(buffer, size_t(n));
  ::close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  done = true;
  sampler.join();
  run.peakMB = usage.ru_maxrss / 1024.0;
  run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peakDiskMB = std::max(peak.load(), allocatedBytes(work)) / 1e6;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

void writeBytes(const fs::path &path, const void *data, size_t length) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(static_cast<const char *>(data), std::streamsize(length));
}

// About `total` bytes: 40 % text, 20 % machine code (this program's own bytes, each copy
// slightly changed), 30 % random bytes, 10 % small files (4 KiB to 12 KiB).
void generate(const fs::path &app, uint64_t total) {
  std::mt19937_64 rng(42);
  // Prose-like text: 4000 made-up words drawn with a Zipf-like skew, in sentences and lines.
  const char *syllables[] = {"ka", "lo", "mi",  "sen", "tor", "va",  "del", "qu",  "ri", "an",
                             "es", "ul", "bre", "ti",  "no",  "gar", "pe",  "shi", "um", "ox"};
  std::vector<std::string> vocabulary(4000);
  for (std::string &word : vocabulary)
    for (uint64_t n = 1 + rng() % 4; n > 0; --n)
      word += syllables[rng() % 20];
  std::uniform_real_distribution<double> unit(0, 1);
  const fs::path contents = app / "Contents";
  for (uint64_t made = 0, f = 0; made < total * 4 / 10; ++f) {
    std::string text;
    size_t lineStart = 0;
    while (text.size() < 1'500'000) {
      const std::string &word = vocabulary[size_t(std::exp(unit(rng) * std::log(4000.0))) - 1];
      const bool capital = text.empty() || text.back() == '\n' || text.ends_with(". ");
      text += word;
      if (capital)
        text[text.size() - word.size()] = char(std::toupper(word[0]));
      if (rng() % 40 == 0)
        text += " " + std::to_string(rng() % 2000);
      text += rng() % 11 == 0 ? ". " : rng() % 9 == 0 ? ", " : " ";
      if (text.size() - lineStart > 72) {
        text.back() = '\n';
        lineStart = text.size();
      }
    }
    writeBytes(contents / "Resources" / ("notes" + std::to_string(f) + ".txt"), text.data(),
               text.size());
    made += text.size();
  }
  std::ifstream self("/proc/self/exe", std::ios::binary);
  const std::string code{std::istreambuf_iterator<char>(self), {}};
  for (uint64_t made = 0, f = 0; made < total * 2 / 10; ++f) {
    std::string binary;
    while (binary.size() < 8'000'000) {
      binary += code;
      binary[rng() % binary.size()] ^= char(rng());
    }
    writeBytes(contents / "Frameworks" / ("lib" + std::to_string(f) + ".dylib"), binary.data(),
               binary.size());
    made += binary.size();
  }
  std::vector<uint64_t> block(15'000'000 / 8);
  for (uint64_t made = 0, f = 0; made < total * 3 / 10; ++f) {
    for (uint64_t &v : block)
      v = rng();
    writeBytes(contents / "Resources" / ("blob" + std::to_string(f) + ".bin"), block.data(),
               block.size() * 8);
    made += block.size() * 8;
  }
  for (uint64_t made = 0, f = 0; made < total / 10; ++f) {
    const size_t length = 4096 + size_t(rng() % 8192);
    for (size_t i = 0; i < length / 8 + 1; ++i)
      block[i] = (rng() % 4 == 0) ? rng() : 0x2020202020202020ull + (i % 26);
    writeBytes(contents / "Resources" / ("icons" + std::to_string(f / 200)) /
                   ("item" + std::to_string(f) + ".dat"),
               block.data(), length);
    made += length;
  }
}

uint64_t fileCount(const fs::path &folder) {
  uint64_t count = 0;
  for (const auto &entry : fs::recursive_directory_iterator(folder))
    count += entry.is_regular_file();
  return count;
}

uint64_t folderBytes(const fs::path &folder) {
  uint64_t total = 0;
  for (const auto &entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      total += entry.file_size();
  return total;
}

std::string quoted(const fs::path &path) {
  std::string out = "'";
  for (char c : path.string())
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The mount point from attach's output: the last tab-separated field of its line.
std::string mountPointOf(const std::string &output) {
  const size_t tab = output.rfind('\t');
  std::string point = tab == std::string::npos ? "" : output.substr(tab + 1);
  while (!point.empty() && (point.back() == '\n' || point.back() == ' '))
    point.pop_back();
  return point;
}

struct Row {
  const char *step;
  Run run;
  double reference; // seconds of the reference run beside it
  const char *against;
};

bool benchPayload(const fs::path &work, uint64_t payloadMB) {
  fs::create_directories(work);
  const std::string hdiutil = std::string(VELMORA_TOOLS_DIR) + "/hdiutil";
  // The volumes and the device registry stay inside the work folder.
  const std::string env =
      "HOME=" + quoted(work / "home") + " XDG_RUNTIME_DIR=" + quoted(work / "run") + " ";
  fs::create_directories(work / "home");
  fs::create_directories(work / "run");
  const fs::path source = work / "source", copy = work / "copy";
  const fs::path udrw = work / "temp.dmg", out = work / "out.dmg", gz = work / "out.gz";
  generate(source / "Bench.app", payloadMB * 1'000'000);
  const uint64_t payload = folderBytes(source);
  const double sourceMB = payload / 1e6;
  const long sizeMB = long(payload / 1024.0 / 1024.0 * 1.4) + 25; // the builder's automatic size

  auto cp = [&] {
    const Run r = timed("cp -a " + quoted(source) + " " + quoted(copy), work);
    fs::remove_all(copy);
    return r.seconds;
  };
  auto pigz = [&] {
    const Run r = timed("pigz -9 -c " + quoted(udrw) + " > " + quoted(gz), work);
    return r;
  };
  std::vector<Row> rows;
  double cpBefore = cp();
  rows.push_back({"create (UDRW)",
                  timed(env + hdiutil + " create -srcfolder " + quoted(source) +
                            " -volname Bench -fs HFS+ -fsargs '-c c=64,a=16,e=16' -format UDRW" +
                            " -size " + std::to_string(sizeMB) + "m " + quoted(udrw),
                        work),
                  0, "cp -a"});
  double cpAfter = cp();
  rows.back().reference = (cpBefore + cpAfter) / 2;
  const fs::path apfs = work / "apfs.dmg";
  rows.push_back({"create (UDRW, APFS)",
                  timed(env + hdiutil + " create -srcfolder " + quoted(source) +
                            " -volname Bench -fs APFS -format UDRW -size " +
                            std::to_string(sizeMB) + "m " + quoted(apfs),
                        work),
                  rows.back().run.seconds, "HFS+ create"});
  fs::remove(apfs);
  cpBefore = cpAfter;
  rows.push_back({"attach",
                  timed(env + hdiutil + " attach " + quoted(udrw) +
                            " -readwrite -noverify -noautoopen -nobrowse",
                        work),
                  0, "cp -a"});
  const fs::path volume = mountPointOf(rows.back().run.output);
  // What the builder does while mounted: a background folder and a .DS_Store.
  std::vector<char> picture(3'000'000, 'p');
  writeBytes(volume / ".background" / "background.tiff", picture.data(), picture.size());
  writeBytes(volume / ".DS_Store", picture.data(), 12'288);
  cpAfter = cp();
  rows.back().reference = (cpBefore + cpAfter) / 2;
  cpBefore = cpAfter;
  rows.push_back({"detach", timed(env + hdiutil + " detach " + quoted(volume), work), 0, "cp -a"});
  // Let the folder's background removal finish before the next reference run.
  while (!volume.empty() && fs::exists(volume))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  cpAfter = cp();
  rows.back().reference = (cpBefore + cpAfter) / 2;

  const Run pigzBefore = pigz();
  const double pigzMB = fs::file_size(gz) / 1e6;
  fs::remove(gz);
  rows.push_back({"convert UDZO (zlib-level=9)",
                  timed(env + hdiutil + " convert " + quoted(udrw) + " -format UDZO -o " +
                            quoted(out) + " -imagekey zlib-level=9",
                        work),
                  0, "pigz -9"});
  const double udzoMB = fs::file_size(out) / 1e6;
  fs::remove(out);
  const Run pigzMiddle = pigz();
  fs::remove(gz);
  rows.back().reference = (pigzBefore.seconds + pigzMiddle.seconds) / 2;
  const char *baselineTools = std::getenv("BENCH_BASELINE_TOOLS");
  auto baselineUlfo = [&] {
    const Run r = timed(env + baselineTools + "/hdiutil convert " + quoted(udrw) +
                            " -format ULFO -o " + quoted(out),
                        work);
    fs::remove(out);
    return r;
  };
  const Run baselineBefore = baselineTools ? baselineUlfo() : Run{};
  rows.push_back(
      {"convert ULFO",
       timed(env + hdiutil + " convert " + quoted(udrw) + " -format ULFO -o " + quoted(out), work),
       0, "pigz -9"});
  const double ulfoMB = fs::file_size(out) / 1e6;
  fs::remove(out);
  const double ulfoSeconds = rows.back().run.seconds;
  const Run baselineAfter = baselineTools ? baselineUlfo() : Run{};
  const Run pigzAfter = pigz();
  fs::remove(gz);
  rows.back().reference = (pigzMiddle.seconds + pigzAfter.seconds) / 2;

  std::printf("\npayload %.1f MB in %llu files; image %ld MB; %u cores\n", sourceMB,
              (unsigned long long)fileCount(source), sizeMB, std::thread::hardware_concurrency());
  std::printf("%-28s %9s %9s %8s %10s %10s %7s\n", "step", "wall s", "ref s", "ratio", "peak RSS",
              "peak disk", "copies");
  bool ok = true;
  double pipeline = 0, pipelineRef = 0;
  for (const Row &row : rows) {
    std::printf("%-28s %9.2f %9.2f %8.2f %7.1f MB %7.0f MB %7.2f  (ratio to %s)%s\n", row.step,
                row.run.seconds, row.reference, row.run.seconds / row.reference, row.run.peakMB,
                row.run.peakDiskMB, row.run.peakDiskMB / sourceMB, row.against,
                row.run.status == 0 ? "" : "  FAILED");
    ok = ok && row.run.status == 0;
    if (std::strcmp(row.against, "cp -a") == 0) {
      pipeline += row.run.seconds;
      pipelineRef += row.reference;
    }
  }
  std::printf("create + attach + detach: %.2f s = %.2f x cp -a (%.2f s)\n", pipeline,
              pipeline / (pipelineRef / 3), pipelineRef / 3);
  std::printf("sizes: UDRW %.1f MB, UDZO %.1f MB, pigz -9 %.1f MB (UDZO / pigz %.4f), ULFO %.1f "
              "MB (ULFO / UDZO %.4f, target <= 1.01)\n",
              fs::file_size(udrw) / 1e6, udzoMB, pigzMB, udzoMB / pigzMB, ulfoMB, ulfoMB / udzoMB);
  if (baselineTools) {
    const double baseline = (baselineBefore.seconds + baselineAfter.seconds) / 2;
    std::printf("convert ULFO / baseline build's: %.2f s / %.2f s = %.2f (target <= 1.20)%s\n",
                ulfoSeconds, baseline, ulfoSeconds / baseline,
                baselineBefore.status == 0 && baselineAfter.status == 0 ? "" : "  FAILED");
  }
  std::fflush(stdout);
  return ok;
}

// libdeflate level 9 of `image` in 1 MiB pieces (zlib streams, as UDZO holds them) on every
// core, written to `out` in order: the compression floor of a UDZO convert.
double deflatePieces(const fs::path &image, const fs::path &out) {
  const auto start = std::chrono::steady_clock::now();
  constexpr size_t kPiece = 1 << 20;
  const int in = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    std::abort();
  const size_t pieces = (fs::file_size(image) + kPiece - 1) / kPiece;
  std::vector<std::vector<unsigned char>> packed(pieces);
  std::atomic<size_t> next = 0;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    workers.emplace_back([&] {
      libdeflate_compressor *compressor = libdeflate_alloc_compressor(9);
      std::vector<unsigned char> piece(kPiece);
      for (size_t i; (i = next++) < pieces;) {
        const ssize_t n = ::pread(in, piece.data(), kPiece, off_t(i * kPiece));
        if (n <= 0)
          std::abort();
        packed[i].resize(libdeflate_zlib_compress_bound(compressor, size_t(n)));
        packed[i].resize(libdeflate_zlib_compress(compressor, piece.data(), size_t(n),
                                                  packed[i].data(), packed[i].size()));
      }
      libdeflate_free_compressor(compressor);
    });
  for (std::thread &worker : workers)
    worker.join();
  ::close(in);
  std::ofstream file(out, std::ios::binary);
  for (const auto &p : packed)
    file.write(reinterpret_cast<const char *>(p.data()), std::streamsize(p.size()));
  file.close();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Spread {
  double min, median, max;
};

Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

bool folderHolds(const fs::path &folder, const std::string &prefix) {
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().rfind(prefix, 0) == 0)
      return true;
  return false;
}

// One whole build of `payload` (an app folder) into `out`; its wall time, and the time at which
// each log line came, for where it went.
double buildOnce(const fs::path &payload, const fs::path &out,
                 std::vector<std::pair<double, std::string>> &timeline) {
  QList<DMGItem> items;
  DMGItem app;
  app.sourcePath = QString::fromStdString(payload.string());
  app.displayName = QStringLiteral("Bench.app");
  items.append(app);
  items.append(DMGItem::applicationsLink({450, 166}));
  DMGProject project = DMGProject::templateProject(BuiltInArrowLibrary::defaultArrowPath(),
                                                   QStringLiteral("Bench"), items);
  project.format = DMGFormat::compressed;
  timeline.clear();
  QElapsedTimer clock;
  DMGBuilder builder([&](const QString &line) {
    timeline.emplace_back(clock.nsecsElapsed() / 1e9, line.left(60).toStdString());
  });
  clock.start();
  try {
    builder.build(project, QUrl::fromLocalFile(QString::fromStdString(out.string())));
  } catch (const BuildError &error) {
    std::fprintf(stderr, "build failed: %s\n", qPrintable(error.message()));
    return -1;
  }
  const double seconds = clock.nsecsElapsed() / 1e9;
  timeline.emplace_back(seconds, "(build returned)");
  return seconds;
}

bool benchWholeBuild(const fs::path &work, const fs::path &temp, uint64_t payloadMB, int rounds) {
  fs::create_directories(work);
  const fs::path source = work / "source", copy = work / "copy";
  const fs::path flat = work / "flat.dmg", deflated = work / "flat.deflate", out = work / "out.dmg";
  generate(source / "Bench.app", payloadMB * 1'000'000);
  const uint64_t payload = folderBytes(source);
  const long sizeMB = long(payload / 1024.0 / 1024.0 * 1.4) + 25;
  // The flat image of the build, as its create makes it.
  const Run created =
      timed(std::string(VELMORA_TOOLS_DIR) + "/hdiutil create -srcfolder " + quoted(source) +
                " -volname Bench -fs HFS+ -fsargs " + "'-c c=64,a=16,e=16' -format UDRW -size " +
                std::to_string(sizeMB) + "m " + quoted(flat),
            work);
  if (created.status != 0)
    return false;
  // Nothing a build leaves running in the background may overlap the next measurement.
  auto settle = [&] {
    while (folderHolds(temp, "velmora-"))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::sync();
  };
  // Each build sits between two floors; its ratio is to their mean.
  std::vector<double> builds, floors, ratios, copies, deflates;
  std::vector<std::pair<double, std::string>> timeline, medianTimeline;
  auto measureFloor = [&] {
    settle();
    const double cpSeconds = timed("cp -a " + quoted(source) + " " + quoted(copy), work).seconds;
    fs::remove_all(copy);
    const double deflateSeconds = deflatePieces(flat, deflated);
    fs::remove(deflated);
    copies.push_back(cpSeconds);
    deflates.push_back(deflateSeconds);
    floors.push_back(cpSeconds + deflateSeconds);
  };
  bool ok = true;
  measureFloor();
  for (int round = 0; round < rounds; ++round) {
    settle();
    const double seconds = buildOnce(source / "Bench.app", out, timeline);
    ok = ok && seconds > 0 && fs::exists(out);
    fs::remove(out);
    builds.push_back(seconds);
    measureFloor();
    ratios.push_back(seconds / ((floors[size_t(round)] + floors[size_t(round) + 1]) / 2));
    if (round == rounds / 2)
      medianTimeline = timeline;
  }
  const Spread b = spread(builds), f = spread(floors), r = spread(ratios);
  const Spread c = spread(copies), d = spread(deflates);
  std::printf("\nwhole build, payload %.1f MB in %llu files; image %ld MB; %u cores; %d rounds\n",
              payload / 1e6, (unsigned long long)fileCount(source), sizeMB,
              std::thread::hardware_concurrency(), rounds);
  std::printf("%-36s %8s %8s %8s\n", "", "min", "median", "max");
  std::printf("%-36s %8.2f %8.2f %8.2f\n", "build wall s", b.min, b.median, b.max);
  std::printf("%-36s %8.2f %8.2f %8.2f\n", "  cp -a s", c.min, c.median, c.max);
  std::printf("%-36s %8.2f %8.2f %8.2f\n", "  libdeflate-9 in 1 MiB pieces s", d.min, d.median,
              d.max);
  std::printf("%-36s %8.2f %8.2f %8.2f\n", "floor s (cp -a + libdeflate-9 pieces)", f.min, f.median,
              f.max);
  std::printf("%-36s %8.2f %8.2f %8.2f  (target <= 1.8 at 1.3 GB)%s\n", "build / floor beside it",
              r.min, r.median, r.max, ok ? "" : "  FAILED");
  std::printf("build %d, seconds at which its steps began:\n", rounds / 2 + 1);
  for (const auto &[at, line] : medianTimeline)
    if (line.rfind("$ hdiutil", 0) == 0 || line.rfind("$ osascript", 0) == 0 ||
        line.rfind("(", 0) == 0 || line.ends_with("…"))
      std::printf("  %7.2f  %s\n", at, line.c_str());
  return ok;
}

// ---- Converts beside their references ----

// A listing of the numbers from 1 on, one a line, about `bytes` long.
void writeListing(const fs::path &path, uint64_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::string chunk;
  uint64_t written = 0;
  for (uint64_t n = 1; written < bytes; ++n) {
    chunk += std::to_string(n);
    chunk += '\n';
    if (chunk.size() > (1u << 20)) {
      out << chunk;
      written += chunk.size();
      chunk.clear();
    }
  }
  out << chunk;
}

// The reference codec's buffer calls, from its shared library.
struct ReferenceLzfse {
  using Encode = size_t (*)(uint8_t *, size_t, const uint8_t *, size_t, void *);
  using Decode = size_t (*)(uint8_t *, size_t, const uint8_t *, size_t, void *);
  Encode encode = nullptr;
  Decode decode = nullptr;

  static std::optional<ReferenceLzfse> load(const char *path) {
    void *library = path ? ::dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!library) {
      if (path)
        std::fprintf(stderr, "BENCH_REFERENCE_LZFSE: %s\n", ::dlerror());
      return std::nullopt;
    }
    ReferenceLzfse codec;
    codec.encode = reinterpret_cast<Encode>(::dlsym(library, "lzfse_encode_buffer"));
    codec.decode = reinterpret_cast<Decode>(::dlsym(library, "lzfse_decode_buffer"));
    if (!codec.encode || !codec.decode)
      return std::nullopt;
    return codec;
  }
};

void readFileAt(int fd, uint64_t offset, uint8_t *data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::pread(fd, data, length, off_t(offset));
    if (n <= 0)
      std::abort();
    data += n;
    offset += uint64_t(n);
    length -= size_t(n);
  }
}

bool allZero(const uint8_t *p, size_t n) {
  return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

// The reference codec as convert would drive it: the first `volumeBytes` of `image` in 1 MiB
// pieces on `threads` threads, zero pieces and pieces that do not shrink stored as they are,
// written in order to `out` on this thread while the next are compressed. Returns the data
// bytes written and sets `seconds` (wall) and `cpuSeconds` (all threads).
uint64_t referenceConvert(const ReferenceLzfse &codec, const fs::path &image, uint64_t volumeBytes,
                          const fs::path &out, unsigned threads, double &seconds,
                          double &cpuSeconds) {
  const size_t piece = diskimage::udif::kChunkBytes;
  const size_t count = size_t((volumeBytes + piece - 1) / piece);
  const size_t window = std::min<size_t>(threads * 2 + 1, 64);
  struct Slot {
    std::vector<uint8_t> data;
    bool ready = false;
  };
  std::vector<Slot> pieceSlots(count);
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0, written = 0;
  const auto cpuNow = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const double cpuStart = cpuNow();
  const auto start = std::chrono::steady_clock::now();
  const int in = ::open(image.c_str(), O_RDONLY);
  const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      std::vector<uint8_t> input(piece), packed(piece + piece / 2 + 4096);
      for (;;) {
        size_t i;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return next >= count || next < written + window; });
          if (next >= count)
            return;
          i = next++;
        }
        const size_t length = size_t(std::min<uint64_t>(piece, volumeBytes - i * piece));
        readFileAt(in, i * piece, input.data(), length);
        std::vector<uint8_t> result;
        if (!allZero(input.data(), length)) {
          const size_t n =
              codec.encode(packed.data(), packed.size(), input.data(), length, nullptr);
          if (n != 0 && n < length)
            result.assign(packed.begin(), packed.begin() + ptrdiff_t(n));
          else
            result.assign(input.begin(), input.begin() + ptrdiff_t(length));
        }
        std::lock_guard lock(mutex);
        pieceSlots[i].data = std::move(result);
        pieceSlots[i].ready = true;
        changed.notify_all();
      }
    });
  uint64_t bytes = 0;
  for (size_t i = 0; i < count; ++i) {
    std::vector<uint8_t> data;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return pieceSlots[i].ready; });
      data = std::move(pieceSlots[i].data);
    }
    for (size_t done = 0; done < data.size();) {
      const ssize_t n = ::write(output, data.data() + done, data.size() - done);
      if (n <= 0)
        std::abort();
      done += size_t(n);
    }
    bytes += data.size();
    std::lock_guard lock(mutex);
    written = i + 1;
    changed.notify_all();
  }
  for (std::thread &worker : workers)
    worker.join();
  ::close(in);
  ::close(output);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpuSeconds = cpuNow() - cpuStart;
  return bytes;
}

// The data bytes of an image: what its chunks store.
uint64_t dataBytes(const fs::path &image) {
  uint64_t total = 0;
  for (const auto &chunk : diskimage::udif::openImage(image)->partitions().at(0).chunks)
    total += chunk.length;
  return total;
}

// Whether the reference decoder expands every LZFSE chunk of `ulfo` to the bytes of the flat
// image `volume` holds at its place; counts the chunks.
bool referenceDecodes(const ReferenceLzfse &codec, const fs::path &ulfo, const fs::path &volume,
                      size_t &chunks) {
  const auto reader = diskimage::udif::openImage(ulfo);
  const int packedFd = ::open(ulfo.c_str(), O_RDONLY), volumeFd = ::open(volume.c_str(), O_RDONLY);
  std::vector<uint8_t> packed, expected, expanded;
  bool ok = true;
  chunks = 0;
  for (const auto &chunk : reader->partitions().at(0).chunks) {
    if (chunk.type != diskimage::udif::kChunkLzfse)
      continue;
    ++chunks;
    packed.resize(chunk.length);
    readFileAt(packedFd, chunk.offset, packed.data(), packed.size());
    expected.resize(chunk.sectorCount * diskimage::udif::kSectorSize);
    readFileAt(volumeFd, chunk.sector * diskimage::udif::kSectorSize, expected.data(),
               expected.size());
    expanded.assign(expected.size() + 1, 0);
    const size_t n =
        codec.decode(expanded.data(), expanded.size(), packed.data(), packed.size(), nullptr);
    ok = ok && n == expected.size() && std::memcmp(expanded.data(), expected.data(), n) == 0;
  }
  ::close(packedFd);
  ::close(volumeFd);
  return ok;
}

// 7-Zip's own reading of a ULFO image: its test passes, and it expands the volume to the bytes
// the flat image holds. Empty when 7zz is not installed.
std::string sevenZipVerdict(const fs::path &ulfo, const fs::path &flat, uint64_t volumeBytes,
                            const fs::path &work) {
  if (std::system("command -v 7zz >/dev/null 2>&1") != 0)
    return "";
  const bool tested = timed("7zz t -tdmg " + quoted(ulfo), work).output.find("Everything is Ok") !=
                      std::string::npos;
  const fs::path expanded = work / "expanded.bin";
  timed("7zz x -so -tdmg " + quoted(ulfo) + " > " + quoted(expanded), work);
  const bool same = timed("head -c " + std::to_string(volumeBytes) + " " + quoted(flat) +
                              " | cmp -s - " + quoted(expanded),
                          work)
                        .status == 0;
  fs::remove(expanded);
  return std::string("7zz t ") + (tested ? "ok" : "FAILED") + ", 7zz x " +
         (same ? "exact" : "DIFFERS");
}

// UDRO and ULFO converts of the UDRW image of `source`, beside their references.
bool benchConverts(const fs::path &work, const fs::path &source, const std::string &what) {
  const std::string hdiutil = std::string(VELMORA_TOOLS_DIR) + "/hdiutil";
  const std::string env =
      "HOME=" + quoted(work / "home") + " XDG_RUNTIME_DIR=" + quoted(work / "run") + " ";
  fs::create_directories(work / "home");
  fs::create_directories(work / "run");
  const fs::path udrw = work / "convert-source.dmg", out = work / "convert-out.dmg",
                 copy = work / "convert-copy.dmg";
  const long sizeMB = long(folderBytes(source) / 1024.0 / 1024.0 * 1.4) + 25;
  if (timed(env + hdiutil + " create -srcfolder " + quoted(source) +
                " -volname Bench -fs HFS+ -format UDRW -size " + std::to_string(sizeMB) + "m " +
                quoted(udrw),
            work)
          .status != 0) {
    std::printf("%s: create FAILED\n", what.c_str());
    return false;
  }
  const uint64_t volumeBytes = diskimage::udif::openImage(udrw)->size();
  const unsigned threads = std::thread::hardware_concurrency();
  const auto reference = ReferenceLzfse::load(std::getenv("BENCH_REFERENCE_LZFSE"));
  const int rounds = 5;
  bool ok = true;
  std::vector<double> udro, cp, ulfo, ref, udroRatio, udroCpuRatio, ulfoRatio, cpuRatio;
  uint64_t ulfoBytes = 0, refBytes = 0;
  for (int round = 0; round < rounds; ++round) {
    const Run c = timed("cp " + quoted(udrw) + " " + quoted(copy), work);
    fs::remove(copy);
    const Run u =
        timed(env + hdiutil + " convert " + quoted(udrw) + " -format UDRO -o " + quoted(out), work);
    ok = ok && u.status == 0 && c.status == 0;
    fs::remove(out);
    cp.push_back(c.seconds);
    udro.push_back(u.seconds);
    udroRatio.push_back(u.seconds / c.seconds);
    udroCpuRatio.push_back(u.cpuSeconds / c.cpuSeconds);
    const Run l =
        timed(env + hdiutil + " convert " + quoted(udrw) + " -format ULFO -o " + quoted(out), work);
    ok = ok && l.status == 0;
    ulfo.push_back(l.seconds);
    if (round == 0) {
      ulfoBytes = dataBytes(out);
      if (reference) {
        size_t chunks = 0;
        const bool decoded = referenceDecodes(*reference, out, udrw, chunks);
        std::printf("%s: the reference decoder expands our %zu LZFSE chunks %s\n", what.c_str(),
                    chunks, decoded ? "exactly" : "WRONGLY");
        ok = ok && decoded;
      }
      const std::string verdict = sevenZipVerdict(out, udrw, volumeBytes, work);
      if (!verdict.empty())
        std::printf("%s: %s\n", what.c_str(), verdict.c_str());
      ok = ok && verdict.find_first_of("FD") == std::string::npos;
    }
    fs::remove(out);
    if (reference) {
      double seconds = 0, cpuSeconds = 0;
      refBytes =
          referenceConvert(*reference, udrw, volumeBytes, copy, threads, seconds, cpuSeconds);
      fs::remove(copy);
      ref.push_back(seconds);
      ulfoRatio.push_back(l.seconds / seconds);
      cpuRatio.push_back(l.cpuSeconds / cpuSeconds);
    }
  }
  fs::remove(udrw);
  const Spread r = spread(udroRatio), u = spread(udro), c = spread(cp);
  std::printf("%s, %.1f MB volume, %d rounds, %u threads (min / median / max):\n", what.c_str(),
              volumeBytes / 1e6, rounds, threads);
  std::printf("  UDRO convert %.3f / %.3f / %.3f s, cp of the image %.3f / %.3f / %.3f s, "
              "ratio %.2f / %.2f / %.2f (target <= 1.20)\n",
              u.min, u.median, u.max, c.min, c.median, c.max, r.min, r.median, r.max);
  const Spread rc = spread(udroCpuRatio);
  std::printf("  UDRO / cp CPU time (all threads): %.2f / %.2f / %.2f\n", rc.min, rc.median,
              rc.max);
  const Spread l = spread(ulfo);
  std::printf("  ULFO convert %.3f / %.3f / %.3f s, %.3f MB of data\n", l.min, l.median, l.max,
              ulfoBytes / 1e6);
  if (reference) {
    const Spread f = spread(ref), q = spread(ulfoRatio), p = spread(cpuRatio);
    std::printf("  reference LZFSE in 1 MiB pieces %.3f / %.3f / %.3f s, %.3f MB of data\n", f.min,
                f.median, f.max, refBytes / 1e6);
    std::printf("  ULFO / reference: size %.4f, wall %.2f / %.2f / %.2f (targets: size <= 1.00 "
                "mixed, <= 1.02 repetitive text; wall <= 1.00)\n",
                double(ulfoBytes) / double(refBytes), q.min, q.median, q.max);
    std::printf("  ULFO / reference CPU time (all threads; ours a process of its own): %.2f / %.2f "
                "/ %.2f\n",
                p.min, p.median, p.max);
  }
  std::fflush(stdout);
  return ok;
}

// The converts on the 300 MB payload and on a 19 MB listing of numbers.
bool benchAllConverts(const fs::path &work) {
  fs::create_directories(work);
  generate(work / "mixed" / "Bench.app", 300'000'000);
  bool ok = benchConverts(work, work / "mixed", "mixed payload (300 MB)");
  fs::remove_all(work / "mixed");
  writeListing(work / "listing" / "numbers.txt", 19'000'000);
  ok = benchConverts(work, work / "listing", "repetitive text (19 MB listing of numbers)") && ok;
  fs::remove_all(work);
  return ok;
}

} // namespace

int main(int argc, char **argv) {
  bool large = false, convertsOnly = false, build = false;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--large") == 0)
      large = true;
    else if (std::strcmp(argv[i], "--converts") == 0)
      convertsOnly = true;
    else if (std::strcmp(argv[i], "--build") == 0)
      build = true;
    else
      folder = argv[i];
  }
  std::string pattern = "/tmp/velmora-bench-XXXXXX";
  const fs::path work = folder.empty() ? fs::path(::mkdtemp(pattern.data())) : fs::path(folder);
  if (build) {
    // The builds' temporary, volumes and registry folders stay inside the work folder.
    for (const char *name : {"tmp", "home", "run"})
      fs::create_directories(work / name);
    fs::permissions(work / "run", fs::perms::owner_all);
    ::setenv("TMPDIR", (work / "tmp").c_str(), 1);
    ::setenv("HOME", (work / "home").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (work / "home" / ".cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (work / "run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    bool ok = true;
    for (const uint64_t mb : {300, 1300}) {
      const fs::path payloadWork = work / (std::to_string(mb) + "MB");
      ok = benchWholeBuild(payloadWork, work / "tmp", mb, 5) && ok;
      fs::remove_all(payloadWork);
    }
    if (folder.empty())
      fs::remove_all(work);
    return ok ? 0 : 1;
  }
  std::vector<uint64_t> sizes = {50, 300};
  if (large)
    sizes.push_back(1500);
  bool ok = true;
  for (const uint64_t mb : sizes) {
    if (convertsOnly)
      break;
    const fs::path payloadWork = work / (std::to_string(mb) + "MB");
    ok = benchPayload(payloadWork, mb) && ok;
    fs::remove_all(payloadWork);
  }
  ok = benchAllConverts(work / "converts") && ok;
  if (folder.empty())
    fs::remove_all(work);
  return ok ? 0 : 1;
}
