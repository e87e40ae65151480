// The hdiutil stand-in killed halfway, refused or failing: nothing lost, nothing left attached,
// no partial file, and the next attach, detach or convert works.
#include "diskimage/diskfixture.h"
#include "tools/hdiutilrun.h"

#include "diskimage/mount/deviceregistry.h"
#include "diskimage/mount/runtimedir.h"
#include "diskimage/udif/imagereader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

using namespace diskfixture;
namespace fs = std::filesystem;
namespace mount = diskimage::mount;

extern char **environ;

namespace {

// A running hdiutil, started by pid so a test can kill it wherever it stands.
class Child {
public:
  explicit Child(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {TestEnv::toolsDir().toStdString() + "/hdiutil"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> pointers;
    for (std::string &arg : argv)
      pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    EXPECT_EQ(::posix_spawn(&mPid, pointers[0], &actions, nullptr, pointers.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { kill(); }
  pid_t pid() const { return mPid; }
  // Stops it where it stands (SIGSTOP), to be killed later.
  void stop() const { ::kill(mPid, SIGSTOP); }
  // Kills it (SIGKILL) and reaps it; true when it was still running.
  bool kill() {
    if (mPid <= 0)
      return false;
    const bool running = ::kill(mPid, SIGKILL) == 0;
    int status = 0;
    ::waitpid(mPid, &status, 0);
    mPid = 0;
    return running && WIFSIGNALED(status);
  }

private:
  pid_t mPid = 0;
};

// Polls `ready` until it holds (true) or ten seconds pass (false).
template <typename Ready> bool waitFor(Ready ready) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (ready())
      return true;
    std::this_thread::yield();
  }
  return false;
}

std::string recordText(const std::string &device) {
  return readFile(fs::path(mount::devicesDir()) / device.substr(5));
}

size_t fileCount(const fs::path &folder) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    n += it->is_regular_file(ec) ? 1 : 0;
  return n;
}

// Paths inside the volume of an image, as 7-Zip lists them, without the two private folders.
std::set<std::string> listed(const fs::path &image) {
  std::set<std::string> paths;
  std::istringstream lines(run("7zz l -slt " + quoted(image)).text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Path = ", 0) == 0 && line.find('/') != std::string::npos && line[7] != '/')
      paths.insert(line.substr(line.find('/') + 1));
  paths.erase("[HFS+ Private Data]");
  paths.erase(".HFS+ Private Directory Data\r");
  return paths;
}

struct HdiutilFaultTest : ::testing::Test {
  fs::path dir = scratchDir();

  void TearDown() override {
    // Nothing may stay attached or half-written after any of these tests.
    mount::DeviceRegistry registry;
    for (const mount::DeviceRecord &record : registry.records())
      ADD_FAILURE() << "left attached: " << record.device << " " << record.mountPoint;
    EXPECT_TRUE(fs::is_empty(mount::volumesDir()));
    for (const auto &entry : fs::recursive_directory_iterator(dir))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    fs::remove_all(dir);
  }

  fs::path create(const fs::path &stage, const std::string &name, const std::string &size) {
    const fs::path image = dir / (name + ".dmg");
    const Output out =
        run(hdiutil() + " create -srcfolder " + quoted(stage) + " -volname " +
            quoted(fs::path(name)) + " -fs HFS+ -format UDRW -size " + size + " " + quoted(image));
    EXPECT_EQ(out.status, 0) << out.text;
    return image;
  }

  // A build's last steps on `image`: attach, change, detach, convert; the result is checked.
  void buildWorks(const fs::path &image) {
    const Mount m = attach(image);
    ASSERT_FALSE(m.device.empty());
    writeFile(fs::path(m.mountPoint) / "after.txt", "after");
    const Output detached = run(hdiutil() + " detach " + m.device + " -force");
    ASSERT_EQ(detached.status, 0) << detached.text;
    const fs::path final = dir / "final.dmg";
    const Output converted =
        run(hdiutil() + " convert " + quoted(image) + " -format UDZO -ov -o " + quoted(final));
    ASSERT_EQ(converted.status, 0) << converted.text;
    EXPECT_EQ(listed(final).count("after.txt"), 1u);
    fs::remove(final);
  }
};

} // namespace

TEST_F(HdiutilFaultTest, DetachKilledWhileRemovingTheFolderNeverWritesBackWhatIsLeft) {
  constexpr size_t kFiles = 6000;
  for (size_t i = 0; i < kFiles; ++i)
    writeFile(dir / "stage" / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i)), "x");
  const fs::path image = create(dir / "stage", "Many", "64m");
  const Mount m = attach(image);
  ASSERT_EQ(fileCount(m.mountPoint), kFiles);

  // What a detach killed while the folder was going leaves: the record marked detached by a
  // process that is gone, and part of the folder deleted. (The folder is moved aside faster
  // than a kill can be aimed, so the state is made here.)
  {
    mount::DeviceRegistry registry;
    mount::DeviceRecord record = *registry.find(m.device);
    record.state = mount::DeviceState::Detached;
    record.owner = {};
    registry.save(record);
  }
  for (size_t i = 0; i < kFiles; i += 2)
    fs::remove(fs::path(m.mountPoint) / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i)));
  EXPECT_EQ(fileCount(m.mountPoint), kFiles / 2);
  {
    // The half-removed folder is no attached volume any more.
    mount::DeviceRegistry registry;
    EXPECT_FALSE(registry.containing(m.mountPoint));
  }

  // The builder's retry finishes the detach and keeps the image whole.
  const Output retry = run(hdiutil() + " detach " + m.device + " -force");
  EXPECT_EQ(retry.status, 0) << retry.text;
  EXPECT_FALSE(fs::exists(m.mountPoint));
  EXPECT_EQ(listed(image).size(), kFiles + 20);
  buildWorks(image);
}

TEST_F(HdiutilFaultTest, KilledAttachIsClearedByTheNextAttach) {
  writeFile(dir / "stage" / "big.bin", randomBytes(48u << 20, 5));
  const fs::path image = create(dir / "stage", "Big", "80m");

  Child attaching({"attach", image.string(), "-readwrite", "-noverify", "-nobrowse"});
  const fs::path folder = fs::path(mount::volumesDir()) / "Big";
  ASSERT_TRUE(waitFor([&] { return fs::exists(folder / "big.bin"); }));
  attaching.stop();
  std::string device;
  {
    mount::DeviceRegistry registry;
    ASSERT_EQ(registry.records().size(), 1u);
    device = registry.records()[0].device;
  }
  // While it runs, its device is busy: the builder waits and tries again.
  const Output busy = run(hdiutil() + " detach " + device + " -force");
  EXPECT_EQ(busy.status, 1);
  EXPECT_NE(busy.text.find(device + ": Resource busy"), std::string::npos) << busy.text;
  ASSERT_TRUE(attaching.kill());
  {
    mount::DeviceRegistry registry;
    ASSERT_EQ(registry.records().size(), 1u);
    EXPECT_EQ(registry.records()[0].state, mount::DeviceState::Attaching);
    EXPECT_TRUE(registry.list().empty());
  }
  // Not "already attached": the dead attach's folder and record go, and the image mounts at
  // its own name again.
  const Mount m = attach(image);
  EXPECT_EQ(m.mountPoint, folder.string());
  EXPECT_EQ(readFile(folder / "big.bin"), randomBytes(48u << 20, 5));
  EXPECT_EQ(run(hdiutil() + " detach " + m.device).status, 0);
  buildWorks(image);
}

TEST_F(HdiutilFaultTest, ForcedDetachAlwaysReleasesTheDeviceAndSaysWhatWasNotSaved) {
  writeFile(dir / "stage" / "a.txt", "a");
  const fs::path image = create(dir / "stage", "Small", "8m");
  const std::string before = readFile(image);
  struct Case {
    const char *what;
    std::function<void(const Mount &)> damage;
    int forcedStatus;
    const char *forcedMessage;
  } cases[] = {
      {"contents larger than the volume",
       [&](const Mount &m) {
         writeFile(fs::path(m.mountPoint) / "huge", std::string(12u << 20, 'h'));
       },
       1, "was detached without writing its changes back"},
      {"image removed", [&](const Mount &) { fs::rename(image, dir / "moved.dmg"); }, 0,
       "were dropped"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Mount m = attach(image);
    c.damage(m);
    // Without -force the device stays attached, its folder as it was.
    const Output plain = run(hdiutil() + " detach " + m.device);
    EXPECT_EQ(plain.status, 1) << plain.text;
    EXPECT_EQ(plain.text.find("busy"), std::string::npos) << plain.text;
    EXPECT_TRUE(fs::exists(fs::path(m.mountPoint) / "a.txt"));
    EXPECT_EQ(run(hdiutil() + " detach " + m.device).status, 1);

    const Output forced = run(hdiutil() + " detach " + m.device + " -force");
    EXPECT_EQ(forced.status, c.forcedStatus) << forced.text;
    EXPECT_NE(forced.text.find(c.forcedMessage), std::string::npos) << forced.text;
    EXPECT_FALSE(fs::exists(m.mountPoint));
    const Output again = run(hdiutil() + " detach " + m.device + " -force");
    EXPECT_NE(again.text.find("No such file or directory"), std::string::npos) << again.text;
    if (fs::exists(dir / "moved.dmg"))
      fs::rename(dir / "moved.dmg", image);
    EXPECT_EQ(readFile(image), before); // what could not be saved changed nothing
  }
  buildWorks(image);
}

TEST_F(HdiutilFaultTest, ADamagedRecordBlocksNoAttachAndAForcedDetachRemovesIt) {
  writeFile(dir / "stage" / "a.txt", "a");
  const fs::path image = create(dir / "stage", "Fine", "8m");
  const fs::path damaged = fs::path(mount::devicesDir()) / "disk7";
  writeFile(damaged, "image\t/x.dmg\nnonsense line without a tab\n");
  const Mount m = attach(image);
  EXPECT_NE(m.device, "/dev/disk7");
  EXPECT_EQ(run(hdiutil() + " detach " + m.device).status, 0);

  const Output plain = run(hdiutil() + " detach /dev/disk7");
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.text.find("damaged device record"), std::string::npos) << plain.text;
  const Output forced = run(hdiutil() + " detach /dev/disk7 -force");
  EXPECT_EQ(forced.status, 0) << forced.text;
  EXPECT_FALSE(fs::exists(damaged));
  buildWorks(image);
}

TEST_F(HdiutilFaultTest, KilledConvertLeavesNoPartialImage) {
  std::string text = randomBytes(32u << 20, 11);
  for (char &c : text)
    c = "ACGT"[uint8_t(c) % 4]; // slow to compress at level 9
  writeFile(dir / "stage" / "genes.txt", text);
  const fs::path image = create(dir / "stage", "Noise", "48m");
  const fs::path out = dir / "out" / "final.dmg";
  fs::create_directories(out.parent_path());
  Child convert({"convert", image.string(), "-format", "UDZO", "-o", out.string(), "-imagekey",
                 "zlib-level=9"});
  // Killed while its output is open.
  const fs::path fds = "/proc/" + std::to_string(convert.pid()) + "/fd";
  ASSERT_TRUE(waitFor([&] {
    std::error_code ec;
    for (auto it = fs::directory_iterator(fds, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
      if (fs::read_symlink(it->path(), ec).string().find(out.parent_path().string()) == 0)
        return true;
    return false;
  }));
  EXPECT_TRUE(convert.kill());
  EXPECT_TRUE(fs::is_empty(out.parent_path()));
  const Output again =
      run(hdiutil() + " convert " + quoted(image) + " -format UDZO -o " + quoted(out));
  EXPECT_EQ(again.status, 0) << again.text;
  EXPECT_EQ(run("7zz t " + quoted(out)).status, 0);
  fs::remove(out);
  buildWorks(image);
}

TEST_F(HdiutilFaultTest, PartialsOfKilledWritersGoWithTheNextRunToTheSameOutput) {
  writeFile(dir / "stage" / "a.txt", "a");
  const fs::path image = create(dir / "stage", "Partial", "8m");
  // What a convert and a fallback detach killed between their link and their rename leave.
  const fs::path convertLeft = dir / ".final.dmg.k1LLed", detachLeft = dir / ".Partial.dmg.k1LLed";
  writeFile(convertLeft, "half an image");
  writeFile(detachLeft, "half an image");
  const Output converted = run(hdiutil() + " convert " + quoted(image) + " -format UDZO -o " +
                               quoted(dir / "final.dmg"));
  EXPECT_EQ(converted.status, 0) << converted.text;
  EXPECT_FALSE(fs::exists(convertLeft));
  EXPECT_TRUE(fs::exists(detachLeft)); // another output's
  const Mount m = attach(image);
  EXPECT_EQ(run(hdiutil() + " detach " + m.device).status, 0);
  EXPECT_FALSE(fs::exists(detachLeft));
  fs::remove(dir / "final.dmg");
  buildWorks(image);
}

TEST_F(HdiutilFaultTest, VolumeNamesWithoutAHostFormAreRefusedAtOnce) {
  writeFile(dir / "stage" / "a.txt", "a");
  const fs::path good = create(dir / "stage", "VolZName", "8m");
  const std::string bytes = readFile(good);
  const std::string utf16 = std::string("\0V\0o\0l\0Z\0N\0a\0m\0e", 16);
  struct Case {
    const char *what;
    std::string unit; // UTF-16BE in place of the "Z"
  } cases[] = {{"NUL", std::string("\0\0", 2)},
               {"lone high surrogate", "\xD8\x01"},
               {"lone low surrogate", "\xDC\x01"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string crafted = bytes;
    std::string named = utf16;
    named.replace(6, 2, c.unit);
    for (size_t at = 0; (at = crafted.find(utf16, at)) != std::string::npos;)
      crafted.replace(at, utf16.size(), named);
    ASSERT_NE(crafted, bytes);
    const fs::path image = dir / "crafted.dmg";
    writeFile(image, crafted);
    // Bounded in time: the lock of every other attach and detach was held by a looping one.
    const Output out =
        run("timeout 30 " + hdiutil() + " attach " + quoted(image) + " -readwrite -noverify");
    EXPECT_EQ(out.status, 1) << out.text;
    EXPECT_NE(out.text.find("damaged HFS+ volume: a catalog name holds"), std::string::npos)
        << out.text;
    fs::remove(image);
  }
  buildWorks(good);
}

TEST_F(HdiutilFaultTest, FilesSharingBlocksAreRefusedBeforeUnpacking) {
  // Two small files made to share the big file's blocks: 3 × 6 MB claimed on a 16 MB volume.
  writeFile(dir / "stage" / "big.bin", randomBytes(6'000'000, 3));
  writeFile(dir / "stage" / "one", std::string(1001, '1'));
  writeFile(dir / "stage" / "two", std::string(1002, '2'));
  const fs::path image = create(dir / "stage", "Shared", "16m");
  std::string bytes = readFile(image);
  auto be64 = [](uint64_t v) {
    std::string out(8, '\0');
    for (int i = 7; i >= 0; --i, v >>= 8)
      out[size_t(i)] = char(v & 0xFF);
    return out;
  };
  const size_t bigFork = bytes.find(be64(6'000'000));
  ASSERT_NE(bigFork, std::string::npos);
  for (uint64_t size : {1001, 1002}) {
    const size_t fork = bytes.find(be64(size));
    ASSERT_NE(fork, std::string::npos);
    bytes.replace(fork, 80, bytes.substr(bigFork, 80));
  }
  const fs::path crafted = dir / "crafted.dmg";
  writeFile(crafted, bytes);
  const Output out =
      run(hdiutil() + " attach " + quoted(crafted) + " -readwrite -noverify -nobrowse");
  EXPECT_EQ(out.status, 1) << out.text;
  EXPECT_NE(out.text.find("attach failed - damaged HFS+ volume: "), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("share blocks"), std::string::npos) << out.text;
  fs::remove(crafted);
  buildWorks(image);
}

TEST_F(HdiutilFaultTest, AFullDiskStopsAttachAndForcedDetachWithTheRealCause) {
  writeFile(dir / "stage" / "big.bin", randomBytes(6u << 20, 8));
  const fs::path image = create(dir / "stage", "Full", "16m");
  const std::string before = readFile(image);
  // Writes beyond 2 MB fail as on a full disk ("File too large"), the signal ignored.
  const std::string fullDisk = "bash -c 'ulimit -f 2048; trap \"\" XFSZ; exec \"$0\" \"$@\"' ";

  const Output attached =
      run(fullDisk + hdiutil() + " attach " + quoted(image) + " -readwrite -noverify -nobrowse");
  EXPECT_EQ(attached.status, 1) << attached.text;
  EXPECT_NE(attached.text.find("File too large"), std::string::npos) << attached.text;
  EXPECT_TRUE(fs::is_empty(mount::volumesDir())); // the half-unpacked folder is gone

  const Mount m = attach(image);
  writeFile(fs::path(m.mountPoint) / "more.txt", "more");
  const Output detached = run(fullDisk + hdiutil() + " detach " + m.device + " -force");
  EXPECT_EQ(detached.status, 1) << detached.text;
  EXPECT_NE(detached.text.find("File too large"), std::string::npos) << detached.text;
  EXPECT_NE(detached.text.find("was detached without writing its changes back"), std::string::npos)
      << detached.text;
  EXPECT_EQ(detached.text.find("busy"), std::string::npos) << detached.text;
  EXPECT_FALSE(fs::exists(m.mountPoint));
  EXPECT_EQ(readFile(image), before);
  buildWorks(image);
}

TEST_F(HdiutilFaultTest, DetachKilledDuringTheWriteBackIsRetriedWhole) {
  constexpr size_t kFiles = 3000;
  for (size_t i = 0; i < kFiles; ++i)
    writeFile(dir / "stage" / ("d" + std::to_string(i % 10)) / ("f" + std::to_string(i)), "x");
  const fs::path image = create(dir / "stage", "Busy", "64m");
  const Mount m = attach(image);
  writeFile(fs::path(m.mountPoint) / "added.txt", "added");

  Child detach({"detach", m.device, "-force"});
  ASSERT_TRUE(
      waitFor([&] { return recordText(m.device).find("state\tdetaching") != std::string::npos; }));
  detach.stop(); // inside the write-back: the image is not committed yet
  ASSERT_TRUE(detach.kill());
  // The write-back works in place, so the bytes may have begun to change; the image is still
  // a valid one holding the old tree or the new, never a mix.
  EXPECT_NO_THROW(diskimage::udif::openImage(image.string())->verify());
  const size_t seen = listed(image).size();
  EXPECT_TRUE(seen == kFiles + 10 || seen == kFiles + 10 + 1) << seen;
  EXPECT_EQ(fileCount(m.mountPoint), kFiles + 1);

  // The dead detach's device is attached again, and the retry writes it back whole.
  const Output retry = run(hdiutil() + " detach " + m.device + " -force");
  EXPECT_EQ(retry.status, 0) << retry.text;
  const std::set<std::string> paths = listed(image);
  EXPECT_EQ(paths.size(), kFiles + 10 + 1);
  EXPECT_EQ(paths.count("added.txt"), 1u);
  buildWorks(image);
}
