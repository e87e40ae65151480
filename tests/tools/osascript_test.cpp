#include "attachedvolume.h"
#include "support/toolrun.h"

#include "builder/finderlayoutscript.h"
#include "model/dmgproject.h"

#include "diskimage/alias/aliasrecord.h"
#include "diskimage/dsstore/folderview.h"
#include "diskimage/dsstore/store.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using diskimage::dsstore::Record;

namespace {

const char *const kAppName = "Demo \"Quoted\" \\ App.app";

// The script as the builder writes it for a window at 200, 120 of 600 × 360 points, with its
// last pause of `delay` seconds in place of the builder's second.
QString layoutScript(const QString &disk, const QString &delay = "0") {
  DMGProject project;
  project.windowLeft = 200;
  project.windowTop = 120;
  project.windowWidth = 600;
  project.windowHeight = 360;
  project.iconSize = 80;
  project.textSize = 12;
  project.labelOnBottom = true;
  project.showSidebar = true;
  project.showIconPreview = true;
  project.showItemInfo = false;
  project.items = {DMGItem{.sourcePath = "/src/app", .displayName = kAppName, .x = 169, .y = 170},
                   DMGItem::applicationsLink({450, -3})};
  QString script =
      FinderLayoutScript::text(project, "/Volumes/" + disk, QStringLiteral("background.tiff"));
  const QString pause = QStringLiteral("        delay 1\n");
  EXPECT_EQ(script.count(pause), 1);
  return script.replace(pause, "        delay " + delay + "\n");
}

class OsascriptTest : public ::testing::Test {
protected:
  OsascriptTest() : mVolume("Velmora Demo") {
    fs::create_directories(mVolume.path(kAppName) + "/Contents");
    fs::create_symlink("/Applications", mVolume.path("Applications"));
    fs::create_directories(mVolume.path(".background"));
    std::ofstream(mVolume.path(".background/background.tiff")) << "MM";
  }

  ToolRun run(const QString &script) {
    const QString path = mScripts.filePath("velmora-test.applescript");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(script.toUtf8());
    file.close();
    mLastScript = path;
    return runTool("osascript", {path});
  }

  bool hasStore() const { return fs::exists(mVolume.path(".DS_Store")); }

  std::vector<Record> records() const {
    std::ifstream in(mVolume.path(".DS_Store"), std::ios::binary);
    const diskimage::binary::Bytes data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    return diskimage::dsstore::read(data);
  }

  const Record *find(const std::vector<Record> &all, const std::u16string &name,
                     const std::string &code) const {
    for (const Record &r : all)
      if (r.name == name && r.code == code)
        return &r;
    return nullptr;
  }

  // The blob's property list in XML, as plistutil reads it.
  QString plist(const Record &r) const {
    const QString in = mScripts.filePath("blob.plist"), out = mScripts.filePath("blob.xml");
    QFile file(in);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char *>(r.bytes.data()), qint64(r.bytes.size()));
    file.close();
    EXPECT_EQ(runProgram("plistutil", {"-i", in, "-o", out}).exitCode, 0);
    QFile xml(out);
    EXPECT_TRUE(xml.open(QIODevice::ReadOnly));
    return QString::fromUtf8(xml.readAll()).remove('\t').remove('\n');
  }

  AttachedVolume mVolume;
  QTemporaryDir mScripts;
  QString mLastScript;
};

} // namespace

TEST_F(OsascriptTest, TheBuildersScriptLeavesTheFindersDsStore) {
  const ToolRun result = run(layoutScript("Velmora Demo"));
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  EXPECT_TRUE(result.err.isEmpty());
  const std::vector<Record> all = records();

  const Record *bwsp = find(all, u".", "bwsp");
  ASSERT_TRUE(bwsp);
  const QString window = plist(*bwsp);
  // y is the window's bottom edge above the bottom of a 900-point display: 900 - 480.
  EXPECT_TRUE(window.contains("<key>WindowBounds</key><string>{{200, 420}, {600, 360}}</string>"))
      << window.toStdString();
  EXPECT_TRUE(window.contains("<key>ShowToolbar</key><false/>"));
  EXPECT_TRUE(window.contains("<key>ShowStatusBar</key><false/>"));
  EXPECT_TRUE(window.contains("<key>ShowSidebar</key><true/>"));
  EXPECT_TRUE(window.contains("<key>SidebarWidth</key><integer>180</integer>"));

  const Record *icvp = find(all, u".", "icvp");
  ASSERT_TRUE(icvp);
  const QString options = plist(*icvp);
  for (const char *expected :
       {"<key>iconSize</key><real>80", "<key>textSize</key><real>12",
        "<key>labelOnBottom</key><true/>", "<key>showIconPreview</key><true/>",
        "<key>showItemInfo</key><false/>", "<key>arrangeBy</key><string>none</string>",
        "<key>backgroundType</key><integer>2</integer>"})
    EXPECT_TRUE(options.contains(expected)) << expected << "\n" << options.toStdString();

  const QRegularExpressionMatch data =
      QRegularExpression("<key>backgroundImageAlias</key><data>([^<]*)</data>").match(options);
  ASSERT_TRUE(data.hasMatch());
  const QByteArray aliasBytes = QByteArray::fromBase64(data.captured(1).toLatin1());
  const diskimage::alias::Target alias =
      diskimage::alias::read(diskimage::binary::Bytes(aliasBytes.begin(), aliasBytes.end()));
  const diskimage::mount::DeviceRecord record = mVolume.record();
  EXPECT_EQ(alias.volumeName, "Velmora Demo");
  // The volume's date as the Finder knows it: the root folder's, not the header's local time.
  EXPECT_EQ(alias.volumeCreated, AttachedVolume::kRootCreated);
  EXPECT_EQ(alias.mountPoint, "/Volumes/Velmora Demo");
  EXPECT_EQ(alias.volumePath, "/.background/background.tiff");
  EXPECT_EQ(alias.fileName, "background.tiff");
  EXPECT_EQ(alias.parentName, ".background");
  ASSERT_TRUE(record.entries.count(".background/background.tiff"));
  EXPECT_EQ(alias.fileCnid, record.entries.at(".background/background.tiff").cnid);
  EXPECT_EQ(alias.fileCreated, record.entries.at(".background/background.tiff").createDate);
  EXPECT_EQ(alias.parentCnid, record.entries.at(".background").cnid);
  EXPECT_EQ(alias.folderCnids, std::vector<std::uint32_t>{alias.parentCnid});
  EXPECT_GE(alias.parentCnid, 30u);

  const Record *app = find(all, u"Demo \"Quoted\" \\ App.app", "Iloc");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->bytes, diskimage::dsstore::iconLocation(169, 170));
  const Record *link = find(all, u"Applications", "Iloc");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->bytes, diskimage::dsstore::iconLocation(450, -3));
  EXPECT_TRUE(find(all, u".", "vstl"));
  EXPECT_FALSE(find(all, u".", "pBBk"));
  EXPECT_EQ(all.size(), 6u);

  // A second run replaces the records instead of adding to them.
  ASSERT_EQ(run(layoutScript("Velmora Demo")).exitCode, 0);
  EXPECT_EQ(records().size(), 6u);
}

TEST_F(OsascriptTest, DelayPausesTheScript) {
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run(layoutScript("Velmora Demo", "0.3")).exitCode, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(OsascriptTest, ProblemsAreReportedInTheScriptRunnersManner) {
  const QString good = layoutScript("Velmora Demo");
  const struct {
    QString script;
    const char *error;
    bool leavesStore;
  } cases[] = {
      {layoutScript("Not Mounted"),
       "execution error: Finder got an error: Can’t get disk \"Not Mounted\". (-1728)", false},
      {QString(good).replace("item \"Applications\"", "item \"Ghost\""),
       "execution error: Finder got an error: Can’t get item \"Ghost\" of container window of "
       "disk \"Velmora Demo\". (-1728)",
       true},
      {QString(good).replace("background.tiff", "missing.tiff"),
       "execution error: Finder got an error: Can’t get file \".background:missing.tiff\"", true},
      {QString(good).replace("to icon view\n", "to list view\n"),
       "syntax error: This Finder script runner does not understand “set current view of "
       "container window to list view”. (-2741)",
       false},
      {QString(good).replace("set icon size of theViewOptions", "set icon size of otherOptions"),
       "execution error: The variable otheroptions is not defined. (-2753)", true},
      {QString(good).left(good.lastIndexOf("end tell")),
       "syntax error: Expected “end” but found end of script. (-2741)", false},
      {QString(good).replace("\"Finder\"", "\"System Events\""),
       "syntax error: Can’t get application \"System Events\". (-1728)", false},
      {QString(good).replace("        open\n        update",
                             "        open\n        eject\n        update"),
       "syntax error: This Finder script runner does not understand “eject”. (-2741)", false},
      {QString(good).replace("{169, 170}", "{169, 170"), "syntax error:", false},
  };
  for (const auto &c : cases) {
    fs::remove(mVolume.path(".DS_Store"));
    const ToolRun result = run(c.script);
    EXPECT_EQ(result.exitCode, 1) << c.error;
    EXPECT_TRUE(result.err.startsWith(mLastScript + ":")) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.error))) << result.err.toStdString();
    EXPECT_EQ(hasStore(), c.leavesStore) << c.error;
  }
}

TEST_F(OsascriptTest, ErrorsPointAtTheStatementsCharacters) {
  const QString script = "tell application \"Finder\"\n  tell disk \"Gone\"\n  end tell\nend tell";
  const ToolRun result = run(script);
  const int start = int(script.indexOf("tell disk"));
  const int end = start + int(QString("tell disk \"Gone\"").size());
  EXPECT_TRUE(result.err.startsWith(mLastScript + ":" + QString::number(start) + ":" +
                                    QString::number(end) + ": execution error:"))
      << result.err.toStdString();
}

TEST_F(OsascriptTest, ANameMayHoldALineBreakInsideItsQuotes) {
  fs::create_directories(mVolume.path("Two\nLines.app"));
  const QString script = "tell application \"Finder\"\n  tell disk \"Velmora Demo\"\n"
                         "    set position of item \"Two\nLines.app\" of container window to "
                         "{10, 20}\n  end tell\nend tell\n";
  const ToolRun result = run(script);
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  const std::vector<Record> all = records();
  const Record *moved = find(all, u"Two\nLines.app", "Iloc");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->bytes, diskimage::dsstore::iconLocation(10, 20));
}

TEST_F(OsascriptTest, ALaterScriptChangesOnlyWhatItSets) {
  ASSERT_EQ(run(layoutScript("Velmora Demo")).exitCode, 0);
  const std::vector<Record> first = records();
  const auto blob = [&](const std::vector<Record> &all, const char *code) {
    const Record *r = find(all, u".", code);
    return r ? r->bytes : diskimage::binary::Bytes();
  };
  const QString positionOnly = "tell application \"Finder\"\n  tell disk \"Velmora Demo\"\n"
                               "    set position of item \"%1\" of container window to {7, 8}\n"
                               "  end tell\nend tell";
  const struct {
    const char *what;
    QString script;
    int exitCode;
    bool moved;
  } cases[] = {
      {"a position only", positionOnly.arg("Applications"), 0, true},
      {"a missing item", positionOnly.arg("Ghost"), 1, false},
      {"the icon size only",
       "tell application \"Finder\"\n  tell disk \"Velmora Demo\"\n"
       "    set o to the icon view options of container window\n"
       "    set icon size of o to 80\n  end tell\nend tell",
       0, false},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(run(layoutScript("Velmora Demo")).exitCode, 0);
    const ToolRun result = run(c.script);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.what << result.err.toStdString();
    const std::vector<Record> after = records();
    // Window, view options (background alias included) and view style stay as they were.
    EXPECT_EQ(blob(after, "bwsp"), blob(first, "bwsp")) << c.what;
    EXPECT_EQ(blob(after, "icvp"), blob(first, "icvp")) << c.what;
    EXPECT_TRUE(find(after, u".", "vstl")) << c.what;
    const Record *app = find(after, u"Demo \"Quoted\" \\ App.app", "Iloc");
    ASSERT_TRUE(app) << c.what;
    EXPECT_EQ(app->bytes, diskimage::dsstore::iconLocation(169, 170)) << c.what;
    const Record *link = find(after, u"Applications", "Iloc");
    ASSERT_TRUE(link) << c.what;
    EXPECT_EQ(link->bytes, c.moved ? diskimage::dsstore::iconLocation(7, 8)
                                   : diskimage::dsstore::iconLocation(450, -3))
        << c.what;
  }
}

TEST_F(OsascriptTest, NamesFindEntriesAsHfsPlusComparesThem) {
  // On disk decomposed, as the volume stores it; scripts name it as it was typed.
  fs::create_directories(mVolume.path("De\u0301mo.app"));
  fs::create_directories(mVolume.path("Pictures/Fond"));
  std::ofstream(mVolume.path("Pictures/Fond/Cafe\u0301.png")) << "png";
  const struct {
    const char *what;
    QString statement;
    std::u16string entry; // the Iloc record's name; empty: the background's
  } cases[] = {
      {"composed", "set position of item \"D\u00E9mo.app\" of container window to {1, 2}",
       u"De\u0301mo.app"},
      {"other case", "set position of item \"D\u00C9MO.APP\" of container window to {1, 2}",
       u"De\u0301mo.app"},
      {"a background path", "set background picture of o to file \"pictures:FOND:Caf\u00E9.png\"",
       u""},
  };
  for (const auto &c : cases) {
    fs::remove(mVolume.path(".DS_Store"));
    const QString script = "tell application \"Finder\"\n  tell disk \"VELMORA demo\"\n"
                           "    set o to the icon view options of container window\n    " +
                           c.statement + "\n  end tell\nend tell";
    const ToolRun result = run(script);
    ASSERT_EQ(result.exitCode, 0) << c.what << result.err.toStdString();
    const std::vector<Record> all = records();
    if (!c.entry.empty()) {
      const Record *moved = find(all, c.entry, "Iloc");
      ASSERT_TRUE(moved) << c.what;
      EXPECT_EQ(moved->bytes, diskimage::dsstore::iconLocation(1, 2)) << c.what;
      continue;
    }
    const QString options = plist(*find(all, u".", "icvp"));
    const QRegularExpressionMatch data =
        QRegularExpression("<key>backgroundImageAlias</key><data>([^<]*)</data>").match(options);
    ASSERT_TRUE(data.hasMatch()) << options.toStdString();
    const QByteArray bytes = QByteArray::fromBase64(data.captured(1).toLatin1());
    const diskimage::alias::Target alias =
        diskimage::alias::read(diskimage::binary::Bytes(bytes.begin(), bytes.end()));
    // The alias names the entries as they are on disk.
    EXPECT_EQ(alias.volumePath, "/Pictures/Fond/Cafe\u0301.png");
    EXPECT_EQ(alias.parentName, "Fond");
  }
}

TEST(OsascriptApfsTest, RecordsNameEntriesAsTheyWereCreated) {
  // APFS keeps each name as it was created: here the volume's and the app's composed, the
  // picture's decomposed. Scripts name them in the other form.
  AttachedVolume volume("D\u00E9mo Caf\u00E9", diskimage::unicode::NameForm::asCreated);
  fs::create_directories(volume.path("D\u00E9mo.app"));
  fs::create_directories(volume.path(".background"));
  std::ofstream(volume.path(".background/Cafe\u0301.png")) << "png";
  QTemporaryDir scripts;
  const QString path = scripts.filePath("layout.applescript");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QString("tell application \"Finder\"\n  tell disk \"De\u0301mo Cafe\u0301\"\n"
                     "    set o to the icon view options of container window\n"
                     "    set background picture of o to file \".background:Caf\u00E9.png\"\n"
                     "    set position of item \"De\u0301mo.app\" of container window to {1, 2}\n"
                     "  end tell\nend tell")
                 .toUtf8());
  file.close();
  const ToolRun result = runTool("osascript", {path});
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();

  std::ifstream in(volume.path(".DS_Store"), std::ios::binary);
  const std::vector<Record> all = diskimage::dsstore::read(diskimage::binary::Bytes(
      (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  std::vector<std::u16string> names;
  for (const Record &r : all)
    if (r.code == "Iloc")
      names.push_back(r.name);
  EXPECT_EQ(names, std::vector<std::u16string>{u"D\u00E9mo.app"});
  const diskimage::dsstore::FolderView view = diskimage::dsstore::folderView(all);
  ASSERT_TRUE(view.backgroundAlias);
  const diskimage::alias::Target alias = diskimage::alias::read(*view.backgroundAlias);
  EXPECT_EQ(alias.fileName, "Cafe\u0301.png");        // tag 14
  EXPECT_EQ(alias.volumeName, "D\u00E9mo Caf\u00E9"); // tag 15
  EXPECT_EQ(alias.volumePath, "/.background/Cafe\u0301.png");
  EXPECT_EQ(alias.mountPoint, "/Volumes/D\u00E9mo Caf\u00E9");
}
