#include "finderlayoutscript.h"

#include "model/dmgproject.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString quoted(QString name) {
  name.replace(u'\\', QStringLiteral("\\\\"));
  name.replace(u'"', QStringLiteral("\\\""));
  return u'"' + name + u'"';
}

QString boolean(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

qint64 FinderLayoutScript::number(double value) {
  if (std::isnan(value))
    return 0;
  constexpr double low = std::numeric_limits<qint32>::min();
  constexpr double high = std::numeric_limits<qint32>::max();
  return static_cast<qint64>(std::trunc(std::clamp(value, low, high)));
}

QString FinderLayoutScript::text(const DMGProject &project, const QString &mountPoint,
                                 const std::optional<QString> &backgroundName) {
  const qint64 left = number(project.windowLeft);
  const qint64 top = number(project.windowTop);
  const qint64 right = left + number(project.windowWidth);
  const qint64 bottom = top + number(project.windowHeight);
  const QString view = QStringLiteral(" of theViewOptions to ");

  QStringList body = {
      QStringLiteral("open"),
      QStringLiteral("set current view of container window to icon view"),
      QStringLiteral("set toolbar visible of container window to false"),
      QStringLiteral("set statusbar visible of container window to false"),
      QStringLiteral("set sidebar width of container window to %1")
          .arg(project.showSidebar ? 180 : 0),
      QStringLiteral("set the bounds of container window to {%1, %2, %3, %4}")
          .arg(left)
          .arg(top)
          .arg(right)
          .arg(bottom),
      QStringLiteral("set theViewOptions to the icon view options of container window"),
      QStringLiteral("set arrangement of theViewOptions to not arranged"),
      QStringLiteral("set icon size") + view + QString::number(number(project.iconSize)),
      QStringLiteral("set text size") + view + QString::number(number(project.textSize)),
      QStringLiteral("set label position") + view +
          (project.labelOnBottom ? QStringLiteral("bottom") : QStringLiteral("right")),
      QStringLiteral("set shows icon preview") + view + boolean(project.showIconPreview),
      QStringLiteral("set shows item info") + view + boolean(project.showItemInfo),
  };
  if (backgroundName)
    body << QStringLiteral("set background picture") + view +
                QStringLiteral("file \".background:") + *backgroundName + u'"';
  for (const DMGItem &item : project.items) {
    if (item.hidden)
      continue;
    // Concatenated, not arg()-formatted: a name may itself hold "%1".
    body << QStringLiteral("set position of item ") + quoted(item.displayName) +
                QStringLiteral(" of container window to {") + QString::number(number(item.x)) +
                QStringLiteral(", ") + QString::number(number(item.y)) + u'}';
  }
  body << QStringLiteral("close") << QStringLiteral("open")
       << QStringLiteral("update without registering applications") << QStringLiteral("delay 1");

  QStringList lines = {QStringLiteral("tell application \"Finder\""),
                       QStringLiteral("    tell disk ") + quoted(QFileInfo(mountPoint).fileName())};
  for (const QString &line : body)
    lines << QStringLiteral("        ") + line;
  lines << QStringLiteral("    end tell") << QStringLiteral("end tell");
  return lines.join(u'\n');
}
