#include "diskimage/dsstore/folderview.h"

#include "diskimage/dsstore/bplist.h"

#include "diskimage/io/error.h"

#include <algorithm>
#include <cstdio>

namespace diskimage::dsstore {
namespace {

const std::u16string kFolder = u".";

std::string boundsText(const WindowFrame &f) {
  return "{{" + std::to_string(f.x) + ", " + std::to_string(f.y) + "}, {" +
         std::to_string(f.width) + ", " + std::to_string(f.height) + "}}";
}

binary::Bytes windowSettings(const FolderView &view) {
  using bplist::Value;
  const bool sidebar = view.sidebarWidth > 0;
  std::vector<bplist::Entry> entries = {
      {"ContainerShowSidebar", Value::boolean(sidebar)},
      {"PreviewPaneVisibility", Value::boolean(false)},
      {"ShowPathbar", Value::boolean(false)},
      {"ShowSidebar", Value::boolean(sidebar)},
      {"ShowStatusBar", Value::boolean(view.showStatusBar)},
      {"ShowTabView", Value::boolean(false)},
      {"ShowToolbar", Value::boolean(view.showToolbar)},
      {"SidebarWidth", Value::integer(view.sidebarWidth)},
  };
  if (view.frame)
    entries.push_back({"WindowBounds", Value::string(boundsText(*view.frame))});
  return bplist::write(Value::dictionary(std::move(entries)));
}

binary::Bytes iconViewOptions(const FolderView &view) {
  using bplist::Value;
  std::vector<bplist::Entry> entries = {
      {"arrangeBy", Value::string(view.arrangeBy)},
      {"backgroundColorBlue", Value::real(1.0)},
      {"backgroundColorGreen", Value::real(1.0)},
      {"backgroundColorRed", Value::real(1.0)},
  };
  if (view.backgroundAlias)
    entries.push_back({"backgroundImageAlias", Value::data(*view.backgroundAlias)});
  // 0: the default background, 1: a colour, 2: a picture.
  entries.push_back({"backgroundType", Value::integer(view.backgroundAlias ? 2 : 0)});
  const std::vector<bplist::Entry> rest = {
      {"gridOffsetX", Value::real(0)},
      {"gridOffsetY", Value::real(0)},
      {"gridSpacing", Value::real(100)},
      {"iconSize", Value::real(view.iconSize)},
      {"labelOnBottom", Value::boolean(view.labelOnBottom)},
      {"scrollPositionX", Value::real(0)},
      {"scrollPositionY", Value::real(0)},
      {"showIconPreview", Value::boolean(view.showIconPreview)},
      {"showItemInfo", Value::boolean(view.showItemInfo)},
      {"textSize", Value::real(view.textSize)},
      {"viewOptionsVersion", Value::integer(1)},
  };
  entries.insert(entries.end(), rest.begin(), rest.end());
  return bplist::write(Value::dictionary(std::move(entries)));
}

// The entries of a record's property list; none when it is not one.
std::vector<bplist::Entry> plistEntries(const Record &r) {
  try {
    return bplist::read(r.bytes).entries;
  } catch (const Error &) {
    return {};
  }
}

std::optional<double> number(const bplist::Value &v) {
  if (v.kind == bplist::Value::Kind::Real)
    return v.realValue;
  if (v.kind == bplist::Value::Kind::Integer)
    return double(v.integerValue);
  return std::nullopt;
}

void readWindowSettings(const Record &r, FolderView &view) {
  bool sidebar = true;
  for (const bplist::Entry &e : plistEntries(r)) {
    const bplist::Value &v = e.value;
    const bool flag = v.kind == bplist::Value::Kind::Boolean;
    if (e.key == "WindowBounds" && v.kind == bplist::Value::Kind::String) {
      WindowFrame f;
      if (std::sscanf(v.stringValue.c_str(), "{{%d, %d}, {%d, %d}}", &f.x, &f.y, &f.width,
                      &f.height) == 4)
        view.frame = f;
    } else if (e.key == "ShowToolbar" && flag) {
      view.showToolbar = v.booleanValue;
    } else if (e.key == "ShowStatusBar" && flag) {
      view.showStatusBar = v.booleanValue;
    } else if (e.key == "ShowSidebar" && flag) {
      sidebar = v.booleanValue;
    } else if (e.key == "SidebarWidth" && number(v)) {
      view.sidebarWidth = std::int32_t(std::clamp(*number(v), 0.0, 1e6));
    }
  }
  if (!sidebar)
    view.sidebarWidth = 0;
}

void readIconViewOptions(const Record &r, FolderView &view) {
  std::int64_t backgroundType = 0;
  std::optional<binary::Bytes> alias;
  for (const bplist::Entry &e : plistEntries(r)) {
    const bplist::Value &v = e.value;
    const bool flag = v.kind == bplist::Value::Kind::Boolean;
    if (e.key == "arrangeBy" && v.kind == bplist::Value::Kind::String)
      view.arrangeBy = v.stringValue;
    else if (e.key == "backgroundType" && v.kind == bplist::Value::Kind::Integer)
      backgroundType = v.integerValue;
    else if (e.key == "backgroundImageAlias" && v.kind == bplist::Value::Kind::Data)
      alias = v.dataValue;
    else if (e.key == "iconSize" && number(v))
      view.iconSize = *number(v);
    else if (e.key == "textSize" && number(v))
      view.textSize = *number(v);
    else if (e.key == "labelOnBottom" && flag)
      view.labelOnBottom = v.booleanValue;
    else if (e.key == "showIconPreview" && flag)
      view.showIconPreview = v.booleanValue;
    else if (e.key == "showItemInfo" && flag)
      view.showItemInfo = v.booleanValue;
  }
  if (backgroundType == 2 && alias)
    view.backgroundAlias = alias;
}

} // namespace

FolderView folderView(const std::vector<Record> &records) {
  FolderView view;
  for (const Record &r : records) {
    if (r.name != kFolder)
      continue;
    if (r.code == "bwsp" && r.type == Record::Type::Blob)
      readWindowSettings(r, view);
    else if (r.code == "icvp" && r.type == Record::Type::Blob)
      readIconViewOptions(r, view);
    else if (r.code == "vstl" && r.type == Record::Type::Type)
      view.iconView = r.fourCC == "icnv";
  }
  return view;
}

binary::Bytes iconLocation(std::int32_t x, std::int32_t y) {
  binary::Writer w;
  w.u32(std::uint32_t(x));
  w.u32(std::uint32_t(y));
  w.u32(0xFFFFFFFF);
  w.u32(0xFFFF0000);
  return w.take();
}

std::vector<Record> folderRecords(const FolderView &view, unicode::NameForm names) {
  std::vector<Record> records = {
      Record::blob(kFolder, "bwsp", windowSettings(view)),
      Record::blob(kFolder, "icvp", iconViewOptions(view)),
      Record::longValue(kFolder, "vSrn", 1),
  };
  if (view.iconView)
    records.push_back(Record::typeCode(kFolder, "vstl", "icnv"));
  for (const IconPosition &p : view.positions)
    records.push_back(
        Record::blob(unicode::finderName(p.name, names), "Iloc", iconLocation(p.x, p.y)));
  return records;
}

std::vector<Record> mergeRecords(std::vector<Record> existing, const std::vector<Record> &update) {
  std::erase_if(existing, [&](const Record &old) {
    if (old.name == kFolder && (old.code == "pBBk" || old.code == "pBB0"))
      return true;
    return std::any_of(update.begin(), update.end(),
                       [&](const Record &r) { return r.name == old.name && r.code == old.code; });
  });
  existing.insert(existing.end(), update.begin(), update.end());
  return existing;
}

} // namespace diskimage::dsstore
