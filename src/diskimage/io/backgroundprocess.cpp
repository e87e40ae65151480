#include "diskimage/io/backgroundprocess.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace diskimage {

pid_t startInBackground(std::vector<std::string> argv, int keep) {
  // posix_spawn sets no niceness (and no idle policy), so nice starts the program.
  argv.insert(argv.begin(), {"/usr/bin/nice", "-n", "19"});
  std::vector<char *> args;
  for (std::string &arg : argv)
    args.push_back(arg.data());
  args.push_back(nullptr);
  // A descriptor that is 3 already is moved first, so that it survives the other moves.
  const int moved = keep == 3 ? ::fcntl(keep, F_DUPFD_CLOEXEC, 4) : -1;
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attributes);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null", O_RDWR, 0);
  if (keep >= 0)
    posix_spawn_file_actions_adddup2(&files, moved >= 0 ? moved : keep, 3);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int started = ::posix_spawn(&pid, args[0], &files, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (moved >= 0)
    ::close(moved);
  return started == 0 ? pid : -1;
}

} // namespace diskimage
