#pragma once

#include <QImage>
#include <QString>

// Named icon pictures shipped in the application's resources as "Icons/" + name + ".png".
// Found pictures are cached for the rest of the process; a miss is looked up again next time.
// Main thread only.
namespace IconLoader {

// The resource folder the pictures live in, with a trailing slash.
QString resourceFolder();

// The picture for name, or a null image when there is none.
QImage image(const QString &name);

} // namespace IconLoader
