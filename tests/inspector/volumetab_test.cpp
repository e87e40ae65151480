#include "tabfixture.h"

#include "inspector/integerfield.h"
#include "inspector/picturebox.h"

#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QToolButton>

using Field = AppState::Field;

namespace {

struct VolumeTabTest : TabTest {
  void SetUp() override {
    TabTest::SetUp();
    showTab(InspectorTab::volume);
  }

  PictureBox *well() const { return view->form()->findChild<PictureBox *>("volumeIcon"); }

  static double opacity(const QWidget *row) {
    const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
  }
  QWidget *row(const char *name) const { return view->form()->findChild<QWidget *>(name); }
};

} // namespace

TEST_F(VolumeTabTest, SectionsInOrder) {
  QStringList titles;
  for (const QString &text : visibleTexts())
    if (text == text.toUpper() && text.size() > 3)
      titles << text;
  EXPECT_EQ(titles, (QStringList{"VOLUME NAME", "CODE SIGNING & NOTARIZATION", "VOLUME FORMAT",
                                 "IMAGE SIZE", "ENCRYPTION", "OPTIONS"}));
}

TEST_F(VolumeTabTest, IconWellFollowsThePath) {
  EXPECT_TRUE(well()->path().isEmpty()); // shows "Default"
  EXPECT_FALSE(button("Use Default")->isEnabled());

  button("Choose…")->click(); // cancelled
  EXPECT_FALSE(state.isDirty());

  const QString icon = picture("icon.png", 128, 128);
  ui.fileAnswers << icon;
  button("Choose…")->click();
  EXPECT_EQ(state.project().volumeIconPath, icon);
  EXPECT_TRUE(state.isDirty());
  EXPECT_EQ(well()->picture().size(), QSize(128, 128));
  EXPECT_TRUE(button("Use Default")->isEnabled());

  ChangeRecorder changes(state);
  button("Use Default")->click();
  EXPECT_TRUE(state.project().volumeIconPath.isEmpty());
  EXPECT_EQ(changes.fields, (std::vector<Field>{Field::project, Field::isDirty}));
  EXPECT_TRUE(well()->path().isEmpty());
  EXPECT_FALSE(button("Use Default")->isEnabled());

  // A file that is no picture leaves the well bare, and can still be cleared.
  state.editProject([&](DMGProject &p) { p.volumeIconPath = notAPicture("icon.icns"); });
  EXPECT_FALSE(well()->path().isEmpty());
  EXPECT_TRUE(well()->picture().isNull());
  EXPECT_TRUE(button("Use Default")->isEnabled());
}

TEST_F(VolumeTabTest, EveryKeystrokeStoresTheVolumeName) {
  auto *name = named<QLineEdit>("Volume name");
  EXPECT_EQ(name->placeholderText(), "Volume name");
  setProject([](DMGProject &p) { p.volumeName = "App"; });
  ChangeRecorder changes(state);
  keys(name, " 2.0");
  EXPECT_EQ(state.project().volumeName, "App 2.0");
  EXPECT_EQ(changes.count(Field::isDirty), 4);
  EXPECT_EQ(name->text(), "App 2.0");
  EXPECT_EQ(name->cursorPosition(), 7);
}

TEST_F(VolumeTabTest, SigningFieldsShowForTheirModes) {
  auto *mode = named<QComboBox>("Signing");
  EXPECT_EQ(entries(mode),
            (QStringList{"Don't Code Sign or Notarize", "Code Sign", "Code Sign & Notarize"}));
  const QString caption = "Create once with:  xcrun notarytool store-credentials";
  struct Case {
    const char *entry;
    SigningMode stored;
    bool identity, profile;
  };
  for (const Case c : {Case{"Code Sign", SigningMode::sign, true, false},
                       Case{"Code Sign & Notarize", SigningMode::signAndNotarize, true, true},
                       Case{"Don't Code Sign or Notarize", SigningMode::none, false, false}}) {
    SCOPED_TRACE(c.entry);
    choose(mode, c.entry);
    EXPECT_EQ(state.project().signingMode, c.stored);
    EXPECT_EQ(shows("Signing identity"), c.identity);
    EXPECT_EQ(shows("Notary keychain profile"), c.profile);
    EXPECT_EQ(shows(caption), c.profile);
  }

  // Hidden texts stay in the project and come back.
  choose(mode, "Code Sign & Notarize");
  keys(named<QLineEdit>("Signing identity"), "Developer ID Application: Jo (AB12)");
  keys(named<QLineEdit>("Notary keychain profile"), "notary");
  choose(mode, "Don't Code Sign or Notarize");
  EXPECT_EQ(state.project().codeSignIdentity, "Developer ID Application: Jo (AB12)");
  choose(mode, "Code Sign & Notarize");
  EXPECT_EQ(named<QLineEdit>("Notary keychain profile")->text(), "notary");
  EXPECT_EQ(named<QLineEdit>("Signing identity")->placeholderText(),
            "Developer ID Application: Name (TEAMID)");

  auto *help = named<QToolButton>("help");
  EXPECT_TRUE(help->toolTip().startsWith("Sign with a Developer ID"));
  const DMGProject before = state.project();
  state.markDirty();
  ChangeRecorder changes(state);
  help->click();
  EXPECT_TRUE(changes.fields.empty());
  EXPECT_EQ(state.project(), before);
}

TEST_F(VolumeTabTest, ALongStoredTextIsShownFromItsStart) {
  state.editProject([](DMGProject &p) {
    p.signingMode = SigningMode::sign;
    p.codeSignIdentity = "Developer ID Application: A Very Long Company Name Indeed (ABCDE12345)";
  });
  settle();
  auto *identity = named<QLineEdit>("Signing identity");
  EXPECT_EQ(identity->text(), state.project().codeSignIdentity);
  EXPECT_EQ(identity->cursorPosition(), 0);
}

TEST_F(VolumeTabTest, ManualSizeRowIsDimmedWhileTheSizeIsAutomatic) {
  auto *size = named<IntegerField>("Size:");
  EXPECT_TRUE(state.project().imageSizeAutomatic);
  EXPECT_FALSE(size->isEnabled());
  EXPECT_EQ(opacity(row("sizeRow")), 0.5);

  toggle("Manual")->click();
  EXPECT_FALSE(state.project().imageSizeAutomatic);
  EXPECT_TRUE(size->isEnabled());
  EXPECT_EQ(opacity(row("sizeRow")), 1.0);

  type(size, "2048");
  EXPECT_EQ(state.project().manualSizeMB, 2048);
  type(size, "0"); // no minimum
  EXPECT_EQ(state.project().manualSizeMB, 0);
  for (const char *text : {"12.5", "abc", "", "99999999999999999999"}) {
    SCOPED_TRACE(text);
    type(size, text);
    EXPECT_EQ(state.project().manualSizeMB, 0);
    EXPECT_EQ(size->text(), "0");
  }
  type(size, "750");
  toggle("Automatic")->click();
  EXPECT_TRUE(state.project().imageSizeAutomatic);
  EXPECT_EQ(state.project().manualSizeMB, 750);
  EXPECT_EQ(size->text(), "750");
  EXPECT_FALSE(size->isEnabled());
}

TEST_F(VolumeTabTest, PasswordIsMaskedAndKeptWhileEncryptionIsOff) {
  auto *password = named<QLineEdit>("Password:");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(password->isEnabled());
  EXPECT_EQ(opacity(row("passwordRow")), 0.5);

  toggle("AES 256-bit")->click();
  EXPECT_EQ(state.project().encryption, ImageEncryption::aes256);
  EXPECT_TRUE(password->isEnabled());
  EXPECT_EQ(opacity(row("passwordRow")), 1.0);
  keys(password, "hunter2");
  EXPECT_EQ(state.project().encryptionPassword, "hunter2");
  EXPECT_NE(password->displayText(), "hunter2");
  EXPECT_FALSE(password->displayText().contains("hunter"));

  toggle("None")->click();
  EXPECT_EQ(state.project().encryptionPassword, "hunter2");
  EXPECT_FALSE(password->isEnabled());
  toggle("AES 128-bit")->click();
  EXPECT_EQ(state.project().encryption, ImageEncryption::aes128);
  EXPECT_EQ(password->text(), "hunter2");
  EXPECT_TRUE(password->isEnabled());

  // Saving keeps the password out of the project file.
  const QString saved = dir.filePath("project.velmora");
  ui.fileAnswers << saved;
  state.saveAs();
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.contains("\"encryptionPassword\": \"\""));
  EXPECT_FALSE(bytes.contains("hunter2"));
  EXPECT_EQ(state.project().encryptionPassword, "hunter2");
}

TEST_F(VolumeTabTest, PickersListEveryCaseInOrder) {
  EXPECT_EQ(entries(named<QComboBox>("Format")), (QStringList{"HFS+", "APFS"}));
  EXPECT_EQ(entries(named<QComboBox>("Compression")),
            (QStringList{"Compressed (zlib · UDZO)", "Compressed (LZFSE · ULFO)",
                         "Read-only (UDRO)", "Read/Write (UDRW)"}));
  choose(named<QComboBox>("Compression"), "Read/Write (UDRW)");
  EXPECT_EQ(state.project().format, DMGFormat::readWrite);
  choose(named<QComboBox>("Format"), "APFS");
  EXPECT_EQ(state.project().filesystem, FilesystemKind::apfs);
  for (const char *radio : {"None", "AES 128-bit", "AES 256-bit", "Automatic", "Manual"})
    EXPECT_NE(toggle(radio), nullptr);
}
