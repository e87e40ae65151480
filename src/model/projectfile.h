#pragma once

// The `.velmora` project file: one UTF-8 JSON object holding the project's fields under their
// names, written pretty-printed with every object's members sorted by name. The disk-image
// password is never stored: the writer always writes it empty.

#include "dmgproject.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct ProjectFileError {
  enum class Kind {
    // A required member is absent or null.
    missing,
    // The document is no JSON, or a value has the wrong form.
    malformed,
    // The project holds a value that has no JSON form (a Double that is not finite).
    invalidValue,
    // The file could not be read or written.
    fileAccess,
  };

  Kind kind = Kind::malformed;
  // Where in the document, e.g. "items[2].x"; empty for the document as a whole.
  QString codingPath;
  QString reason;

  // The one text the user is shown.
  QString description() const;
};

namespace ProjectFile {

// Files larger than this are refused without being read.
constexpr qint64 maximumFileSize = 64 * 1024 * 1024;

// The whole file; none (and no bytes at all) when a Double of the project is not finite.
[[nodiscard]] std::optional<QByteArray> encode(const DMGProject &project,
                                               ProjectFileError *error = nullptr);

// The project that `bytes` holds; none at the first fault, never a partial project. Values are
// taken as they stand: nothing is clamped, legacy coordinates are left for the caller.
[[nodiscard]] std::optional<DMGProject> decode(const QByteArray &bytes,
                                               ProjectFileError *error = nullptr);

// Reads and decodes a regular file of at most maximumFileSize bytes.
[[nodiscard]] std::optional<DMGProject> read(const QString &path,
                                             ProjectFileError *error = nullptr);

// Encodes the project and replaces the file atomically; on failure the file is untouched.
[[nodiscard]] bool write(const DMGProject &project, const QString &path,
                         ProjectFileError *error = nullptr);

} // namespace ProjectFile
