#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

// Starts writing the files the build made to disk on a thread of its own, so that the syncs
// later in the build find little left to write: the disk works while the Finder layout runs.
// Only hands the files' pages to the disk (sync_file_range), waiting for nothing; the syncs
// still make sure everything is written.
class WriteOut {
public:
  // The files at `paths`, and every file in the folders among them (links are not followed).
  explicit WriteOut(QStringList paths);
  // Stops after the file at hand.
  ~WriteOut();
  WriteOut(const WriteOut &) = delete;
  WriteOut &operator=(const WriteOut &) = delete;

private:
  std::atomic<bool> mStop = false;
  std::thread mThread;
};
