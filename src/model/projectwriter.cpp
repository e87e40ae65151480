#include "projectfile.h"
#include "uuidtext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace {

// Builds the JSON tree; remembers the first Double that has no JSON form. QJsonDocument would
// write such a value as null, which no reader takes back.
class Writer {
public:
  std::optional<QString> nonFinitePath;

  QJsonObject project(const DMGProject &p) {
    QJsonObject o;
    o["volumeName"] = text(p.volumeName);
    o["format"] = rawValue(p.format);
    o["filesystem"] = rawValue(p.filesystem);
    o["windowWidth"] = number(p.windowWidth, "windowWidth");
    o["windowHeight"] = number(p.windowHeight, "windowHeight");
    o["windowLeft"] = number(p.windowLeft, "windowLeft");
    o["windowTop"] = number(p.windowTop, "windowTop");
    o["iconSize"] = number(p.iconSize, "iconSize");
    o["textSize"] = number(p.textSize, "textSize");
    o["labelOnBottom"] = p.labelOnBottom;
    o["showSidebar"] = p.showSidebar;
    o["showIconPreview"] = p.showIconPreview;
    o["showItemInfo"] = p.showItemInfo;
    o["backgroundKind"] = rawValue(p.backgroundKind);
    o["backgroundColor"] = color(p.backgroundColor, "backgroundColor");
    o["gradientStart"] = color(p.gradientStart, "gradientStart");
    o["gradientEnd"] = color(p.gradientEnd, "gradientEnd");
    o["gradientAngle"] = number(p.gradientAngle, "gradientAngle");
    o["backgroundImagePath"] = text(p.backgroundImagePath);
    o["backgroundImageFit"] = rawValue(p.backgroundImageFit);
    o["backgroundImageScale"] = number(p.backgroundImageScale, "backgroundImageScale");
    o["backgroundImageOffsetX"] = number(p.backgroundImageOffsetX, "backgroundImageOffsetX");
    o["backgroundImageOffsetY"] = number(p.backgroundImageOffsetY, "backgroundImageOffsetY");
    o["volumeIconPath"] = text(p.volumeIconPath);
    o["items"] = list(p.items, "items", &Writer::item);
    o["overlayImages"] = list(p.overlayImages, "overlayImages", &Writer::overlayImage);
    o["textOverlays"] = list(p.textOverlays, "textOverlays", &Writer::textOverlay);
    o["licenseEnabled"] = p.licenseEnabled;
    o["licenseText"] = text(p.licenseText);
    o["imageSizeAutomatic"] = p.imageSizeAutomatic;
    o["manualSizeMB"] = p.manualSizeMB;
    o["encryption"] = rawValue(p.encryption);
    // The password lives in memory only.
    o["encryptionPassword"] = QString();
    o["internetEnabled"] = p.internetEnabled;
    o["signingMode"] = rawValue(p.signingMode);
    o["codeSignIdentity"] = text(p.codeSignIdentity);
    o["notaryProfile"] = text(p.notaryProfile);
    o["iconUsesTopLeftCoords"] = p.iconUsesTopLeftCoords;
    return o;
  }

private:
  QString mPrefix;

  // UTF-8 has no form for a lone UTF-16 surrogate, so it is written as U+FFFD; the reader
  // would refuse the whole file otherwise.
  static QString text(const QString &value) {
    QString written = value;
    for (qsizetype i = 0; i < written.size(); ++i) {
      if (written[i].isHighSurrogate() && i + 1 < written.size() && written[i + 1].isLowSurrogate())
        ++i;
      else if (written[i].isSurrogate())
        written[i] = QChar::ReplacementCharacter;
    }
    return written;
  }

  QJsonValue number(double value, const char *name) {
    if (!std::isfinite(value) && !nonFinitePath)
      nonFinitePath = mPrefix + QLatin1String(name);
    return value;
  }

  QJsonObject color(const CodableColor &c, const char *name) {
    const QString saved = mPrefix;
    mPrefix += QLatin1String(name) + QLatin1Char('.');
    QJsonObject o{{"r", number(c.r, "r")},
                  {"g", number(c.g, "g")},
                  {"b", number(c.b, "b")},
                  {"a", number(c.a, "a")}};
    mPrefix = saved;
    return o;
  }

  template <typename T>
  QJsonArray list(const QList<T> &records, const char *name,
                  QJsonObject (Writer::*encodeRecord)(const T &)) {
    QJsonArray array;
    for (qsizetype i = 0; i < records.size(); ++i) {
      mPrefix = QStringLiteral("%1[%2].").arg(QLatin1String(name)).arg(i);
      array.append((this->*encodeRecord)(records[i]));
    }
    mPrefix.clear();
    return array;
  }

  QJsonObject item(const DMGItem &i) {
    return {{"id", uuidText(i.id)},
            {"sourcePath", text(i.sourcePath)},
            {"displayName", text(i.displayName)},
            {"x", number(i.x, "x")},
            {"y", number(i.y, "y")},
            {"symlinkTarget", text(i.symlinkTarget)},
            {"hidden", i.hidden}};
  }

  QJsonObject overlayImage(const DMGOverlayImage &i) {
    QJsonObject o{{"id", uuidText(i.id)},
                  {"sourcePath", text(i.sourcePath)},
                  {"x", number(i.x, "x")},
                  {"y", number(i.y, "y")},
                  {"width", number(i.width, "width")},
                  {"height", number(i.height, "height")},
                  {"originalWidth", number(i.originalWidth, "originalWidth")},
                  {"originalHeight", number(i.originalHeight, "originalHeight")}};
    if (i.builtInArrowID)
      o["builtInArrowID"] = text(*i.builtInArrowID);
    return o;
  }

  QJsonObject textOverlay(const DMGTextOverlay &t) {
    return {{"id", uuidText(t.id)},
            {"identifier", text(t.identifier)},
            {"text", text(t.text)},
            {"fontName", text(t.fontName)},
            {"fontSize", number(t.fontSize, "fontSize")},
            {"color", color(t.color, "color")},
            {"horizontalAlignment", rawValue(t.horizontalAlignment)},
            {"verticalAlignment", rawValue(t.verticalAlignment)},
            {"shadowEnabled", t.shadowEnabled},
            {"shadowColor", color(t.shadowColor, "shadowColor")},
            {"shadowAngle", number(t.shadowAngle, "shadowAngle")},
            {"shadowOffset", number(t.shadowOffset, "shadowOffset")},
            {"shadowBlur", number(t.shadowBlur, "shadowBlur")},
            {"shadowOpacity", number(t.shadowOpacity, "shadowOpacity")},
            {"x", number(t.x, "x")},
            {"y", number(t.y, "y")},
            {"width", number(t.width, "width")},
            {"height", number(t.height, "height")}};
  }
};

// Writes on after a short write, so that a full disk ends in a failing write that names it.
bool writeAll(QSaveFile &file, const QByteArray &bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
    if (written <= 0)
      return false;
    done += written;
  }
  return true;
}

} // namespace

std::optional<QByteArray> ProjectFile::encode(const DMGProject &project, ProjectFileError *error) {
  Writer writer;
  // QJsonObject keeps its members sorted by name, so the document is written in that order.
  const QJsonObject root = writer.project(project);
  if (writer.nonFinitePath) {
    if (error)
      *error = {ProjectFileError::Kind::invalidValue, *writer.nonFinitePath,
                QStringLiteral("the number is not finite")};
    return std::nullopt;
  }
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ProjectFile::write(const DMGProject &project, const QString &path, ProjectFileError *error) {
  const std::optional<QByteArray> bytes = encode(project, error);
  if (!bytes)
    return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !writeAll(file, *bytes) ||
      !file.commit()) {
    if (error)
      *error = {ProjectFileError::Kind::fileAccess, QString(),
                QStringLiteral("Could not write \"%1\": %2.").arg(path, file.errorString())};
    return false;
  }
  return true;
}
