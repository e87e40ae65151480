#include "workspaceicons.h"

#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

void paintFolder(QPainter &painter, const QRectF &r, bool applications) {
  const double w = r.width();
  const double h = r.height();
  const QRectF back(r.left() + 0.04 * w, r.top() + 0.16 * h, 0.92 * w, 0.70 * h);
  QPainterPath tab;
  tab.addRoundedRect(QRectF(back.left(), back.top() - 0.07 * h, 0.38 * w, 0.16 * h), 0.03 * w,
                     0.03 * w);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(88, 160, 222));
  painter.drawPath(tab);
  painter.drawRoundedRect(back, 0.04 * w, 0.04 * w);
  const QRectF front(back.left(), back.top() + 0.1 * h, back.width(), back.height() - 0.1 * h);
  QLinearGradient fill(front.topLeft(), front.bottomLeft());
  fill.setColorAt(0, QColor(136, 198, 245));
  fill.setColorAt(1, QColor(102, 174, 232));
  painter.setBrush(fill);
  painter.drawRoundedRect(front, 0.04 * w, 0.04 * w);
  if (!applications)
    return;
  // The engraved "A" of the Applications folder.
  const QPointF c = front.center();
  const double s = front.height() * 0.28;
  QPainterPath a;
  a.moveTo(c.x() - s, c.y() + s);
  a.lineTo(c.x(), c.y() - s);
  a.lineTo(c.x() + s, c.y() + s);
  a.moveTo(c.x() - s * 0.55, c.y() + s * 0.3);
  a.lineTo(c.x() + s * 0.55, c.y() + s * 0.3);
  painter.setPen(QPen(QColor(60, 128, 196), std::max(1.0, 0.06 * w), Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(a);
}

void paintApplication(QPainter &painter, const QRectF &r) {
  const QRectF tile =
      r.adjusted(0.1 * r.width(), 0.1 * r.height(), -0.1 * r.width(), -0.1 * r.height());
  QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
  fill.setColorAt(0, QColor(120, 120, 132));
  fill.setColorAt(1, QColor(64, 64, 76));
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(tile, 0.22 * tile.width(), 0.22 * tile.width());
  const double d = tile.width() * 0.46;
  painter.setBrush(QColor(235, 235, 240));
  painter.drawEllipse(QRectF(tile.center().x() - d / 2, tile.center().y() - d / 2, d, d));
}

void paintPage(QPainter &painter, const QRectF &r, const QString &extension) {
  const double w = r.width();
  const double h = r.height();
  const QRectF page(r.left() + 0.18 * w, r.top() + 0.06 * h, 0.64 * w, 0.88 * h);
  const double fold = 0.2 * w;
  QPainterPath sheet;
  sheet.moveTo(page.topLeft());
  sheet.lineTo(page.right() - fold, page.top());
  sheet.lineTo(page.right(), page.top() + fold);
  sheet.lineTo(page.bottomRight());
  sheet.lineTo(page.bottomLeft());
  sheet.closeSubpath();
  painter.setPen(QPen(QColor(170, 170, 170), std::max(0.5, 0.012 * w)));
  painter.setBrush(Qt::white);
  painter.drawPath(sheet);
  QPainterPath corner;
  corner.moveTo(page.right() - fold, page.top());
  corner.lineTo(page.right() - fold, page.top() + fold);
  corner.lineTo(page.right(), page.top() + fold);
  corner.closeSubpath();
  painter.setBrush(QColor(226, 226, 226));
  painter.drawPath(corner);
  if (extension.isEmpty())
    return;
  QFont font = painter.font();
  font.setPixelSize(std::max(1, int(0.13 * h)));
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(120, 120, 120));
  const QRectF label(page.left(), page.top() + 0.62 * page.height(), page.width(),
                     0.2 * page.height());
  painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, extension.toUpper().left(5));
}

} // namespace

WorkspaceIcons::Kind WorkspaceIcons::kindOfFile(const QString &path) {
  if (QDir::cleanPath(path) == QStringLiteral("/Applications"))
    return Kind::applicationsFolder;
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists())
    return Kind::genericData;
  if (info.isDir())
    return info.suffix().compare(QStringLiteral("app"), Qt::CaseInsensitive) == 0
               ? Kind::application
               : Kind::folder;
  return Kind::document;
}

void WorkspaceIcons::paint(QPainter &painter, const QRectF &rect, Kind kind,
                           const QString &extension) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  switch (kind) {
  case Kind::applicationsFolder:
  case Kind::folder:
    paintFolder(painter, rect, kind == Kind::applicationsFolder);
    break;
  case Kind::application:
    paintApplication(painter, rect);
    break;
  case Kind::document:
    paintPage(painter, rect, extension);
    break;
  case Kind::genericData:
    paintPage(painter, rect, {});
    break;
  }
  painter.restore();
}
