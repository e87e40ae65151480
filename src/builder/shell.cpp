#include "shell.h"

#include "fspath.h"
#include "hosttools.h"
#include "stagefiles.h"
#include "tempfolder.h"

#include "model/strictutf8.h"
#include "model/uuidtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

// One output stream of a tool: a pipe of our own, read to its end on a thread, so that what
// the tool (or a child it leaves behind) writes is collected until the last writer closes it.
class OutputPipe {
public:
  OutputPipe() {
    if (::pipe2(mEnds, O_CLOEXEC) != 0)
      mEnds[0] = mEnds[1] = -1;
  }
  ~OutputPipe() {
    closeWriteEnd();
    if (mReader.joinable())
      mReader.join();
    if (mEnds[0] >= 0)
      ::close(mEnds[0]);
  }
  OutputPipe(const OutputPipe &) = delete;
  OutputPipe &operator=(const OutputPipe &) = delete;

  bool isOpen() const { return mEnds[0] >= 0; }
  // In the child, between fork and exec: the write end becomes the stream `fd`.
  void attachInChild(int fd) const { ::dup2(mEnds[1], fd); }
  // In this process, once the tool is started (or failed to start).
  void startReading() {
    closeWriteEnd();
    mReader = std::thread([this] {
      char buffer[65536];
      for (;;) {
        const ssize_t count = ::read(mEnds[0], buffer, sizeof buffer);
        if (count > 0)
          mBytes.append(buffer, count);
        else if (count == 0 || errno != EINTR)
          break;
      }
    });
  }
  QByteArray takeAll() {
    if (mReader.joinable())
      mReader.join();
    return std::move(mBytes);
  }

private:
  void closeWriteEnd() {
    if (mEnds[1] >= 0)
      ::close(mEnds[1]);
    mEnds[1] = -1;
  }

  int mEnds[2] = {-1, -1};
  std::thread mReader;
  QByteArray mBytes;
};

// The line that names the signal that ended a tool, so its failure never reads as empty.
QString signalText(const QString &name, int signal, const QString &before) {
  const char *abbreviation = signal > 0 ? ::sigabbrev_np(signal) : nullptr;
  const char *description = signal > 0 ? ::strsignal(signal) : nullptr;
  QString text = name + QStringLiteral(" was ended by ");
  text += abbreviation ? QStringLiteral("SIG") + QString::fromLatin1(abbreviation)
                       : QStringLiteral("a signal");
  if (description)
    text += QStringLiteral(" (") + QString::fromLocal8Bit(description) + u')';
  const bool newLine = !before.isEmpty() && !before.endsWith(u'\n');
  return (newLine ? QStringLiteral("\n") : QString()) + text + u'\n';
}

} // namespace

ShellResult Shell::run(const QString &tool, const QStringList &arguments,
                       const std::optional<QString> &input, const Log &log) {
  if (log)
    log(QStringLiteral("$ ") + QFileInfo(tool).fileName() + QLatin1Char(' ') +
        arguments.join(QLatin1Char(' ')));

  OutputPipe out;
  OutputPipe err;
  if (!out.isOpen() || !err.isOpen())
    return {-1, QString(),
            QStringLiteral("Failed to launch ") + tool + QStringLiteral(": ") +
                describeErrno(errno)};

  QProcess process;
  // A path, never a name looked up on PATH.
  process.setProgram(QDir::current().absoluteFilePath(HostTools::executable(tool)));
  process.setArguments(arguments);
  if (!input)
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  const pid_t parent = ::getpid();
  process.setChildProcessModifier([&out, &err, parent] {
    out.attachInChild(STDOUT_FILENO);
    err.attachInChild(STDERR_FILENO);
    // A tool ends with the process that runs it: killed, that one leaves no tool working on.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
      ::_exit(127);
  });
  process.start(QIODevice::ReadWrite);
  const bool started = process.waitForStarted(-1);
  out.startReading();
  err.startReading();
  if (!started)
    return {-1, QString(),
            QStringLiteral("Failed to launch ") + tool + QStringLiteral(": ") +
                process.errorString()};

  if (input) {
    process.write(input->toUtf8());
    process.closeWriteChannel();
  }
  // Both outputs are drained on their own threads from the launch on, so a tool that fills
  // one pipe never blocks on the other; each is read until its last writer closes it.
  process.waitForFinished(-1);
  const QByteArray stdoutBytes = out.takeAll();
  const QByteArray stderrBytes = err.takeAll();

  ShellResult result;
  result.exitCode = process.exitCode();
  if (process.exitStatus() == QProcess::CrashExit && result.exitCode == 0)
    result.exitCode = -1;
  result.stdout = decodeStrictUtf8(stdoutBytes).value_or(QString());
  result.stderr = decodeStrictUtf8(stderrBytes).value_or(QString());
  if (process.exitStatus() == QProcess::CrashExit)
    result.stderr += signalText(QFileInfo(tool).fileName(), process.exitCode(), result.stderr);
  if (log) {
    if (!result.stdout.isEmpty())
      log(result.stdout.trimmed());
    if (!result.stderr.isEmpty())
      log(result.stderr.trimmed());
  }
  return result;
}

ShellResult Shell::runAppleScript(const QString &script, const Log &log) {
  const QString path = TempFolder::path() + QStringLiteral("/velmora-") +
                       uuidText(QUuid::createUuid()) + QStringLiteral(".applescript");
  // A new file of its own. Run once and removed, it needs no flush to disk, which would wait
  // for whatever the disk is busy with.
  if (const std::optional<QString> failed = StageFiles::writeNewFile(path, script.toUtf8()))
    return {-1, QString(), QStringLiteral("Could not write AppleScript: ") + *failed};
  ShellResult result = run(QStringLiteral("/usr/bin/osascript"), {path}, std::nullopt, log);
  QFile::remove(path);
  return result;
}
