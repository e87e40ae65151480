#include "jsonvalue.h"
#include "projectfile.h"
#include "uuidtext.h"

#include <QFile>
#include <QFileInfo>

namespace {

using Kind = ProjectFileError::Kind;
using Type = JsonValue::Type;

// Thrown at the first fault and caught in decode(); it never leaves this file.
struct Failure {
  ProjectFileError error;
};

[[noreturn]] void failAt(Kind kind, const QString &path, const QString &reason) {
  throw Failure{{kind, path, reason}};
}

// One JSON object being decoded, with its place in the document for error messages.
class ObjectReader {
public:
  ObjectReader(const JsonValue &value, QString path) : mValue(value), mPath(std::move(path)) {
    if (mValue.type != Type::object)
      failAt(Kind::malformed, mPath, QStringLiteral("expected an object"));
  }

  QString string(const char *name) const { return require(name, Type::string, "a string").string; }

  double number(const char *name) const { return require(name, Type::number, "a number").number; }

  bool boolean(const char *name) const {
    return require(name, Type::boolean, "true or false").boolean;
  }

  qint64 integer(const char *name) const {
    const JsonValue &value = require(name, Type::number, "a whole number");
    if (!value.integerLiteral)
      failAt(Kind::malformed, pathOf(name),
             QStringLiteral("expected a whole number without fraction or exponent"));
    if (!value.integer)
      failAt(Kind::malformed, pathOf(name),
             QStringLiteral("the number does not fit a 64-bit integer"));
    return *value.integer;
  }

  std::optional<QString> optionalString(const char *name) const {
    const JsonValue *value = mValue.member(QLatin1String(name));
    if (!value || value->type == Type::null)
      return std::nullopt;
    if (value->type != Type::string)
      failAt(Kind::malformed, pathOf(name), QStringLiteral("expected a string"));
    return value->string;
  }

  QUuid uuid(const char *name) const {
    const QString text = string(name);
    const std::optional<QUuid> id = uuidFromText(text);
    if (!id)
      failAt(Kind::malformed, pathOf(name), QStringLiteral("\"%1\" is no UUID").arg(text));
    return *id;
  }

  template <typename E> E option(const char *name) const {
    const QString text = string(name);
    const std::optional<E> value = fromRawValue<E>(text);
    if (!value)
      failAt(Kind::malformed, pathOf(name),
             QStringLiteral("\"%1\" is not one of the stored values").arg(text));
    return *value;
  }

  CodableColor color(const char *name) const {
    const ObjectReader c(require(name, Type::object, "an object"), pathOf(name));
    return {c.number("r"), c.number("g"), c.number("b"), c.number("a")};
  }

  template <typename T>
  QList<T> list(const char *name, T (*decodeRecord)(const ObjectReader &)) const {
    const JsonValue &array = require(name, Type::array, "an array");
    QList<T> records;
    records.reserve(qsizetype(array.elements.size()));
    for (size_t i = 0; i < array.elements.size(); ++i) {
      const QString path = QStringLiteral("%1[%2]").arg(pathOf(name)).arg(i);
      records.append(decodeRecord(ObjectReader(array.elements[i], path)));
    }
    return records;
  }

private:
  QString pathOf(const char *name) const {
    return mPath.isEmpty() ? QString::fromLatin1(name)
                           : mPath + QLatin1Char('.') + QLatin1String(name);
  }

  const JsonValue &require(const char *name, Type type, const char *expected) const {
    const JsonValue *value = mValue.member(QLatin1String(name));
    if (!value || value->type == Type::null)
      failAt(Kind::missing, pathOf(name), QStringLiteral("the value is missing"));
    if (value->type != type)
      failAt(Kind::malformed, pathOf(name),
             QStringLiteral("expected %1").arg(QLatin1String(expected)));
    return *value;
  }

  const JsonValue &mValue;
  QString mPath;
};

DMGItem item(const ObjectReader &o) {
  DMGItem i;
  i.id = o.uuid("id");
  i.sourcePath = o.string("sourcePath");
  i.displayName = o.string("displayName");
  i.x = o.number("x");
  i.y = o.number("y");
  i.symlinkTarget = o.string("symlinkTarget");
  i.hidden = o.boolean("hidden");
  return i;
}

DMGOverlayImage overlayImage(const ObjectReader &o) {
  DMGOverlayImage i;
  i.id = o.uuid("id");
  i.sourcePath = o.string("sourcePath");
  i.builtInArrowID = o.optionalString("builtInArrowID");
  i.x = o.number("x");
  i.y = o.number("y");
  i.width = o.number("width");
  i.height = o.number("height");
  i.originalWidth = o.number("originalWidth");
  i.originalHeight = o.number("originalHeight");
  return i;
}

DMGTextOverlay textOverlay(const ObjectReader &o) {
  DMGTextOverlay t;
  t.id = o.uuid("id");
  t.identifier = o.string("identifier");
  t.text = o.string("text");
  t.fontName = o.string("fontName");
  t.fontSize = o.number("fontSize");
  t.color = o.color("color");
  t.horizontalAlignment = o.option<TextHorizontalAlignment>("horizontalAlignment");
  t.verticalAlignment = o.option<TextVerticalAlignment>("verticalAlignment");
  t.shadowEnabled = o.boolean("shadowEnabled");
  t.shadowColor = o.color("shadowColor");
  t.shadowAngle = o.number("shadowAngle");
  t.shadowOffset = o.number("shadowOffset");
  t.shadowBlur = o.number("shadowBlur");
  t.shadowOpacity = o.number("shadowOpacity");
  t.x = o.number("x");
  t.y = o.number("y");
  t.width = o.number("width");
  t.height = o.number("height");
  return t;
}

DMGProject project(const ObjectReader &o) {
  DMGProject p;
  p.volumeName = o.string("volumeName");
  p.format = o.option<DMGFormat>("format");
  p.filesystem = o.option<FilesystemKind>("filesystem");
  p.windowWidth = o.number("windowWidth");
  p.windowHeight = o.number("windowHeight");
  p.windowLeft = o.number("windowLeft");
  p.windowTop = o.number("windowTop");
  p.iconSize = o.number("iconSize");
  p.textSize = o.number("textSize");
  p.labelOnBottom = o.boolean("labelOnBottom");
  p.showSidebar = o.boolean("showSidebar");
  p.showIconPreview = o.boolean("showIconPreview");
  p.showItemInfo = o.boolean("showItemInfo");
  p.backgroundKind = o.option<BackgroundKind>("backgroundKind");
  p.backgroundColor = o.color("backgroundColor");
  p.gradientStart = o.color("gradientStart");
  p.gradientEnd = o.color("gradientEnd");
  p.gradientAngle = o.number("gradientAngle");
  p.backgroundImagePath = o.string("backgroundImagePath");
  p.backgroundImageFit = o.option<BackgroundImageFit>("backgroundImageFit");
  p.backgroundImageScale = o.number("backgroundImageScale");
  p.backgroundImageOffsetX = o.number("backgroundImageOffsetX");
  p.backgroundImageOffsetY = o.number("backgroundImageOffsetY");
  p.volumeIconPath = o.string("volumeIconPath");
  p.items = o.list("items", &item);
  p.overlayImages = o.list("overlayImages", &overlayImage);
  p.textOverlays = o.list("textOverlays", &textOverlay);
  p.licenseEnabled = o.boolean("licenseEnabled");
  p.licenseText = o.string("licenseText");
  p.imageSizeAutomatic = o.boolean("imageSizeAutomatic");
  p.manualSizeMB = o.integer("manualSizeMB");
  p.encryption = o.option<ImageEncryption>("encryption");
  p.encryptionPassword = o.string("encryptionPassword");
  p.internetEnabled = o.boolean("internetEnabled");
  p.signingMode = o.option<SigningMode>("signingMode");
  p.codeSignIdentity = o.string("codeSignIdentity");
  p.notaryProfile = o.string("notaryProfile");
  p.iconUsesTopLeftCoords = o.boolean("iconUsesTopLeftCoords");
  return p;
}

void setError(ProjectFileError *error, ProjectFileError value) {
  if (error)
    *error = std::move(value);
}

} // namespace

QString ProjectFileError::description() const {
  switch (kind) {
  case Kind::missing:
    return QStringLiteral("The project file lacks a value for \"%1\".").arg(codingPath);
  case Kind::malformed:
    if (codingPath.isEmpty())
      return QStringLiteral("The project file is not valid: %1.").arg(reason);
    return QStringLiteral("The project file has a malformed value for \"%1\": %2.")
        .arg(codingPath, reason);
  case Kind::invalidValue:
    return QStringLiteral(
               "The project cannot be saved: the value of \"%1\" is not a finite number.")
        .arg(codingPath);
  case Kind::fileAccess:
    return reason;
  }
  Q_UNREACHABLE();
}

std::optional<DMGProject> ProjectFile::decode(const QByteArray &bytes, ProjectFileError *error) {
  QString syntaxError;
  const std::optional<JsonValue> document = JsonValue::parse(bytes, &syntaxError);
  if (!document) {
    setError(error, {Kind::malformed, QString(), QStringLiteral("not JSON (%1)").arg(syntaxError)});
    return std::nullopt;
  }
  if (document->type != Type::object) {
    setError(error,
             {Kind::malformed, QString(), QStringLiteral("the top-level value is not an object")});
    return std::nullopt;
  }
  try {
    return project(ObjectReader(*document, QString()));
  } catch (const Failure &failure) {
    setError(error, failure.error);
    return std::nullopt;
  }
}

std::optional<DMGProject> ProjectFile::read(const QString &path, ProjectFileError *error) {
  auto refuse = [&](const QString &why) {
    setError(error, {Kind::fileAccess, QString(),
                     QStringLiteral("Could not read \"%1\": %2.").arg(path, why)});
    return std::nullopt;
  };
  const QFileInfo info(path);
  if (!info.exists())
    return refuse(QStringLiteral("the file does not exist"));
  if (!info.isFile())
    return refuse(QStringLiteral("it is not a regular file"));
  if (info.size() > maximumFileSize)
    return refuse(QStringLiteral("the file is larger than %1 MB").arg(maximumFileSize >> 20));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return refuse(file.errorString());
  // Read in pieces so that a file that grew since it was looked at is still held to the limit.
  QByteArray bytes;
  while (true) {
    const QByteArray piece = file.read(1 << 20);
    if (file.error() != QFileDevice::NoError)
      return refuse(file.errorString());
    if (piece.isEmpty())
      break;
    bytes += piece;
    if (bytes.size() > maximumFileSize)
      return refuse(QStringLiteral("the file is larger than %1 MB").arg(maximumFileSize >> 20));
  }
  return decode(bytes, error);
}
