#pragma once

#include <QFile>
#include <QString>

#include <filesystem>
#include <system_error>

// A path in the file system's own encoding, for the std::filesystem calls of the builder.
inline std::filesystem::path fsPath(const QString &path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

inline QString describe(const std::error_code &error) {
  return QString::fromLocal8Bit(error.message());
}

// The system's text for the error number `error` (an errno), from a call any thread may make.
inline QString describeErrno(int error) {
  return describe(std::error_code(error, std::generic_category()));
}
