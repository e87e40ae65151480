#include "finderrunner.h"

#include "common/toolio.h"
#include "diskimage/alias/aliasrecord.h"
#include "diskimage/dsstore/store.h"
#include "diskimage/hfsplus/names.h"
#include "diskimage/io/error.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <thread>

namespace fs = std::filesystem;
using FinderScript::ScriptError;
using FinderScript::Statement;
using Kind = Statement::Kind;

namespace {

// The Finder stores a window's frame with y measured from the bottom of the display, while
// scripts give bounds from its top. With no display here, the conversion assumes a main
// display 900 points high (that of a 1440 × 900 screen).
constexpr std::int64_t kDisplayHeight = 900;

constexpr int kNoSuchObject = -1728;
constexpr int kUndefinedVariable = -2753;
constexpr int kHandlerFailed = -10000;

std::int32_t clamped(std::int64_t v) {
  return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

ScriptError finderError(const Statement &s, const std::string &message, int code) {
  return {s.range, "Finder got an error: " + message, code};
}

std::string inQuotes(const std::string &text) {
  return "\"" + text + "\"";
}

// Whether two POSIX names name the same entry on HFS+, which ignores case and composition.
bool sameName(const std::string &a, const std::string &b) {
  if (a == b)
    return true;
  try {
    return diskimage::hfsplus::compareNames(diskimage::hfsplus::catalogName(a),
                                            diskimage::hfsplus::catalogName(b)) == 0;
  } catch (const diskimage::Error &) {
    return false; // a name HFS+ cannot hold names nothing
  }
}

// The name on disk of the entry of `folder` that `name` names, or none.
std::optional<std::string> entryNamed(const fs::path &folder, const std::string &name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return std::nullopt;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folder / name, ec)))
    return name;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (sameName(it->path().filename().string(), name))
      return it->path().filename().string();
  return std::nullopt;
}

// The mounted disk that a script names: by its mount folder's name, else by volume name.
std::optional<diskimage::mount::DeviceRecord> findDisk(const std::string &name) {
  diskimage::mount::DeviceRegistry registry;
  const std::vector<diskimage::mount::DeviceRecord> devices = registry.list();
  for (const auto &d : devices)
    if (sameName(fs::path(d.mountPoint).filename().string(), name) &&
        fs::is_directory(d.mountPoint))
      return d;
  for (const auto &d : devices)
    if (sameName(d.volumeName, name) && fs::is_directory(d.mountPoint))
      return d;
  return std::nullopt;
}

// A colon-separated path from the disk, as components; none when a component cannot name
// an entry of a folder.
std::optional<std::vector<std::string>> hfsComponents(const std::string &path) {
  std::vector<std::string> components;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = std::min(path.find(':', start), path.size());
    std::string component = path.substr(start, colon - start);
    // A "/" in a Mac name is a ":" in the file's name here.
    std::replace(component.begin(), component.end(), '/', ':');
    if (component.empty() || component == "." || component == "..")
      return std::nullopt;
    components.push_back(component);
    if (colon == path.size())
      return components;
    start = colon + 1;
  }
}

std::string storePath(const diskimage::mount::DeviceRecord &disk) {
  return (fs::path(disk.mountPoint) / ".DS_Store").string();
}

// The records of the volume's .DS_Store. A missing or unreadable file has none: the Finder
// replaces a damaged one.
std::vector<diskimage::dsstore::Record> storedRecords(const std::string &path) {
  std::string error;
  if (!fs::exists(path))
    return {};
  try {
    if (std::optional<diskimage::binary::Bytes> data = tools::readFile(path, error))
      return diskimage::dsstore::read(*data);
  } catch (const diskimage::Error &) {
  }
  return {};
}

} // namespace

std::optional<ScriptError> FinderRunner::run(const std::vector<Statement> &script) {
  for (const Statement &s : script) {
    if (auto error = execute(s)) {
      // What was set before the error is not lost: the Finder keeps it too.
      if (mDisk)
        save(s);
      return error;
    }
  }
  return std::nullopt;
}

std::optional<ScriptError> FinderRunner::execute(const Statement &s) {
  if (!s.variable.empty() && s.kind != Kind::BindIconViewOptions && !mViewOptions.count(s.variable))
    return ScriptError{s.range, "The variable " + s.variable + " is not defined.",
                       kUndefinedVariable};
  diskimage::dsstore::FolderView *view = mDisk ? &mDisk->view : nullptr;
  switch (s.kind) {
  case Kind::TellApplication:
    mBlocks.push_back(s.kind);
    return std::nullopt;
  case Kind::TellDisk: {
    std::optional<diskimage::mount::DeviceRecord> record;
    try {
      record = findDisk(s.text);
    } catch (const diskimage::Error &e) {
      return finderError(s, "Can’t get disk " + inQuotes(s.text) + ": " + e.what(), kNoSuchObject);
    }
    if (!record)
      return finderError(s, "Can’t get disk " + inQuotes(s.text) + ".", kNoSuchObject);
    // The window starts as the volume's .DS_Store left it, so a script changes only what it sets.
    mDisk = Disk{
        *record, s.text, diskimage::dsstore::folderView(storedRecords(storePath(*record))), {}, {}};
    mBlocks.push_back(s.kind);
    return std::nullopt;
  }
  case Kind::EndTell: {
    const Kind block = mBlocks.back();
    mBlocks.pop_back();
    if (block != Kind::TellDisk)
      return std::nullopt;
    std::optional<ScriptError> error = save(s);
    mDisk.reset();
    mViewOptions.clear();
    return error;
  }
  case Kind::Open:
    return std::nullopt;
  case Kind::Close:
  case Kind::Update:
    return save(s);
  case Kind::SetIconView:
    view->iconView = true;
    return std::nullopt;
  case Kind::SetToolbarVisible:
    view->showToolbar = s.flag;
    return std::nullopt;
  case Kind::SetStatusbarVisible:
    view->showStatusBar = s.flag;
    return std::nullopt;
  case Kind::SetSidebarWidth:
    view->sidebarWidth = std::max(0, clamped(s.numbers[0]));
    return std::nullopt;
  case Kind::SetBounds: {
    const std::int64_t left = s.numbers[0], top = s.numbers[1];
    const std::int64_t right = s.numbers[2], bottom = s.numbers[3];
    view->frame = diskimage::dsstore::WindowFrame{clamped(left), clamped(kDisplayHeight - bottom),
                                                  clamped(right - left), clamped(bottom - top)};
    return std::nullopt;
  }
  case Kind::BindIconViewOptions:
    mViewOptions.insert(s.variable);
    return std::nullopt;
  case Kind::SetNotArranged:
    view->arrangeBy = "none";
    return std::nullopt;
  case Kind::SetIconSize:
    view->iconSize = double(clamped(s.numbers[0]));
    return std::nullopt;
  case Kind::SetTextSize:
    view->textSize = double(clamped(s.numbers[0]));
    return std::nullopt;
  case Kind::SetLabelPosition:
    view->labelOnBottom = s.flag;
    return std::nullopt;
  case Kind::SetShowsIconPreview:
    view->showIconPreview = s.flag;
    return std::nullopt;
  case Kind::SetShowsItemInfo:
    view->showItemInfo = s.flag;
    return std::nullopt;
  case Kind::SetBackgroundPicture:
    return setBackground(s);
  case Kind::SetItemPosition:
    return setPosition(s);
  case Kind::Delay:
    if (s.seconds > 0)
      std::this_thread::sleep_for(std::chrono::duration<double>(s.seconds));
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ScriptError> FinderRunner::setBackground(const Statement &s) {
  const std::string missing =
      "Can’t get file " + inQuotes(s.text) + " of disk " + inQuotes(mDisk->name) + ".";
  std::optional<std::vector<std::string>> components = hfsComponents(s.text);
  if (!components)
    return finderError(s, missing, kNoSuchObject);
  // Each component as the entry's name on disk.
  std::string relative;
  for (std::string &c : *components) {
    const std::optional<std::string> entry =
        entryNamed(fs::path(mDisk->record.mountPoint) / relative, c);
    if (!entry)
      return finderError(s, missing, kNoSuchObject);
    c = *entry;
    relative += (relative.empty() ? "" : "/") + c;
  }
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(fs::path(mDisk->record.mountPoint) / relative, ec)))
    return finderError(s, missing, kNoSuchObject);

  diskimage::alias::Target target;
  try {
    diskimage::mount::DeviceRegistry registry;
    std::optional<diskimage::mount::DeviceRecord> record = registry.find(mDisk->record.device);
    if (!record)
      return finderError(s, "Can’t get disk " + inQuotes(mDisk->name) + ".", kNoSuchObject);
    std::string folder;
    for (std::size_t k = 0; k + 1 < components->size(); ++k) {
      folder += (folder.empty() ? "" : "/") + (*components)[k];
      target.folderCnids.insert(target.folderCnids.begin(), record->cnidFor(folder));
    }
    target.fileCnid = record->cnidFor(relative);
    target.fileCreated = record->entries[relative].createDate;
    target.parentCnid = folder.empty() ? record->cnidFor("") : target.folderCnids.front();
    // The Finder knows a volume's creation date from its root folder (GMT), not from the
    // volume header, which holds local time.
    record->cnidFor("");
    target.volumeCreated = record->entries.at("").createDate;
    registry.save(*record);
    mDisk->record = *record;
  } catch (const diskimage::Error &e) {
    return finderError(s, "Can’t make an alias of file " + inQuotes(s.text) + ": " + e.what(),
                       kHandlerFailed);
  }
  const std::string &volumeName = mDisk->record.volumeName;
  target.volumeName = volumeName;
  std::string mountName = volumeName;
  std::replace(mountName.begin(), mountName.end(), '/', ':');
  target.mountPoint = "/Volumes/" + mountName;
  target.fileName = components->back();
  target.parentName = components->size() > 1 ? (*components)[components->size() - 2] : volumeName;
  target.volumePath = "/" + relative;
  try {
    mDisk->view.backgroundAlias = diskimage::alias::write(target, mDisk->record.names);
  } catch (const diskimage::Error &e) {
    return finderError(s, "Can’t make an alias of file " + inQuotes(s.text) + ": " + e.what(),
                       kHandlerFailed);
  }
  return std::nullopt;
}

std::optional<ScriptError> FinderRunner::setPosition(const Statement &s) {
  const std::optional<std::string> name = entryNamed(mDisk->record.mountPoint, s.text);
  if (!name)
    return finderError(s,
                       "Can’t get item " + inQuotes(s.text) + " of container window of disk " +
                           inQuotes(mDisk->name) + ".",
                       kNoSuchObject);
  if (!mDisk->positions.count(*name))
    mDisk->positionOrder.push_back(*name);
  mDisk->positions[*name] = {*name, clamped(s.numbers[0]), clamped(s.numbers[1])};
  return std::nullopt;
}

std::optional<ScriptError> FinderRunner::save(const Statement &s) {
  diskimage::dsstore::FolderView view = mDisk->view;
  for (const std::string &name : mDisk->positionOrder)
    view.positions.push_back(mDisk->positions[name]);
  const std::string path = storePath(mDisk->record);
  std::string error;
  try {
    const diskimage::binary::Bytes file =
        diskimage::dsstore::write(diskimage::dsstore::mergeRecords(
            storedRecords(path), diskimage::dsstore::folderRecords(view, mDisk->record.names)));
    if (tools::writeFileAtomically(path, file, error))
      return std::nullopt;
  } catch (const diskimage::Error &e) {
    error = e.what();
  }
  return finderError(s, "Can’t save the window of disk " + inQuotes(mDisk->name) + ": " + error,
                     kHandlerFailed);
}
