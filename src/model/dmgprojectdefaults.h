#pragma once

#include "codablecolor.h"
#include "dmgitem.h"
#include "dmgoverlayimage.h"
#include "dmgtextoverlay.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

struct DMGProject;

// The factory values of a new document and the default layout of its items.
namespace DMGProjectDefaults {

inline constexpr double windowWidth = 600;
// Title bar included.
inline constexpr double windowHeight = 360;
inline constexpr double windowLeft = 200;
inline constexpr double windowTop = 120;
inline constexpr double iconSize = 80;
inline constexpr double textSize = 12;
// x of the first item's slot centre.
inline constexpr double appIconX = 169;
// x of the Applications link's slot centre.
inline constexpr double applicationsX = 450;
inline constexpr CodableColor gradientStart{0.55, 0.55, 0.58, 1};
inline constexpr CodableColor gradientEnd{1, 1, 1, 1};
inline constexpr double gradientAngle = 0;
inline const QString defaultArrowID = QStringLiteral("arrow_velmora_swoosh");
// The default arrow's box, the same for every content size: centred on the new-document
// window's vertical middle, between the first item and the Applications link.
inline constexpr double defaultArrowX = 245.67;
inline constexpr double defaultArrowY = 145.507;
inline constexpr double defaultArrowWidth = 152.919;
inline constexpr double defaultArrowHeight = 40.9853;

// Centre of the k-th item slot (k from 0) in the project's window: the first at the vertical
// middle, then rows of two, 150 points apart and 120 points down, kept 80 points from the
// right edge and 60 points from the content's bottom.
QPointF appSlot(qint64 k, const DMGProject &project);

// The items laid out again in the project's window: links at the Applications point, other
// visible items in slot order, hidden items untouched. An Applications link is appended when
// no visible one exists.
QList<DMGItem> repositionItems(const QList<DMGItem> &items, const DMGProject &project);

// A new Applications link at (applicationsX, half the content height).
DMGItem applicationsItem(const DMGProject &project);

// "Drag and Drop to install", named "textObject" + index, in a centred box 24 points above the
// content's bottom.
DMGTextOverlay makeDefaultInstallText(const QSizeF &contentSize, qint64 index = 1);

// The default arrow at its box, showing the picture file at that path.
DMGOverlayImage makeDefaultArrowOverlay(const QString &picturePath);

// The default arrow when its picture file can be had (the built-in arrow library's, which the
// caller asks), else none.
QList<DMGOverlayImage> defaultOverlays(const std::optional<QString> &arrowPicture);
QList<DMGTextOverlay> defaultTextOverlays(const QSizeF &contentSize);

} // namespace DMGProjectDefaults
