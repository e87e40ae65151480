#pragma once

#include "builder/builderror.h"
#include "state/appstate.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

// A build runner that logs its lines, then waits until the test lets it finish, with an
// error message or successfully.
struct BlockingBuild {
  struct Shared {
    std::atomic<bool> release = false;
    QString error;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();

  AppState::BuildRunner runner(QStringList lines) const {
    return [shared = shared, lines](const DMGProject &, const QUrl &,
                                    const AppState::LogFunction &log) {
      for (const QString &line : lines)
        log(line);
      while (!shared->release)
        std::this_thread::yield();
      if (!shared->error.isEmpty())
        throw BuildError(shared->error);
    };
  }
  void succeed() const { shared->release = true; }
  // Lets the build finish when the guard goes, so a failed test never waits for it forever.
  struct Guard {
    const BlockingBuild &build;
    ~Guard() { build.succeed(); }
  };
  void fail(const QString &message) const {
    shared->error = message;
    shared->release = true;
  }
};
