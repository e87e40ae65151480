// Builds killed by their process id while a step runs, and the build after them, all with the
// real tool stand-ins: the next build clears what the killed one left (its build folder, with
// folders its owner cannot write, and its attached image) and works.
#include "leftovers.h"
#include "realtools.h"
#include "support/testfiles.h"
#include "support/toolrun.h"

#include "builder/builderror.h"
#include "builder/dmgbuilder.h"
#include "builder/hosttools.h"
#include "model/dmgproject.h"
#include "model/projectfile.h"
#include "render/builtinarrowlibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct KillCase {
  const char *name;
  const char *tool; // the tool that waits, standing for the step at which the build is killed
  const char *verb; // its first argument, when the tool has several steps
  bool leavesDevice;
  bool converting;
};

void PrintTo(const KillCase &c, std::ostream *out) {
  *out << c.name;
}

class KilledBuildTest : public ::testing::TestWithParam<KillCase> {
protected:
  void SetUp() override {
    mOldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", mTemp.path().toLocal8Bit());
  }
  void TearDown() override {
    qputenv("TMPDIR", mOldTemp);
    if (mWaiter > 0)
      ::kill(mWaiter, SIGKILL);
    if (!mReadOnly.isEmpty())
      makeWritable(mReadOnly);
  }

  QString path(const QString &name) const { return mDir.path() + u'/' + name; }

  // Demo.app holds a folder and a file that nobody may write.
  DMGProject project() {
    mReadOnly = writeReadOnlyApp(path("src/Demo.app"));
    DMGItem app;
    app.sourcePath = path("src/Demo.app");
    app.displayName = QStringLiteral("Demo.app");
    DMGProject project = DMGProject::templateProject(
        BuiltInArrowLibrary::defaultArrowPath(), QStringLiteral("Killed"),
        {{app, DMGItem::applicationsLink({450, 166})}});
    project.format = DMGFormat::compressed;
    return project;
  }

  // Runs the build in a process of its own and kills it, by its process id, once the waiting
  // tool has started.
  void killWhileWaiting(const DMGProject &project, const KillCase &c) {
    const QString marker = path("waiting");
    const QString verb = QLatin1String(c.verb);
    const QString tools = realToolsWith(
        path("tools"), QLatin1String(c.tool),
        (verb.isEmpty() ? QString() : "[ \"$1\" = " + verb + " ] || exec \"$REAL\" \"$@\"\n") +
            "echo $$ > '" + marker + "'\nexec sleep 300");
    ASSERT_TRUE(ProjectFile::write(project, path("project.velmora")));
    QProcess builder;
    builder.start(QCoreApplication::applicationDirPath() + "/build_project",
                  {"--tools", tools, path("project.velmora"), output()});
    ASSERT_TRUE(builder.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (readFile(marker).trimmed().isEmpty() && clock.elapsed() < 120000 &&
           builder.state() == QProcess::Running)
      QThread::msleep(20);
    mWaiter = readFile(marker).trimmed().toInt();
    ASSERT_GT(mWaiter, 0) << builder.readAll().toStdString();
    ::kill(pid_t(builder.processId()), SIGKILL);
    ASSERT_TRUE(builder.waitForFinished());
    // The tool it was running goes with it.
    for (int wait = 0; wait < 500 && ::kill(mWaiter, 0) == 0; ++wait)
      QThread::msleep(10);
    EXPECT_NE(::kill(mWaiter, 0), 0) << "the killed build's tool still runs";
  }

  QString output() const { return path("out/Killed.dmg"); }

  QTemporaryDir mDir;
  QTemporaryDir mTemp;
  QByteArray mOldTemp;
  QString mReadOnly;
  pid_t mWaiter = 0;
};

} // namespace

TEST_P(KilledBuildTest, NextBuildClearsWhatTheKilledOneLeft) {
  const KillCase &c = GetParam();
  const DMGProject project = this->project();
  writeFile(output(), "the previous image");
  killWhileWaiting(project, c);
  ASSERT_GT(mWaiter, 0);

  // What the kill left: the build folder, from the attach on the image attached, and from the
  // convert on the previous image under a hidden name.
  EXPECT_EQ(QDir(mTemp.path()).entryList({"velmora-build-*"}, QDir::Dirs).size(), 1);
  EXPECT_EQ(Leftovers::devices().size(), c.leavesDevice ? 1 : 0) << c.name;
  const QString out = path("out");
  const QStringList aside =
      QDir(out).entryList({".velmora-previous-*"}, QDir::Files | QDir::Hidden);
  if (c.converting) {
    EXPECT_FALSE(QFile::exists(output()));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(out + u'/' + aside[0]), "the previous image");
  } else {
    EXPECT_EQ(readFile(output()), "the previous image");
    EXPECT_TRUE(aside.isEmpty());
  }

  QStringList log;
  DMGBuilder builder([&log](const QString &line) { log.append(line); },
                     [](std::chrono::milliseconds) {});
  try {
    builder.build(project, QUrl::fromLocalFile(output()));
  } catch (const BuildError &error) {
    ADD_FAILURE() << error.message().toStdString();
  }
  EXPECT_EQ(log.value(log.size() - 1), "✅ Done: " + output()) << log.join(u'\n').toStdString();
  const ToolRun tested = runProgram("7zz", {"t", output()});
  EXPECT_TRUE(tested.out.contains("Everything is Ok")) << (tested.out + tested.err).toStdString();

  EXPECT_EQ(Leftovers::buildFolders(mTemp.path()), QStringList());
  EXPECT_EQ(Leftovers::devices(), QStringList());
  EXPECT_EQ(QDir(HostTools::volumesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList());
}

INSTANTIATE_TEST_SUITE_P(Steps, KilledBuildTest,
                         ::testing::Values(KillCase{"WhileMeasuring", "du", "", false, false},
                                           KillCase{"WhileLayingOut", "osascript", "", true, false},
                                           KillCase{"WhileConverting", "hdiutil", "convert", false,
                                                    true}),
                         [](const auto &info) { return std::string(info.param.name); });
