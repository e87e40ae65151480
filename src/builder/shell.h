#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a finished (or unstartable) tool left behind.
struct ShellResult {
  // The termination status; -1 when the tool could not be started or the script not written.
  qint32 exitCode = 0;
  // Everything written to standard output, as UTF-8, untrimmed; empty when not valid UTF-8.
  QString stdout;
  // Likewise for standard error; for a tool that could not start, the failure message; for
  // one ended by a signal, a last line naming the signal.
  QString stderr;

  bool ok() const { return exitCode == 0; }
};

// Runs command-line tools, blocking the calling thread until they exit. Nothing is thrown and
// nothing survives from one call to the next.
namespace Shell {

using Log = std::function<void(const QString &)>;

// Runs the executable at the absolute path `tool` with `arguments` as they stand (no shell in
// between). `input`, when given (also when empty), is written to the tool's standard input,
// which is then closed; without it the tool inherits this process's standard input. With a
// log, the command line is logged before the launch and the trimmed standard output, then
// standard error, after the exit. A tool still running when this process ends gets SIGTERM.
ShellResult run(const QString &tool, const QStringList &arguments,
                const std::optional<QString> &input = std::nullopt, const Log &log = {});

// Writes `script` to a temporary file, runs it with /usr/bin/osascript and removes the file.
ShellResult runAppleScript(const QString &script, const Log &log = {});

} // namespace Shell
