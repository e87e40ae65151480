#pragma once

#include "tooldoubles.h"

#include "model/dmgproject.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString &text, std::ostream *out) {
  *out << '"' << text.toStdString() << '"';
}

// A build driven by scripted tools, in a private temporary directory that must hold no
// build folder afterwards.
class BuilderTestBase : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A folder "Demo.app" with a file inside, and the Applications link.
  DMGProject project() const;
  // A file or folder (with a file inside when the name ends in ".app") under the sources.
  QString makeSource(const QString &name) const;

  // Runs the build; the error message when it failed.
  std::optional<QString> build(const DMGProject &project);

  QString outputPath() const { return mOutput.path() + QStringLiteral("/Out.dmg"); }
  // The mount point that the scripted attach reports.
  QString mountPoint() const;
  QString attachOutput() const;
  // Whether a log entry equals text.
  bool logged(const QString &text) const { return mLog.contains(text); }

  ToolDoubles mTools;
  QStringList mLog;

private:
  QTemporaryDir mSources;
  QTemporaryDir mOutput;
  QTemporaryDir mTemp;
  QByteArray mOldTemp;
};
