// A new output file never shows a partial under its name, and what a killed writer left under
// a hidden name is removed by the next writer of the same output, never one a writer holds.
#include "diskfixture.h"

#include "diskimage/io/outputfile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace diskimage;
namespace fs = std::filesystem;

namespace {

struct OutputFileTest : ::testing::Test {
  fs::path dir = diskfixture::scratchDir();
  void TearDown() override { fs::remove_all(dir); }

  // Names that appeared in `dir` (created or moved in) while `work` ran.
  template <typename Work> std::set<std::string> namesMadeDuring(Work work) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    work();
    std::set<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
      for (char *p = buffer; p < buffer + n;) {
        const auto *event = reinterpret_cast<const inotify_event *>(p);
        names.insert(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    ::close(watch);
    return names;
  }

  void writeOutput(const std::string &bytes) {
    OutputFile file((dir / "out.dmg").string());
    file.device().writeAt(0, bytes.data(), bytes.size());
    file.commit();
  }
};

// A writer holding the hidden file `path` locked, as a convert between its link and its
// rename does, until it is killed.
pid_t holdLocked(const fs::path &path) {
  int ready[2];
  EXPECT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ::flock(fd, LOCK_EX);
    (void)!::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  char c;
  EXPECT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  return pid;
}

void kill(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

} // namespace

TEST_F(OutputFileTest, ANewOutputAppearsWholeUnderItsNameAndAReplacedOneByARename) {
  const std::set<std::string> fresh = namesMadeDuring([&] { writeOutput("first"); });
  EXPECT_EQ(fresh, std::set<std::string>{"out.dmg"});
  EXPECT_EQ(diskfixture::readFile(dir / "out.dmg"), "first");

  // linkat cannot replace a file: an existing one goes by a rename from a hidden name.
  const std::set<std::string> replaced = namesMadeDuring([&] { writeOutput("second"); });
  EXPECT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced.count("out.dmg"), 1u);
  EXPECT_EQ(diskfixture::readFile(dir / "out.dmg"), "second");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(OutputFileTest, HiddenFilesOfDeadWritersGoWithTheNextWriteAndLiveOnesStay) {
  const fs::path dead = dir / ".out.dmg.k1LLed";
  const fs::path live = dir / ".out.dmg.Alive0";
  const pid_t killed = holdLocked(dead);
  kill(killed);
  const pid_t running = holdLocked(live);
  // Not ours to take: another output's partial, a name of another form, a folder.
  const fs::path others[] = {dir / ".other.dmg.k1LLed", dir / ".out.dmg.toolong1",
                             dir / ".out.dmg.short", dir / "out.dmg.k1LLed"};
  for (const fs::path &other : others)
    diskfixture::writeFile(other, "keep");
  fs::create_directory(dir / ".out.dmg.folder");

  writeOutput("new");
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  for (const fs::path &other : others)
    EXPECT_TRUE(fs::exists(other)) << other;
  EXPECT_TRUE(fs::is_directory(dir / ".out.dmg.folder"));
  EXPECT_EQ(diskfixture::readFile(dir / "out.dmg"), "new");

  kill(running);
  OutputFile::removeStalePartials((dir / "out.dmg").string());
  EXPECT_FALSE(fs::exists(live));
}
