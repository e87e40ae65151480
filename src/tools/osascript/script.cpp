#include "script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <optional>

namespace FinderScript {
namespace {

using Kind = Statement::Kind;

// "Expected … but found …": the script runner's compile error number.
constexpr int kSyntaxError = -2741;
// A referenced object does not exist.
constexpr int kNoSuchObject = -1728;

struct Token {
  enum class Type { Word, String, Number, Symbol };
  Type type;
  std::string text; // words in lower case, strings decoded
  Range range;
  std::size_t begin = 0; // bytes of the source
  std::size_t end = 0;
};

struct Pattern {
  Kind kind;
  const char *words;
};

// Placeholders: $str a string, $int an integer, $num a number, $bool true or false,
// $var a variable, $label bottom or right. "the" is left out: it may stand anywhere.
constexpr Pattern kPatterns[] = {
    {Kind::TellApplication, "tell application $str"},
    {Kind::TellDisk, "tell disk $str"},
    {Kind::EndTell, "end tell"},
    {Kind::EndTell, "end"},
    {Kind::Open, "open"},
    {Kind::Close, "close"},
    {Kind::SetIconView, "set current view of container window to icon view"},
    {Kind::SetToolbarVisible, "set toolbar visible of container window to $bool"},
    {Kind::SetStatusbarVisible, "set statusbar visible of container window to $bool"},
    {Kind::SetSidebarWidth, "set sidebar width of container window to $int"},
    {Kind::SetBounds, "set bounds of container window to { $int , $int , $int , $int }"},
    {Kind::BindIconViewOptions, "set $var to icon view options of container window"},
    {Kind::SetNotArranged, "set arrangement of $var to not arranged"},
    {Kind::SetIconSize, "set icon size of $var to $int"},
    {Kind::SetTextSize, "set text size of $var to $int"},
    {Kind::SetLabelPosition, "set label position of $var to $label"},
    {Kind::SetShowsIconPreview, "set shows icon preview of $var to $bool"},
    {Kind::SetShowsItemInfo, "set shows item info of $var to $bool"},
    {Kind::SetBackgroundPicture, "set background picture of $var to file $str"},
    {Kind::SetItemPosition, "set position of item $str of container window to { $int , $int }"},
    {Kind::Update, "update without registering applications"},
    {Kind::Delay, "delay $num"},
};

constexpr const char *kReserved[] = {"set",   "to",        "of",     "tell",        "end",   "open",
                                     "close", "file",      "item",   "disk",        "delay", "true",
                                     "false", "container", "window", "application", "update"};

bool isWordStart(unsigned char c) {
  return std::isalpha(c) || c == '_';
}
bool isWordChar(unsigned char c) {
  return std::isalnum(c) || c == '_';
}

class Compiler {
public:
  explicit Compiler(std::string_view source) : mSource(source) {}

  std::variant<std::vector<Statement>, ScriptError> run() {
    // Statements end at line ends; a line end inside a string is part of the string.
    std::vector<Token> statement;
    std::size_t i = 0;
    while (i <= mSource.size()) {
      if (i == mSource.size() || mSource[i] == '\n' || mSource[i] == '\r') {
        if (!compileStatement(statement))
          return *mError;
        statement.clear();
        ++i;
      } else if (!nextToken(i, statement)) {
        return *mError;
      }
    }
    if (!mOpenBlocks.empty())
      return ScriptError{{chars(mSource.size()), chars(mSource.size())},
                         "Expected “end” but found end of script.",
                         kSyntaxError};
    return std::move(mStatements);
  }

private:
  // Characters before byte `offset` (UTF-8 continuation bytes are not counted).
  std::size_t chars(std::size_t offset) const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < offset && i < mSource.size(); ++i)
      count += (static_cast<unsigned char>(mSource[i]) & 0xC0) != 0x80;
    return count;
  }

  Range range(std::size_t from, std::size_t to) const { return {chars(from), chars(to)}; }

  bool fail(Range where, std::string message, int code = kSyntaxError) {
    mError = ScriptError{where, std::move(message), code};
    return false;
  }

  void push(std::vector<Token> &tokens, Token::Type type, std::string text, std::size_t begin,
            std::size_t end) {
    tokens.push_back({type, std::move(text), range(begin, end), begin, end});
  }

  // Reads the token at `i` (or skips blanks and a comment), advancing `i`.
  bool nextToken(std::size_t &i, std::vector<Token> &tokens) {
    const std::size_t end = mSource.size();
    const auto c = static_cast<unsigned char>(mSource[i]);
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (mSource.substr(i, 2) == "--") {
      i = std::min(mSource.find_first_of("\r\n", i), end);
    } else if (isWordStart(c)) {
      std::size_t j = i;
      std::string word;
      while (j < end && isWordChar(static_cast<unsigned char>(mSource[j])))
        word.push_back(char(std::tolower(static_cast<unsigned char>(mSource[j++]))));
      push(tokens, Token::Type::Word, word, i, j);
      i = j;
    } else if (std::isdigit(c)) {
      std::size_t j = i;
      while (j < end && (std::isdigit(static_cast<unsigned char>(mSource[j])) || mSource[j] == '.'))
        ++j;
      push(tokens, Token::Type::Number, std::string(mSource.substr(i, j - i)), i, j);
      i = j;
    } else if (c == '"') {
      std::string text;
      std::size_t j = i + 1;
      for (;;) {
        if (j >= end)
          return fail(range(i, end), "Expected “\"” but found end of script.");
        const char ch = mSource[j];
        if (ch == '"')
          break;
        if (ch == '\\') {
          const char escaped = j + 1 < end ? mSource[j + 1] : '\0';
          static const char *const kEscapes = "\"\\nrt";
          if (escaped == '\0' || !std::strchr(kEscapes, escaped))
            return fail(range(j, j + 2), "Expected “\"” but found unknown token.");
          text.push_back(escaped == 'n'   ? '\n'
                         : escaped == 'r' ? '\r'
                         : escaped == 't' ? '\t'
                                          : escaped);
          j += 2;
        } else {
          text.push_back(ch);
          ++j;
        }
      }
      push(tokens, Token::Type::String, text, i, j + 1);
      i = j + 1;
    } else if (c == '{' || c == '}' || c == ',' || c == '-') {
      push(tokens, Token::Type::Symbol, std::string(1, char(c)), i, i + 1);
      ++i;
    } else {
      return fail(range(i, i + 1), "Expected expression but found unknown token.");
    }
    return true;
  }

  static std::optional<std::int64_t> integer(const Token &t) {
    std::int64_t v = 0;
    const char *first = t.text.data();
    const char *last = first + t.text.size();
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last)
      return std::nullopt;
    return v;
  }

  static bool match(const Pattern &pattern, const std::vector<Token> &tokens, Statement &out) {
    std::size_t k = 0;
    const std::string_view words = pattern.words;
    std::size_t pos = 0;
    while (pos < words.size()) {
      std::size_t space = words.find(' ', pos);
      if (space == std::string_view::npos)
        space = words.size();
      const std::string_view want = words.substr(pos, space - pos);
      pos = space + 1;
      if (k >= tokens.size())
        return false;
      const Token &t = tokens[k];
      if (want == "$str") {
        if (t.type != Token::Type::String)
          return false;
        out.text = t.text;
      } else if (want == "$int") {
        const bool negative = t.type == Token::Type::Symbol && t.text == "-";
        if (negative && ++k >= tokens.size())
          return false;
        const std::optional<std::int64_t> v =
            tokens[k].type == Token::Type::Number ? integer(tokens[k]) : std::nullopt;
        if (!v)
          return false;
        out.numbers.push_back(negative ? -*v : *v);
      } else if (want == "$num") {
        if (t.type != Token::Type::Number)
          return false;
        try {
          out.seconds = std::stod(t.text);
        } catch (const std::exception &) {
          return false;
        }
      } else if (want == "$bool" || want == "$label") {
        const char *yes = want == "$bool" ? "true" : "bottom";
        const char *no = want == "$bool" ? "false" : "right";
        if (t.type != Token::Type::Word || (t.text != yes && t.text != no))
          return false;
        out.flag = t.text == yes;
      } else if (want == "$var") {
        if (t.type != Token::Type::Word)
          return false;
        for (const char *reserved : kReserved)
          if (t.text == reserved)
            return false;
        out.variable = t.text;
      } else if ((t.type != Token::Type::Word && t.type != Token::Type::Symbol) || t.text != want) {
        return false;
      }
      ++k;
    }
    return k == tokens.size();
  }

  bool compileStatement(std::vector<Token> tokens) {
    std::erase_if(tokens,
                  [](const Token &t) { return t.type == Token::Type::Word && t.text == "the"; });
    if (tokens.empty())
      return true;
    const Range where{tokens.front().range.start, tokens.back().range.end};
    const std::string text(
        mSource.substr(tokens.front().begin, tokens.back().end - tokens.front().begin));
    Statement statement;
    bool matched = false;
    for (const Pattern &pattern : kPatterns) {
      statement = Statement{};
      if (match(pattern, tokens, statement)) {
        statement.kind = pattern.kind;
        matched = true;
        break;
      }
    }
    if (!matched)
      return fail(where, "This Finder script runner does not understand “" + text + "”.");
    statement.range = where;
    if (!checkNesting(statement, text))
      return false;
    mStatements.push_back(std::move(statement));
    return true;
  }

  bool checkNesting(const Statement &s, const std::string &text) {
    const Kind inside = mOpenBlocks.empty() ? Kind::EndTell : mOpenBlocks.back();
    switch (s.kind) {
    case Kind::TellApplication:
      if (!mOpenBlocks.empty())
        return fail(s.range,
                    "A tell block for an application must stand at the top of the script.");
      if (lowered(s.text) != "finder")
        return fail(s.range, "Can’t get application \"" + s.text + "\".", kNoSuchObject);
      mOpenBlocks.push_back(s.kind);
      return true;
    case Kind::TellDisk:
      if (inside != Kind::TellApplication)
        return fail(s.range, "A disk can only be told inside a tell block for the Finder.");
      mOpenBlocks.push_back(s.kind);
      return true;
    case Kind::EndTell:
      if (mOpenBlocks.empty())
        return fail(s.range, "Expected end of line but found “end”.");
      mOpenBlocks.pop_back();
      return true;
    case Kind::Delay:
      return true;
    default:
      if (inside != Kind::TellDisk)
        return fail(s.range, "“" + text + "” needs a tell block for a disk of the Finder.");
      return true;
    }
  }

  static std::string lowered(std::string text) {
    for (char &c : text)
      c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  std::string_view mSource;
  std::vector<Statement> mStatements;
  std::vector<Kind> mOpenBlocks;
  std::optional<ScriptError> mError;
};

} // namespace

std::variant<std::vector<Statement>, ScriptError> compile(std::string_view source) {
  return Compiler(source).run();
}

} // namespace FinderScript
