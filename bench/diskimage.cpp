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
//   bench_diskimage [--large] [work folder]   (default: a new folder under /tmp, removed after)
//
// With BENCH_BASELINE_TOOLS set to the tools folder of another build (say, of the main branch),
// its hdiutil converts to ULFO just before and just after ours, for the ratio of wall times.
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
  double seconds = 0;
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
  DMGProject project = DMGProject::templateProject(QStringLiteral("Bench"), items);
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
  std::fflush(stdout);
  return ok;
}

} // namespace

int main(int argc, char **argv) {
  bool large = false, build = false;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--large") == 0)
      large = true;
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
    const fs::path payloadWork = work / (std::to_string(mb) + "MB");
    ok = benchPayload(payloadWork, mb) && ok;
    fs::remove_all(payloadWork);
  }
  if (folder.empty())
    fs::remove_all(work);
  return ok ? 0 : 1;
}
