#pragma once

// A JSON document as read from a project file. The parser is strict (RFC 8259): it keeps
// whether a number was written as an integer, takes only valid UTF-8, and rejects what lenient
// parsers let through (".5", "1.", raw control characters, unknown escapes). An escaped lone
// surrogate, which older saves wrote, reads as U+FFFD.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct JsonMember;

struct JsonValue {
  enum class Type { null, boolean, number, string, array, object };

  Type type = Type::null;
  bool boolean = false;
  double number = 0;
  // Set for a number written without fraction or exponent that fits a 64-bit integer.
  std::optional<qint64> integer;
  // Whether the number was written without fraction or exponent (whether or not it fits).
  bool integerLiteral = false;
  QString string;
  std::vector<JsonValue> elements;
  std::vector<JsonMember> members;

  // The member named `name`; the last one when a name occurs more than once.
  const JsonValue *member(const QString &name) const;

  // Parses one whole document. On failure gives none and a message naming the byte offset.
  static std::optional<JsonValue> parse(const QByteArray &text, QString *error);
};

struct JsonMember {
  QString name;
  JsonValue value;
};
