#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

// One recorded event: a tool run (its file name, arguments and, when it read the password
// from standard input, that input) or a wait of the builder.
struct ToolCall {
  QString tool;
  QStringList arguments;
  std::optional<QByteArray> input;
  std::optional<qint64> waitMs;

  QString commandLine() const { return (QStringList{tool} + arguments).join(u' '); }
};

// Scripted stand-ins for every tool the builder runs. Each is a small shell script in a
// private folder that records its arguments and answers with canned output and exit code;
// while the doubles live, the builder runs its tools from that folder.
class ToolDoubles {
public:
  ToolDoubles();
  ~ToolDoubles();

  // The answer of a tool ("du", "sync", "osascript", …; hdiutil by verb: "hdiutil.attach").
  // With call > 0 only that call (counted from 1) answers so; others use the general answer.
  void answer(const QString &key, int exitCode, const QString &out = {}, const QString &err = {},
              int call = 0);

  // Records a wait of the builder among the tool runs.
  void recordWait(std::chrono::milliseconds time);

  // Everything recorded, in order.
  QList<ToolCall> calls() const;
  // The tool runs whose command line starts with the given text.
  QList<ToolCall> callsOf(const QString &prefix) const;

  // Copies the doubles keep: "staged" (the stage folder when the image is created),
  // "script" (the script osascript ran), "iconset" (the folder iconutil converted),
  // "tiff-1x.png" and "tiff-2x.png" (the pictures tiffutil combined).
  QString copyOf(const QString &what) const;

private:
  int nextSequence();

  QTemporaryDir mDir;
};
