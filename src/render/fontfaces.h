#pragma once

#include <QFont>
#include <QString>

// How a stored font name becomes the face that is drawn and shown. A stored name is a
// PostScript name ("DejaVuSans-Bold"), a family name (its regular face, as older files hold),
// or anything else ("Serif", a font that is not installed), which the system's font matching
// turns into an installed face. Each name is resolved once per process; safe to use from
// several threads.
namespace FontFaces {

struct Face {
  QString family; // as the font database names it, without a foundry
  QString style;  // the face's style name within the family: "Book", "Bold Oblique"

  friend bool operator==(const Face &, const Face &) = default;
};

// The installed face that name stands for.
Face resolve(const QString &name);

// A font of that face at pointSize points; a size that is not positive and finite keeps
// the font's default size.
QFont font(const QString &name, double pointSize);

// The face's family, followed by its style unless it is the family's regular face:
// "DejaVu Sans", "DejaVu Sans Bold"; the name itself when no font has a family name.
QString displayName(const QString &name);

// The font with the style name of the face it selects; a style name already set is kept.
QFont styled(const QFont &font);

// The name to store for the face a font selects: its PostScript name, or its family name
// when the face has none.
QString storedName(const QFont &font);

} // namespace FontFaces
