#pragma once

#include <QImage>
#include <QString>

// The background picture of a project, read from its file. The last picture read is kept
// and handed out again only while the file's size and change times stay the same, so an
// edited or replaced file is read afresh.
namespace BackgroundPicture {

// The picture at path; null when there is none or it cannot be read.
QImage read(const QString &path);

} // namespace BackgroundPicture
