#include "tabfixture.h"

#include "inspector/elidedtext.h"

#include <QDir>
#include <QPushButton>

#include <atomic>

using Field = AppState::Field;

namespace {

struct FileInfoTabTest : TabTest {
  void SetUp() override {
    TabTest::SetUp();
    showTab(InspectorTab::fileInfo);
  }

  QString value(const QString &label) const {
    for (ElidedText *text : view->form()->findChildren<ElidedText *>())
      if (text->accessibleName() == label)
        return text->fullText();
    ADD_FAILURE() << "no row " << label.toStdString();
    return {};
  }
};

} // namespace

TEST_F(FileInfoTabTest, SummaryFollowsTheProject) {
  setProject([](DMGProject &p) {
    p.volumeName = "Photon Installer";
    p.filesystem = FilesystemKind::apfs;
    p.format = DMGFormat::compressedLZFSE;
    p.encryption = ImageEncryption::aes128;
    p.encryptionPassword = "s3cret-Pass";
    p.signingMode = SigningMode::sign;
    p.codeSignIdentity = "Developer ID Application: Jo (AB12)";
    p.notaryProfile = "notary-profile";
    p.items = {DMGItem{.displayName = "Photon.app"},
               DMGItem{.displayName = "Applications", .symlinkTarget = "/Applications"},
               DMGItem{.displayName = ".hidden", .hidden = true}};
  });
  const std::vector<std::pair<QString, QString>> rows = {
      {"Volume", "Photon Installer"},
      {"Filesystem", "APFS"},
      {"Compression", "Compressed (LZFSE · ULFO)"},
      {"Encryption", "AES 128-bit"},
      {"Signing", "Code Sign"},
      {"Items", "2"}};
  QStringList labels;
  for (const auto &[label, shown] : rows) {
    EXPECT_EQ(value(label), shown) << label.toStdString();
    labels << label;
  }
  EXPECT_EQ(visibleTexts().mid(1, 6), labels);

  // No secret setting shows anywhere on the tab.
  QStringList everything = visibleTexts();
  for (ElidedText *text : view->form()->findChildren<ElidedText *>())
    everything << text->shownText() << text->fullText() << text->toolTip();
  for (const QString &text : everything) {
    EXPECT_FALSE(text.contains("s3cret")) << text.toStdString();
    EXPECT_FALSE(text.contains("AB12")) << text.toStdString();
  }

  setProject([](DMGProject &p) {
    p.volumeName.clear();
    for (DMGItem &item : p.items)
      item.hidden = true;
  });
  EXPECT_EQ(value("Volume"), "");
  EXPECT_EQ(value("Items"), "0");
  state.addFiles({QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/b.txt")});
  EXPECT_EQ(value("Items"), "2");
}

TEST_F(FileInfoTabTest, LongVolumeNameStaysOnOneLineShortenedInTheMiddle) {
  const QString name = "An Exceedingly Long Volume Name For A Very Small Inspector Column 2.0";
  setProject([&](DMGProject &p) { p.volumeName = name; });
  settle();
  ElidedText *shown = nullptr;
  for (ElidedText *text : view->form()->findChildren<ElidedText *>())
    if (text->accessibleName() == "Volume")
      shown = text;
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->shownText().contains("…"));
  EXPECT_TRUE(shown->shownText().startsWith("An "));
  EXPECT_TRUE(shown->shownText().endsWith(" 2.0"));
  EXPECT_EQ(shown->height(), shown->fontMetrics().height());
}

TEST_F(FileInfoTabTest, LicenceCheckboxStoresItsField) {
  const DMGProject before = state.project();
  toggle("Include LICENSE.txt")->click();
  DMGProject expected = before;
  expected.licenseEnabled = !before.licenseEnabled;
  EXPECT_EQ(state.project(), expected);
  EXPECT_TRUE(state.isDirty());
  EXPECT_TRUE(shows("Edit the text from the Licenses tab in the toolbar."));
}

TEST_F(FileInfoTabTest, BuildButtonIsOffForTheWholeBuild) {
  std::atomic<bool> release = false;
  AppState building(ui, [&](const DMGProject &, const QUrl &, const AppState::LogFunction &log) {
    log("working");
    while (!release)
      QThread::msleep(1);
  });
  building.setInspectorTab(InspectorTab::fileInfo);
  InspectorView column(building, theme, LanguageManager::shared(), [] {});
  QPushButton *build = nullptr;
  for (QPushButton *b : column.form()->findChildren<QPushButton *>())
    if (b->text() == "Build DMG…")
      build = b;
  ASSERT_NE(build, nullptr);

  build->click(); // the save panel is cancelled
  EXPECT_EQ(ui.savePanels.size(), 1u);
  EXPECT_FALSE(building.isBuilding());
  EXPECT_TRUE(build->isEnabled());

  ui.fileAnswers << QDir(dir.path()).filePath("out.dmg");
  build->click();
  ASSERT_TRUE(building.isBuilding());
  EXPECT_FALSE(build->isEnabled());
  ASSERT_TRUE(waitFor([&] { return building.buildLog().contains("working"); }));
  EXPECT_FALSE(build->isEnabled());
  release = true;
  ASSERT_TRUE(waitFor([&] { return !building.isBuilding(); }));
  EXPECT_TRUE(build->isEnabled());
}
