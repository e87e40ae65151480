#pragma once

#include "script.h"

#include "diskimage/dsstore/folderview.h"
#include "diskimage/mount/deviceregistry.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Runs a compiled Finder script against the attached volumes: what it sets of a disk's
// window ends up in the .DS_Store of the volume's root, as the Finder would leave it.
class FinderRunner {
public:
  // Runs every statement in order; stops at the first error and returns it.
  std::optional<FinderScript::ScriptError> run(const std::vector<FinderScript::Statement> &script);

private:
  struct Disk {
    diskimage::mount::DeviceRecord record;
    std::string name; // as the script names it
    diskimage::dsstore::FolderView view;
    std::vector<std::string> positionOrder;
    std::map<std::string, diskimage::dsstore::IconPosition> positions;
  };

  std::optional<FinderScript::ScriptError> execute(const FinderScript::Statement &s);
  std::optional<FinderScript::ScriptError> setBackground(const FinderScript::Statement &s);
  std::optional<FinderScript::ScriptError> setPosition(const FinderScript::Statement &s);
  std::optional<FinderScript::ScriptError> save(const FinderScript::Statement &s);

  std::optional<Disk> mDisk;
  std::vector<FinderScript::Statement::Kind> mBlocks;
  std::set<std::string> mViewOptions; // variables holding the disk's icon view options
};
