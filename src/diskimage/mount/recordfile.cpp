#include "diskimage/mount/recordfile.h"

#include "diskimage/io/error.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace diskimage::mount {

namespace {

std::string escaped(const std::string &value) {
  std::string out;
  for (char c : value) {
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string unescaped(const std::string &value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
  }
  return out;
}

std::vector<std::string> fields(const std::string &line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    out.push_back(unescaped(line.substr(start, tab - start)));
    if (tab == std::string::npos)
      return out;
    start = tab + 1;
  }
}

uint32_t number(const std::string &text, const std::string &path) {
  try {
    size_t used = 0;
    const unsigned long long value = std::stoull(text, &used, 0);
    if (used == text.size() && value <= 0xFFFFFFFFull)
      return static_cast<uint32_t>(value);
  } catch (const std::exception &) {
  }
  throw Error("damaged device record " + path);
}

constexpr std::pair<DeviceState, const char *> kStateNames[] = {
    {DeviceState::Attaching, "attaching"},
    {DeviceState::Attached, "attached"},
    {DeviceState::Detaching, "detaching"},
    {DeviceState::Detached, "detached"}};

const char *stateName(DeviceState state) {
  for (const auto &[value, name] : kStateNames)
    if (value == state)
      return name;
  return "attached";
}

DeviceState stateNamed(const std::string &name, const std::string &path) {
  for (const auto &[value, text] : kStateNames)
    if (name == text)
      return value;
  throw Error("damaged device record " + path);
}

constexpr std::pair<unicode::NameForm, const char *> kNameFormNames[] = {
    {unicode::NameForm::decomposed, "decomposed"}, {unicode::NameForm::asCreated, "as-created"}};

const char *nameFormName(unicode::NameForm form) {
  for (const auto &[value, name] : kNameFormNames)
    if (value == form)
      return name;
  return "decomposed";
}

unicode::NameForm nameFormNamed(const std::string &name, const std::string &path) {
  for (const auto &[value, text] : kNameFormNames)
    if (name == text)
      return value;
  throw Error("damaged device record " + path);
}

uint64_t number64(const std::string &text, const std::string &path) {
  try {
    size_t used = 0;
    const unsigned long long value = std::stoull(text, &used, 10);
    if (used == text.size())
      return value;
  } catch (const std::exception &) {
  }
  throw Error("damaged device record " + path);
}

} // namespace

DeviceRecord readRecordFile(const std::string &path) {
  std::ifstream in(path);
  if (!in)
    throw Error("cannot read device record " + path);
  DeviceRecord record;
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = fields(line);
    const std::string &key = f[0];
    if (key == "entry" && (f.size() == 5 || f.size() == 7)) {
      EntryInfo &info = record.entries[f.back()];
      info = EntryInfo{number(f[1], path), static_cast<uint16_t>(number(f[2], path)),
                       number(f[3], path)};
      if (f.size() == 7) {
        info.inode = number64(f[4], path);
        info.changeNs = number64(f[5], path);
      }
    } else if (f.size() != 2) {
      throw Error("damaged device record " + path);
    } else if (key == "image") {
      record.imagePath = f[1];
    } else if (key == "mount") {
      record.mountPoint = f[1];
    } else if (key == "volume") {
      record.volumeName = f[1];
    } else if (key == "created") {
      record.volumeCreateDate = number(f[1], path);
    } else if (key == "nextcnid") {
      record.nextCnid = number(f[1], path);
    } else if (key == "names") {
      record.names = nameFormNamed(f[1], path);
    } else if (key == "readonly") {
      record.readOnly = f[1] == "1";
    } else if (key == "state") {
      record.state = stateNamed(f[1], path);
    } else if (key == "owner") {
      if (!ProcessStamp::parse(f[1], record.owner))
        throw Error("damaged device record " + path);
    }
  }
  if (record.mountPoint.empty() || record.imagePath.empty())
    throw Error("damaged device record " + path);
  return record;
}

void writeRecordFile(const std::string &path, const DeviceRecord &record) {
  std::ostringstream out;
  out << "image\t" << escaped(record.imagePath) << '\n'
      << "mount\t" << escaped(record.mountPoint) << '\n'
      << "volume\t" << escaped(record.volumeName) << '\n'
      << "created\t" << record.volumeCreateDate << '\n'
      << "nextcnid\t" << record.nextCnid << '\n'
      << "names\t" << nameFormName(record.names) << '\n'
      << "readonly\t" << (record.readOnly ? 1 : 0) << '\n'
      << "state\t" << stateName(record.state) << '\n';
  if (record.owner.pid != 0)
    out << "owner\t" << record.owner.text() << '\n';
  for (const auto &[rel, info] : record.entries)
    out << "entry\t" << info.cnid << "\t0x" << std::hex << info.finderFlags << std::dec << '\t'
        << info.createDate << '\t' << info.inode << '\t' << info.changeNs << '\t' << escaped(rel)
        << '\n';
  const std::string temp = path + ".new";
  {
    std::ofstream file(temp, std::ios::trunc);
    file << out.str();
    file.flush();
    if (!file) {
      std::remove(temp.c_str());
      throw Error("cannot write device record " + temp);
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    throwErrno("cannot write device record " + path);
  }
}

} // namespace diskimage::mount
