#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The builder's error: one message, which is also what the user is shown.
class BuildError : public std::exception {
public:
  explicit BuildError(QString message) : mMessage(std::move(message)), mUtf8(mMessage.toUtf8()) {}

  const QString &message() const { return mMessage; }
  const char *what() const noexcept override { return mUtf8.constData(); }

private:
  QString mMessage;
  QByteArray mUtf8;
};
