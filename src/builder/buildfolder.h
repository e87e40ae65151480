#pragma once

#include <QString>

#include <functional>

// The folder one build works in, "<temp>/velmora-build-<UUID>", and what killed builds left.
//
// A build holds a lock (flock) on its folder for as long as it runs, and the folder holds the
// empty file ".builder" to say that it is kept so; the lock ends with the process, however it
// ends. When the build is over the folder is renamed "velmora-removing-<UUID>" and deleted by a
// background process that takes the lock over and outlives the application. A marked folder
// that no process holds was left by a killed build or a killed deletion: clearLeftovers()
// detaches the images attached from it and deletes it in the background too.
class BuildFolder {
public:
  using Log = std::function<void(const QString &)>;

  // Creates a new build folder in `temp`, an existing folder; throws BuildError when it cannot.
  // `log` is told what the removal could not remove.
  BuildFolder(const QString &temp, Log log);
  // Removes the folder: moved aside at once, deleted in the background.
  ~BuildFolder();
  BuildFolder(const BuildFolder &) = delete;
  BuildFolder &operator=(const BuildFolder &) = delete;

  const QString &path() const { return mPath; }

  // Detaches the images attached from build folders in `temp` that no process holds any more,
  // and deletes those folders in the background. What cannot be cleared now (an image that
  // will not detach) is left for a later call; nothing is reported.
  static void clearLeftovers(const QString &temp);

private:
  QString mPath;
  int mLock = -1;
  Log mLog;
};
