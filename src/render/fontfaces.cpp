#include "fontfaces.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QMutex>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using FontFaces::Face;

namespace {

// A face as fontconfig lists it: its family and style names pair up by index (the
// typographic names and the legacy ones, or the names in several languages).
struct ListedFace {
  QStringList families;
  QStringList styles;
  QString postScriptName;
};

QStringList strings(FcPattern *pattern, const char *object) {
  QStringList values;
  FcChar8 *value = nullptr;
  for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
    values.append(QString::fromUtf8(reinterpret_cast<const char *>(value)));
  return values;
}

// The installed faces whose names match every string given (fontconfig compares them
// without regard to letter case or spaces).
std::vector<ListedFace> listFaces(const std::vector<std::pair<const char *, QString>> &names) {
  const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                        FcPatternDestroy);
  for (const auto &[object, value] : names)
    FcPatternAddString(pattern.get(), object,
                       reinterpret_cast<const FcChar8 *>(value.toUtf8().constData()));
  const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, nullptr), FcObjectSetDestroy);
  const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(
      FcFontList(nullptr, pattern.get(), objects.get()), FcFontSetDestroy);
  std::vector<ListedFace> faces;
  for (int i = 0; set && i < set->nfont; ++i)
    faces.push_back({strings(set->fonts[i], FC_FAMILY), strings(set->fonts[i], FC_STYLE),
                     strings(set->fonts[i], FC_POSTSCRIPT_NAME).value(0)});
  return faces;
}

// Qt names a family that several foundries offer "Family [Foundry]".
QString withoutFoundry(const QString &family) {
  const qsizetype at = family.lastIndexOf(QStringLiteral(" ["));
  return at > 0 && family.endsWith(QLatin1Char(']')) ? family.left(at) : family;
}

// The face whose PostScript name is name, by the first of its names that the font database
// offers; none when no installed face has that PostScript name.
std::optional<Face> postScriptFace(const QString &name) {
  if (name.isEmpty())
    return std::nullopt;
  for (const ListedFace &listed : listFaces({{FC_POSTSCRIPT_NAME, name}})) {
    for (qsizetype i = 0; i < std::min(listed.families.size(), listed.styles.size()); ++i) {
      if (QFontDatabase::styles(listed.families[i]).contains(listed.styles[i]))
        return Face{listed.families[i], listed.styles[i]};
    }
  }
  return std::nullopt;
}

// The face the font database draws for font.
Face matchedFace(const QFont &font) {
  const QFontInfo info(font);
  return {withoutFoundry(info.family()), info.styleName()};
}

Face resolveUncached(const QString &name) {
  if (const auto named = postScriptFace(name))
    return *named;
  if (name.isEmpty())
    return matchedFace(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  return matchedFace(QFont(name));
}

} // namespace

Face FontFaces::resolve(const QString &name) {
  static QMutex mutex;
  static QHash<QString, Face> known;
  QMutexLocker lock(&mutex);
  const auto it = known.constFind(name);
  if (it != known.constEnd())
    return *it;
  return *known.insert(name, resolveUncached(name));
}

QFont FontFaces::font(const QString &name, double pointSize) {
  // A font of its own for every caller: fonts are not shared between threads.
  const Face face = resolve(name);
  QFont font = QFontDatabase::font(face.family, face.style, 12);
  if (pointSize > 0 && std::isfinite(pointSize))
    font.setPointSizeF(pointSize);
  return font;
}

QString FontFaces::displayName(const QString &name) {
  const Face face = resolve(name);
  if (face.family.isEmpty()) // no font at all is installed
    return name;
  if (face.style.isEmpty() || resolve(face.family) == face)
    return face.family;
  return face.family + QLatin1Char(' ') + face.style;
}

QFont FontFaces::styled(const QFont &font) {
  if (!font.styleName().isEmpty())
    return font;
  const Face face = matchedFace(font);
  QFont styled = font;
  styled.setFamily(face.family);
  styled.setStyleName(face.style);
  return styled;
}

QString FontFaces::storedName(const QFont &font) {
  // The face by the names the font gives, then by those of the face it selects: a generic
  // family ("Monospace") lists no face of its own.
  std::vector<Face> names;
  if (!font.styleName().isEmpty())
    names.push_back({withoutFoundry(font.family()), font.styleName()});
  names.push_back(matchedFace(font));
  for (const Face &name : names) {
    // A face listed under the family and the style as a pair is the one; one that only has
    // both names among others (a condensed face also listed as plain "Bold") comes second.
    std::optional<QString> second;
    for (const ListedFace &candidate :
         listFaces({{FC_FAMILY, name.family}, {FC_STYLE, name.style}})) {
      if (candidate.postScriptName.isEmpty())
        continue;
      for (qsizetype i = 0; i < std::min(candidate.families.size(), candidate.styles.size()); ++i)
        if (candidate.families[i].compare(name.family, Qt::CaseInsensitive) == 0 &&
            candidate.styles[i].compare(name.style, Qt::CaseInsensitive) == 0)
          return candidate.postScriptName;
      if (!second)
        second = candidate.postScriptName;
    }
    if (second)
      return *second;
  }
  return names.back().family;
}
