#include "tabfixture.h"

#include "inspector/integerfield.h"

using Field = AppState::Field;

namespace {

struct Edit {
  const char *name;
  InspectorTab tab;
  std::function<void(DMGProject &)> setup;
  std::function<void(TabTest &)> act;
  std::function<void(DMGProject &)> expected;
};

void none(DMGProject &) {}

} // namespace

TEST_F(TabTest, ShowingEveryTabInEveryStateNeverDirties) {
  const QString bg = picture("bg.png");
  const std::vector<std::function<void(DMGProject &)>> variants = {
      none,
      [&](DMGProject &p) {
        p.backgroundKind = BackgroundKind::image;
        p.backgroundImagePath = bg;
        p.backgroundImageScale = 1.234; // between two slider steps
        p.iconSize = 81.7;
        p.textSize = 11.5; // no entry of the text size menu
        p.signingMode = SigningMode::signAndNotarize;
        p.encryption = ImageEncryption::aes256;
        p.encryptionPassword = "pw";
        p.imageSizeAutomatic = false;
        p.volumeIconPath = bg;
      },
      [&](DMGProject &p) {
        p.backgroundKind = BackgroundKind::image;
        p.backgroundImagePath.clear();
        p.signingMode = SigningMode::sign;
        p.textSize = 40; // beyond the slider
        p.iconSize = 2;
        p.volumeIconPath = dir.filePath("missing.icns");
      },
  };
  for (const auto &variant : variants) {
    state.newProject();
    setProject(variant);
    const DMGProject before = state.project();
    for (int tab : {0, 1, 2, 3, 4, 0}) {
      showTab(InspectorTab(tab));
      state.notifyChanged();
      settle();
      // Entering and leaving a field without typing stores nothing.
      for (QLineEdit *field : view->form()->findChildren<QLineEdit *>()) {
        field->setFocus();
        emit field->editingFinished();
      }
    }
    EXPECT_EQ(state.project(), before);
    EXPECT_FALSE(state.isDirty());
  }
}

TEST_F(TabTest, EachEditOfTheTabsWritesItsOneFieldAndDirties) {
  const QString bg = picture("bg.png");
  auto withPicture = [bg](DMGProject &p) {
    p.backgroundKind = BackgroundKind::image;
    p.backgroundImagePath = bg;
  };
  const std::vector<Edit> edits = {
      {"fit mode", InspectorTab::layout, withPicture,
       [](TabTest &t) { t.choose(t.named<QComboBox>("Fit mode"), "Stretch"); },
       [](DMGProject &p) { p.backgroundImageFit = BackgroundImageFit::stretch; }},
      {"typed X offset beyond its range", InspectorTab::layout, withPicture,
       [](TabTest &t) { t.type(t.named<NumberField>("X:"), "-2500"); },
       [](DMGProject &p) { p.backgroundImageOffsetX = -2500; }},
      {"Y offset stepper", InspectorTab::layout, withPicture,
       [](TabTest &t) { t.named<Stepper>("Y:")->stepUp(); },
       [](DMGProject &p) { p.backgroundImageOffsetY = 1; }},
      {"scale slider", InspectorTab::layout, withPicture,
       [](TabTest &t) {
         t.named<QSlider>("Scale")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
       },
       [](DMGProject &p) { p.backgroundImageScale = 1.05; }},
      {"text size menu", InspectorTab::layout, none,
       [](TabTest &t) { t.choose(t.named<QComboBox>("Text size"), "13"); },
       [](DMGProject &p) { p.textSize = 13; }},
      {"same text size again", InspectorTab::layout, none,
       [](TabTest &t) { t.choose(t.named<QComboBox>("Text size"), "12"); },
       [](DMGProject &p) { p.textSize = 12; }},
      {"label position menu", InspectorTab::layout, none,
       [](TabTest &t) { t.choose(t.named<QComboBox>("Label position"), "Right"); },
       [](DMGProject &p) { p.labelOnBottom = false; }},
      {"sidebar", InspectorTab::layout, none, [](TabTest &t) { t.toggle("Show Sidebar")->click(); },
       [](DMGProject &p) { p.showSidebar = !p.showSidebar; }},
      {"icon preview", InspectorTab::layout, none,
       [](TabTest &t) { t.toggle("Show Icon Preview")->click(); },
       [](DMGProject &p) { p.showIconPreview = !p.showIconPreview; }},
      {"item info", InspectorTab::layout, none,
       [](TabTest &t) { t.toggle("Show Item Info")->click(); },
       [](DMGProject &p) { p.showItemInfo = !p.showItemInfo; }},
      {"icon size slider", InspectorTab::layout, none,
       [](TabTest &t) {
         t.named<QSlider>("Icon size")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
       },
       [](DMGProject &p) { p.iconSize += 4; }},
      {"volume name keystroke", InspectorTab::volume, none,
       [](TabTest &t) { t.keys(t.named<QLineEdit>("Volume name"), "X"); },
       [](DMGProject &p) { p.volumeName += "X"; }},
      {"signing mode", InspectorTab::volume, none,
       [](TabTest &t) { t.choose(t.named<QComboBox>("Signing"), "Code Sign"); },
       [](DMGProject &p) { p.signingMode = SigningMode::sign; }},
      {"signing identity keystroke", InspectorTab::volume,
       [](DMGProject &p) { p.signingMode = SigningMode::sign; },
       [](TabTest &t) { t.keys(t.named<QLineEdit>("Signing identity"), "D"); },
       [](DMGProject &p) { p.codeSignIdentity += "D"; }},
      {"notary profile keystroke", InspectorTab::volume,
       [](DMGProject &p) { p.signingMode = SigningMode::signAndNotarize; },
       [](TabTest &t) { t.keys(t.named<QLineEdit>("Notary keychain profile"), "n"); },
       [](DMGProject &p) { p.notaryProfile += "n"; }},
      {"file system", InspectorTab::volume, none,
       [](TabTest &t) { t.choose(t.named<QComboBox>("Format"), "APFS"); },
       [](DMGProject &p) { p.filesystem = FilesystemKind::apfs; }},
      {"manual size", InspectorTab::volume, none, [](TabTest &t) { t.toggle("Manual")->click(); },
       [](DMGProject &p) { p.imageSizeAutomatic = false; }},
      {"typed size", InspectorTab::volume, [](DMGProject &p) { p.imageSizeAutomatic = false; },
       [](TabTest &t) { t.type(t.named<IntegerField>("Size:"), "512"); },
       [](DMGProject &p) { p.manualSizeMB = 512; }},
      {"encryption", InspectorTab::volume, none,
       [](TabTest &t) { t.toggle("AES 128-bit")->click(); },
       [](DMGProject &p) { p.encryption = ImageEncryption::aes128; }},
      {"password keystroke", InspectorTab::volume,
       [](DMGProject &p) { p.encryption = ImageEncryption::aes256; },
       [](TabTest &t) { t.keys(t.named<QLineEdit>("Password:"), "k"); },
       [](DMGProject &p) { p.encryptionPassword += "k"; }},
      {"image format", InspectorTab::volume, none,
       [](TabTest &t) { t.choose(t.named<QComboBox>("Compression"), "Read-only (UDRO)"); },
       [](DMGProject &p) { p.format = DMGFormat::readOnly; }},
      {"internet-enable", InspectorTab::volume, none,
       [](TabTest &t) { t.toggle("Internet-enable (auto-expand on download)")->click(); },
       [](DMGProject &p) { p.internetEnabled = !p.internetEnabled; }},
      {"licence file", InspectorTab::fileInfo, none,
       [](TabTest &t) { t.toggle("Include LICENSE.txt")->click(); },
       [](DMGProject &p) { p.licenseEnabled = !p.licenseEnabled; }},
      {"label text size slider", InspectorTab::text, none,
       [](TabTest &t) {
         t.named<QSlider>("Text size")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
       },
       [](DMGProject &p) { p.textSize = 13; }},
      {"label position picker", InspectorTab::text, none,
       [](TabTest &t) { t.choose(t.named<QComboBox>("Label position"), "Right"); },
       [](DMGProject &p) { p.labelOnBottom = false; }},
  };
  for (const Edit &edit : edits) {
    SCOPED_TRACE(edit.name);
    expectEdit(
        [&] {
          setProject(edit.setup);
          showTab(edit.tab);
        },
        [&] { edit.act(*this); }, edit.expected);
  }
}
