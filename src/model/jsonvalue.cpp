#include "jsonvalue.h"

#include "strictutf8.h"

#include <cmath>

namespace {

constexpr int maximumDepth = 256;

class Parser {
public:
  explicit Parser(const QByteArray &text) : mText(text) {}

  std::optional<JsonValue> document(QString *error) {
    if (mText.startsWith("\xEF\xBB\xBF"))
      mPos = 3;
    JsonValue value;
    if (parseValue(value, 0)) {
      skipSpace();
      if (mPos == mText.size())
        return value;
      fail("unexpected text after the document");
    }
    if (error)
      *error = QStringLiteral("%1 at byte %2").arg(mMessage).arg(mPos);
    return std::nullopt;
  }

private:
  bool fail(const char *message) {
    mMessage = QString::fromLatin1(message);
    return false;
  }

  bool atEnd() const { return mPos >= mText.size(); }
  char peek() const { return atEnd() ? '\0' : mText[mPos]; }

  void skipSpace() {
    while (!atEnd()) {
      const char c = mText[mPos];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
        return;
      ++mPos;
    }
  }

  bool literal(const char *word) {
    const qsizetype length = qsizetype(qstrlen(word));
    if (mText.mid(mPos, length) != word)
      return fail("invalid literal");
    mPos += length;
    return true;
  }

  bool parseValue(JsonValue &value, int depth) {
    if (depth > maximumDepth)
      return fail("nesting too deep");
    skipSpace();
    switch (peek()) {
    case '{':
      return parseObject(value, depth);
    case '[':
      return parseArray(value, depth);
    case '"':
      value.type = JsonValue::Type::string;
      return parseString(value.string);
    case 't':
      value.type = JsonValue::Type::boolean;
      value.boolean = true;
      return literal("true");
    case 'f':
      value.type = JsonValue::Type::boolean;
      return literal("false");
    case 'n':
      value.type = JsonValue::Type::null;
      return literal("null");
    default:
      if (peek() == '-' || (peek() >= '0' && peek() <= '9'))
        return parseNumber(value);
      return fail(atEnd() ? "unexpected end of the document" : "unexpected character");
    }
  }

  bool parseObject(JsonValue &value, int depth) {
    value.type = JsonValue::Type::object;
    ++mPos;
    skipSpace();
    if (peek() == '}') {
      ++mPos;
      return true;
    }
    while (true) {
      skipSpace();
      if (peek() != '"')
        return fail("expected a member name");
      JsonMember member;
      if (!parseString(member.name))
        return false;
      skipSpace();
      if (peek() != ':')
        return fail("expected ':' after a member name");
      ++mPos;
      if (!parseValue(member.value, depth + 1))
        return false;
      value.members.push_back(std::move(member));
      skipSpace();
      if (peek() == ',') {
        ++mPos;
        continue;
      }
      if (peek() == '}') {
        ++mPos;
        return true;
      }
      return fail("expected ',' or '}' in an object");
    }
  }

  bool parseArray(JsonValue &value, int depth) {
    value.type = JsonValue::Type::array;
    ++mPos;
    skipSpace();
    if (peek() == ']') {
      ++mPos;
      return true;
    }
    while (true) {
      JsonValue element;
      if (!parseValue(element, depth + 1))
        return false;
      value.elements.push_back(std::move(element));
      skipSpace();
      if (peek() == ',') {
        ++mPos;
        continue;
      }
      if (peek() == ']') {
        ++mPos;
        return true;
      }
      return fail("expected ',' or ']' in an array");
    }
  }

  bool digits() {
    const qsizetype start = mPos;
    while (peek() >= '0' && peek() <= '9')
      ++mPos;
    return mPos > start;
  }

  bool parseNumber(JsonValue &value) {
    value.type = JsonValue::Type::number;
    const qsizetype start = mPos;
    if (peek() == '-')
      ++mPos;
    if (peek() == '0')
      ++mPos;
    else if (!digits())
      return fail("invalid number");
    bool integral = true;
    if (peek() == '.') {
      ++mPos;
      integral = false;
      if (!digits())
        return fail("invalid number");
    }
    if (peek() == 'e' || peek() == 'E') {
      ++mPos;
      integral = false;
      if (peek() == '+' || peek() == '-')
        ++mPos;
      if (!digits())
        return fail("invalid number");
    }
    const QByteArray token = mText.mid(start, mPos - start);
    bool ok = false;
    value.number = token.toDouble(&ok);
    if (!ok || !std::isfinite(value.number))
      return fail("number out of range");
    value.integerLiteral = integral;
    if (integral) {
      const qint64 whole = token.toLongLong(&ok);
      if (ok)
        value.integer = whole;
    }
    return true;
  }

  bool hex4(char16_t &unit) {
    if (mPos + 4 > mText.size())
      return fail("invalid \\u escape");
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = mText[mPos++];
      unit <<= 4;
      if (c >= '0' && c <= '9')
        unit |= char16_t(c - '0');
      else if (c >= 'a' && c <= 'f')
        unit |= char16_t(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        unit |= char16_t(c - 'A' + 10);
      else
        return fail("invalid \\u escape");
    }
    return true;
  }

  bool parseString(QString &out) {
    ++mPos;
    QString result;
    qsizetype runStart = mPos;
    auto flushRun = [&] {
      result += QString::fromUtf8(mText.constData() + runStart, mPos - runStart);
    };
    while (true) {
      if (atEnd())
        return fail("unterminated string");
      const unsigned char c = uchar(mText[mPos]);
      if (c == '"') {
        flushRun();
        ++mPos;
        out = std::move(result);
        return true;
      }
      if (c < 0x20)
        return fail("control character in a string");
      if (c != '\\') {
        ++mPos;
        continue;
      }
      flushRun();
      ++mPos;
      if (!escape(result))
        return false;
      runStart = mPos;
    }
  }

  bool escape(QString &result) {
    const char c = peek();
    ++mPos;
    switch (c) {
    case '"':
    case '\\':
    case '/':
      result += QChar(c);
      return true;
    case 'b':
      result += QChar(u'\b');
      return true;
    case 'f':
      result += QChar(u'\f');
      return true;
    case 'n':
      result += QChar(u'\n');
      return true;
    case 'r':
      result += QChar(u'\r');
      return true;
    case 't':
      result += QChar(u'\t');
      return true;
    case 'u':
      break;
    default:
      --mPos;
      return fail("invalid escape in a string");
    }
    char16_t unit = 0;
    if (!hex4(unit))
      return false;
    // A surrogate escape without its partner has no character; it reads as U+FFFD, as the
    // writer saves one, and what follows it is read on its own.
    if (QChar::isHighSurrogate(unit) && mText.mid(mPos, 2) == "\\u") {
      const qsizetype next = mPos;
      mPos += 2;
      char16_t low = 0;
      if (!hex4(low))
        return false;
      if (QChar::isLowSurrogate(low)) {
        result += QChar(unit);
        result += QChar(low);
        return true;
      }
      mPos = next;
    }
    result += QChar::isSurrogate(unit) ? QChar(QChar::ReplacementCharacter) : QChar(unit);
    return true;
  }

  const QByteArray &mText;
  qsizetype mPos = 0;
  QString mMessage;
};

} // namespace

const JsonValue *JsonValue::member(const QString &name) const {
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->name == name)
      return &it->value;
  }
  return nullptr;
}

std::optional<JsonValue> JsonValue::parse(const QByteArray &text, QString *error) {
  if (!decodeStrictUtf8(text)) {
    if (error)
      *error = QStringLiteral("not UTF-8 text");
    return std::nullopt;
  }
  return Parser(text).document(error);
}
