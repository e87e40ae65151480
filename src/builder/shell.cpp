#include "shell.h"

#include "hosttools.h"

#include "model/strictutf8.h"
#include "model/uuidtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

ShellResult Shell::run(const QString &tool, const QStringList &arguments,
                       const std::optional<QString> &input, const Log &log) {
  if (log)
    log(QStringLiteral("$ ") + QFileInfo(tool).fileName() + QLatin1Char(' ') +
        arguments.join(QLatin1Char(' ')));

  QProcess process;
  // A path, never a name looked up on PATH.
  process.setProgram(QDir::current().absoluteFilePath(HostTools::executable(tool)));
  process.setArguments(arguments);
  if (!input)
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.start(QIODevice::ReadWrite);
  if (!process.waitForStarted(-1))
    return {-1, QString(),
            QStringLiteral("Failed to launch ") + tool + QStringLiteral(": ") +
                process.errorString()};

  if (input) {
    process.write(input->toUtf8());
    process.closeWriteChannel();
  }
  // While waiting, QProcess keeps writing the input and reads both output pipes as data
  // arrives, so a tool that fills one pipe never blocks on the other.
  process.waitForFinished(-1);

  ShellResult result;
  result.exitCode = process.exitCode();
  if (process.exitStatus() == QProcess::CrashExit && result.exitCode == 0)
    result.exitCode = -1;
  result.stdout = decodeStrictUtf8(process.readAllStandardOutput()).value_or(QString());
  result.stderr = decodeStrictUtf8(process.readAllStandardError()).value_or(QString());
  if (log) {
    if (!result.stdout.isEmpty())
      log(result.stdout.trimmed());
    if (!result.stderr.isEmpty())
      log(result.stderr.trimmed());
  }
  return result;
}

ShellResult Shell::runAppleScript(const QString &script, const Log &log) {
  const QString path = QDir::tempPath() + QStringLiteral("/velmora-") +
                       uuidText(QUuid::createUuid()) + QStringLiteral(".applescript");
  QSaveFile file(path);
  const QByteArray bytes = script.toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return {-1, QString(), QStringLiteral("Could not write AppleScript: ") + file.errorString()};
  ShellResult result = run(QStringLiteral("/usr/bin/osascript"), {path}, std::nullopt, log);
  QFile::remove(path);
  return result;
}
