#include "diskimage/udif/plistparse.h"

#include "diskimage/io/error.h"
#include "diskimage/udif/base64.h"

namespace diskimage::udif {

namespace {

const char *kDamaged = "damaged image: the property list has no readable block tables";

// The text between `open` and `close` starting at or after `from`, within [from, limit).
bool element(const std::string &xml, const std::string &open, const std::string &close, size_t from,
             size_t limit, size_t &start, size_t &end) {
  const size_t at = xml.find(open, from);
  if (at == std::string::npos || at >= limit)
    return false;
  start = at + open.size();
  end = xml.find(close, start);
  return end != std::string::npos && end <= limit;
}

std::string unescapeXml(std::string text) {
  const std::pair<const char *, char> entities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  for (const auto &[entity, c] : entities)
    for (size_t at; (at = text.find(entity)) != std::string::npos;)
      text.replace(at, std::char_traits<char>::length(entity), 1, c);
  return text;
}

} // namespace

std::vector<BlkxEntry> parseBlkx(const std::string &xml) {
  const size_t key = xml.find("<key>blkx</key>");
  if (key == std::string::npos)
    throw Error(kDamaged);
  size_t arrayStart, arrayEnd;
  if (!element(xml, "<array>", "</array>", key, xml.size(), arrayStart, arrayEnd))
    throw Error(kDamaged);
  std::vector<BlkxEntry> entries;
  size_t at = arrayStart;
  size_t dictStart, dictEnd;
  while (element(xml, "<dict>", "</dict>", at, arrayEnd, dictStart, dictEnd)) {
    BlkxEntry entry;
    size_t s, e;
    for (const char *nameKey : {"<key>Name</key>", "<key>CFName</key>"}) {
      const size_t k = xml.find(nameKey, dictStart);
      if (entry.name.empty() && k < dictEnd &&
          element(xml, "<string>", "</string>", k, dictEnd, s, e))
        entry.name = unescapeXml(xml.substr(s, e - s));
    }
    const size_t dataKey = xml.find("<key>Data</key>", dictStart);
    if (dataKey >= dictEnd || !element(xml, "<data>", "</data>", dataKey, dictEnd, s, e))
      throw Error(kDamaged);
    entry.data = base64Decode(xml.substr(s, e - s));
    entries.push_back(std::move(entry));
    at = dictEnd;
  }
  if (entries.empty())
    throw Error(kDamaged);
  return entries;
}

} // namespace diskimage::udif
