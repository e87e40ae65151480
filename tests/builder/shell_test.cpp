#include "builder/hosttools.h"
#include "builder/shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace {

struct Captured {
  QStringList lines;
  Shell::Log log() {
    return [this](const QString &line) { lines << line; };
  }
};

ShellResult sh(const QString &script, Captured *captured = nullptr,
               const std::optional<QString> &input = std::nullopt) {
  return Shell::run("/bin/sh", {"-c", script}, input, captured ? captured->log() : Shell::Log());
}

} // namespace

TEST(Shell, logsTheCommandLineThenTrimmedOutputs) {
  struct Case {
    QString script;
    QStringList logAfterCommand;
  } cases[] = {
      {"true", {}},
      {"printf '  \\n\\n '", {""}},
      {"printf ' out \\n'", {"out"}},
      {"printf ' err \\n' >&2", {"err"}},
      {"printf 'e1\\ne2\\n' >&2; printf 'o1\\no2\\n'", {"o1\no2", "e1\ne2"}},
      {"printf '\\377\\376' ; printf 'err' >&2", {"err"}},
  };
  for (const Case &c : cases) {
    Captured captured;
    const ShellResult result = sh(c.script, &captured);
    EXPECT_TRUE(result.ok());
    ASSERT_FALSE(captured.lines.isEmpty());
    EXPECT_EQ(captured.lines.first(), "$ sh -c " + c.script);
    EXPECT_EQ(captured.lines.mid(1), c.logAfterCommand) << c.script.toStdString();
  }

  Captured noArguments;
  EXPECT_TRUE(Shell::run("/bin/true", {}, std::nullopt, noArguments.log()).ok());
  EXPECT_EQ(noArguments.lines, QStringList{"$ true "});
}

TEST(Shell, resultKeepsOutputsAsWrittenAndTheStatus) {
  const ShellResult result = sh("printf ' a \\n'; printf '\\tb\\n' >&2; exit 3");
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.stdout, " a \n");
  EXPECT_EQ(result.stderr, "\tb\n");
  EXPECT_EQ(sh("printf 'caf\\303\\251'").stdout, QString::fromUtf8("caf\xC3\xA9"));
  EXPECT_EQ(sh("printf '\\377'").stdout, "");
  EXPECT_NE(sh("kill -9 $$").exitCode, 0);
  // Arguments reach the tool one by one, untouched by any shell.
  EXPECT_EQ(Shell::run("/bin/echo", {"a b", "$HOME", "*"}).stdout, "a b $HOME *\n");
}

TEST(Shell, aToolEndedByASignalSaysWhichOne) {
  struct Case {
    QString script;
    QString stderr;
  } cases[] = {
      {"kill -9 $$", "sh was ended by SIGKILL (Killed)\n"},
      {"printf 'partial' >&2; kill -TERM $$", "partial\nsh was ended by SIGTERM (Terminated)\n"},
      {"printf 'line\\n' >&2; kill -SEGV $$",
       "line\nsh was ended by SIGSEGV (Segmentation fault)\n"},
  };
  for (const Case &c : cases) {
    Captured captured;
    const ShellResult result = sh(c.script, &captured);
    EXPECT_FALSE(result.ok()) << c.script.toStdString();
    EXPECT_EQ(result.stderr, c.stderr) << c.script.toStdString();
    EXPECT_EQ(captured.lines.last(), c.stderr.trimmed());
  }
}

TEST(Shell, aToolThatCannotStartIsAnOrdinaryResult) {
  for (const QString &tool : {QString("/no/such/tool"), QDir::tempPath()}) {
    Captured captured;
    const ShellResult result = Shell::run(tool, {"x"}, std::nullopt, captured.log());
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_TRUE(result.stdout.isEmpty());
    EXPECT_TRUE(result.stderr.startsWith("Failed to launch " + tool + ": "))
        << result.stderr.toStdString();
    EXPECT_GT(result.stderr.size(), QString("Failed to launch " + tool + ": ").size());
    EXPECT_EQ(captured.lines, QStringList{"$ " + QFileInfo(tool).fileName() + " x"});
  }
}

TEST(Shell, standardInput) {
  EXPECT_EQ(sh("cat; echo done", nullptr, QString()).stdout, "done\n");
  EXPECT_EQ(sh("cat", nullptr, QString::fromUtf8("pass\xC3\xA9 word")).stdout,
            QString::fromUtf8("pass\xC3\xA9 word"));
  const QString big(2 * 1024 * 1024, QChar('y'));
  EXPECT_EQ(sh("cat", nullptr, big).stdout.size(), big.size());
  // A tool that ignores its input and exits early does not take the caller down.
  EXPECT_TRUE(sh("exit 0", nullptr, big).ok());

  // Without input the tool shares this process's standard input.
  const QString own = QFile::symLinkTarget("/proc/self/fd/0");
  EXPECT_EQ(sh("readlink /proc/self/fd/0").stdout.trimmed(), own);
  EXPECT_TRUE(sh("readlink /proc/self/fd/0", nullptr, QString()).stdout.startsWith("pipe:"));
}

TEST(Shell, bothPipesAreDrainedTogether) {
  // Far more than a pipe buffer on standard error while standard output stays open.
  const ShellResult result =
      sh("head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 3000000 /dev/zero | tr '\\0' o");
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.stderr.size(), 3000000);
  EXPECT_EQ(result.stdout.size(), 3000000);
}

TEST(Shell, outputsAreReadToTheirEnd) {
  // A child left behind writes after the tool itself has exited.
  Captured captured;
  const ShellResult result =
      sh("(sleep 0.2; echo late; echo late-err >&2) & echo early; echo early-err >&2", &captured);
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.stdout, "early\nlate\n");
  EXPECT_EQ(result.stderr, "early-err\nlate-err\n");
  EXPECT_EQ(captured.lines.mid(1), QStringList({"early\nlate", "early-err\nlate-err"}));
}

TEST(Shell, runsOnAnyThread) {
  ShellResult result;
  std::thread worker([&] { result = sh("echo threaded"); });
  worker.join();
  EXPECT_EQ(result.stdout, "threaded\n");
}

TEST(Shell, appleScriptFileIsRemovedAfterwards) {
  Captured captured;
  const ShellResult result = Shell::runAppleScript("display dialog \"hi\"", captured.log());
  ASSERT_FALSE(captured.lines.isEmpty());
  const QString line = captured.lines.first();
  ASSERT_TRUE(line.startsWith("$ osascript " + QDir::tempPath() + "/velmora-"))
      << line.toStdString();
  EXPECT_TRUE(line.endsWith(".applescript"));
  const QString scriptPath = line.mid(QString("$ osascript ").size());
  EXPECT_EQ(scriptPath.size(), QDir::tempPath().size() + 1 + 8 + 36 + 12);
  EXPECT_FALSE(QFile::exists(scriptPath));
  if (!QFile::exists(HostTools::executable("/usr/bin/osascript"))) {
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_TRUE(result.stderr.startsWith("Failed to launch /usr/bin/osascript: "));
  } else {
    // The stand-in knows only the Finder layout dialect.
    EXPECT_EQ(result.exitCode, 1);
  }
}

TEST(Shell, appleScriptThatCannotBeWrittenRunsNothing) {
  // A temporary "folder" that is a plain file: no script can be written under it.
  QTemporaryFile notAFolder;
  ASSERT_TRUE(notAFolder.open());
  const QByteArray saved = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(notAFolder.fileName()));
  Captured captured;
  const ShellResult result = Shell::runAppleScript("beep", captured.log());
  if (saved.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", saved);
  EXPECT_EQ(result.exitCode, -1);
  EXPECT_TRUE(result.stdout.isEmpty());
  EXPECT_TRUE(result.stderr.startsWith("Could not write AppleScript: "))
      << result.stderr.toStdString();
  EXPECT_TRUE(captured.lines.isEmpty());
}
