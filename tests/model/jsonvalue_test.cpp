#include "model/jsonvalue.h"

#include <gtest/gtest.h>

TEST(JsonValue, acceptsOnlyStrictJson) {
  struct Case {
    const char *text;
    bool valid;
  } cases[] = {
      {R"({"a": 1})", true},
      {"\xEF\xBB\xBF{\"a\": 1}", true},
      {" \t\r\n{}\n", true},
      {R"({"a": -0.0e+5})", true},
      {R"({"a": .5})", false},
      {R"({"a": 1.})", false},
      {R"({"a": 01})", false},
      {R"({"a": +1})", false},
      {R"({"a": -})", false},
      {R"({"a": 1e})", false},
      {R"({"a": 1e400})", false},
      {R"({"a": NaN})", false},
      {R"({"a": [1,]})", false},
      {R"({"a": 1,})", false},
      {R"({a: 1})", false},
      {R"({"a": 'x'})", false},
      {"{\"a\": \"\t\"}", false},
      {R"({"a": "\x"})", false},
      {R"({"a": "\u12"})", false},
      {R"({"a": "\ud800"})", true}, // a lone surrogate reads as U+FFFD
      {R"({"a": "\udc00\ud800"})", true},
      {R"({"a": "\ud800\u12"})", false},
      {R"({"a": "\ud83d\ude00"})", true},
      {R"({"a": tru})", false},
      {R"({"a": 1} x)", false},
      {"{\"a\": \"\xC0\xAF\"}", false},
      {"{\"a\": \"\xFF\"}", false},
      {"", false},
  };
  for (const Case &c : cases) {
    QString error;
    const QByteArray text = qstrlen(c.text) ? QByteArray(c.text) : QByteArray();
    EXPECT_EQ(JsonValue::parse(text, &error).has_value(), c.valid) << c.text;
    if (!c.valid) {
      EXPECT_FALSE(error.isEmpty());
    }
  }
  EXPECT_FALSE(JsonValue::parse(QByteArray("{\"a\": 1}\0", 9), nullptr));
}

TEST(JsonValue, numbersKeepTheirLiteralForm) {
  const auto doc = JsonValue::parse(
      R"({"i": 100, "f": 100.0, "e": 1e2, "big": 9223372036854775808, "neg": -9223372036854775808})",
      nullptr);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->member("i")->integer, 100);
  EXPECT_FALSE(doc->member("f")->integerLiteral);
  EXPECT_FALSE(doc->member("e")->integerLiteral);
  EXPECT_EQ(doc->member("e")->number, 100);
  EXPECT_TRUE(doc->member("big")->integerLiteral);
  EXPECT_FALSE(doc->member("big")->integer);
  EXPECT_EQ(doc->member("neg")->integer, std::numeric_limits<qint64>::min());
}

TEST(JsonValue, stringsEscapesAndDuplicates) {
  const auto doc =
      JsonValue::parse(R"({"s": "a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00", "d": 1, "d": 2})", nullptr);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->member("s")->string,
            QString::fromUtf8("a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80"));
  EXPECT_EQ(doc->member("d")->number, 2);
  EXPECT_EQ(doc->member("nothing"), nullptr);
}

TEST(JsonValue, nestingIsBounded) {
  EXPECT_TRUE(JsonValue::parse(QByteArray(100, '[') + QByteArray(100, ']'), nullptr));
  QString error;
  EXPECT_FALSE(JsonValue::parse(QByteArray(100000, '['), &error));
  EXPECT_TRUE(error.contains("deep"));
}
