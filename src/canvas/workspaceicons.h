#pragma once

#include <QRectF>
#include <QString>

class QPainter;

// Finder-style icons for the files of a disk image, drawn here in place of the desktop's own
// file icons: the Applications folder, folders, application bundles, documents (with their
// extension on the page) and generic data for a path that names nothing.
namespace WorkspaceIcons {

enum class Kind { applicationsFolder, folder, application, document, genericData };

// The icon of the file at path. "/Applications" is the Applications folder of the Mac that
// opens the image, so it gets that icon whether or not this machine has such a folder.
Kind kindOfFile(const QString &path);

// Paints the icon of that kind (with the extension for a document) into rect.
void paint(QPainter &painter, const QRectF &rect, Kind kind, const QString &extension = {});

} // namespace WorkspaceIcons
