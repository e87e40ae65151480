#include "tooldoubles.h"

#include "builder/hosttools.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>

namespace {

const char *const kTools[] = {"hdiutil", "osascript", "SetFile", "iconutil", "tiffutil",
                              "sips",    "codesign",  "xcrun",   "du",       "sync"};

// Records the call, keeps a copy of the stage folder on create, answers from answers/.
const char *const kScript = R"sh(#!/bin/sh
d='@DIR@'
tool='@TOOL@'
key="$tool"
[ "$tool" = hdiutil ] && key="$tool.$1"
n=$(cat "$d/seq"); n=$((n + 1)); echo "$n" > "$d/seq"
c=$(cat "$d/count.$key" 2>/dev/null || echo 0); c=$((c + 1)); echo "$c" > "$d/count.$key"
rec="$d/calls/$(printf %06d "$n")"
printf '%s\0' "$tool" "$@" > "$rec.args"
for a in "$@"; do [ "$a" = -stdinpass ] && cat > "$rec.stdin"; done
[ "$key" = hdiutil.create ] && cp -a "$3" "$d/staged"
[ "$tool" = osascript ] && cp "$1" "$d/script"
[ "$tool" = iconutil ] && cp -a "$3" "$d/iconset"
[ "$tool" = tiffutil ] && cp "$2" "$d/tiff-1x.png" && cp "$3" "$d/tiff-2x.png"
a="$d/answers/$key.$c"
[ -d "$a" ] || a="$d/answers/$key"
if [ -d "$a" ]; then
  cat "$a/out"
  cat "$a/err" >&2
  exit "$(cat "$a/code")"
fi
exit 0
)sh";

} // namespace

ToolDoubles::ToolDoubles() {
  const QString dir = mDir.path();
  QDir(dir).mkpath(QStringLiteral("calls"));
  QDir(dir).mkpath(QStringLiteral("answers"));
  writeFile(dir + QStringLiteral("/seq"), "0\n");
  for (const char *tool : kTools) {
    const QString path = dir + u'/' + QLatin1String(tool);
    writeFile(path, QString::fromLatin1(kScript)
                        .replace(QStringLiteral("@DIR@"), dir)
                        .replace(QStringLiteral("@TOOL@"), QLatin1String(tool))
                        .toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  HostTools::setToolFolder(dir);
}

ToolDoubles::~ToolDoubles() {
  HostTools::setToolFolder({});
}

void ToolDoubles::answer(const QString &key, int exitCode, const QString &out, const QString &err,
                         int call) {
  const QString folder = mDir.path() + QStringLiteral("/answers/") + key +
                         (call > 0 ? u'.' + QString::number(call) : QString());
  QDir().mkpath(folder);
  writeFile(folder + QStringLiteral("/out"), out.toUtf8());
  writeFile(folder + QStringLiteral("/err"), err.toUtf8());
  writeFile(folder + QStringLiteral("/code"), QByteArray::number(exitCode));
}

int ToolDoubles::nextSequence() {
  const int n = readFile(mDir.path() + QStringLiteral("/seq")).trimmed().toInt() + 1;
  writeFile(mDir.path() + QStringLiteral("/seq"), QByteArray::number(n) + '\n');
  return n;
}

void ToolDoubles::recordWait(std::chrono::milliseconds time) {
  const QString record =
      mDir.path() + QStringLiteral("/calls/%1.wait").arg(nextSequence(), 6, 10, QChar(u'0'));
  writeFile(record, QByteArray::number(qint64(time.count())));
}

QList<ToolCall> ToolDoubles::calls() const {
  QList<ToolCall> calls;
  const QDir dir(mDir.path() + QStringLiteral("/calls"));
  for (const QString &name : dir.entryList({QStringLiteral("*.args"), QStringLiteral("*.wait")},
                                           QDir::Files, QDir::Name)) {
    const QByteArray bytes = readFile(dir.filePath(name));
    ToolCall call;
    if (name.endsWith(QLatin1String(".wait"))) {
      call.waitMs = bytes.toLongLong();
      calls.append(call);
      continue;
    }
    QList<QByteArray> pieces = bytes.split('\0');
    pieces.removeLast(); // the empty piece after the last terminator
    call.tool = QString::fromUtf8(pieces.takeFirst());
    for (const QByteArray &piece : pieces)
      call.arguments.append(QString::fromUtf8(piece));
    const QString input = dir.filePath(name.chopped(5) + QStringLiteral(".stdin"));
    if (QFile::exists(input))
      call.input = readFile(input);
    calls.append(call);
  }
  return calls;
}

QList<ToolCall> ToolDoubles::callsOf(const QString &prefix) const {
  QList<ToolCall> matching;
  for (const ToolCall &call : calls()) {
    if (!call.waitMs && call.commandLine().startsWith(prefix))
      matching.append(call);
  }
  return matching;
}

QString ToolDoubles::copyOf(const QString &what) const {
  return mDir.path() + u'/' + what;
}
