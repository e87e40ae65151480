#include "fakeplatformui.h"

#include "render/textoverlayfont.h"
#include "state/fontpanelcoordinator.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

struct DocumentsTest : ::testing::Test {
  FakePlatformUi ui;
  AppState state{ui};
  QTemporaryDir dir;

  QString path(const QString &name) const { return dir.filePath(name); }
  void writeFile(const QString &name, const QByteArray &bytes) const {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray readFile(const QString &name) const {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void saveAs(const QString &name) {
    ui.fileAnswers.push_back(path(name));
    state.saveAs();
  }
};

} // namespace

TEST_F(DocumentsTest, SaveThenOpenRoundTrips) {
  state.editProject([](DMGProject &p) {
    p.volumeName = "Round Trip";
    p.windowWidth = 720;
    p.encryptionPassword = "secret";
  });
  state.markDirty();
  saveAs("trip.velmora");
  ASSERT_TRUE(ui.warnings.empty());
  EXPECT_FALSE(state.isDirty());
  EXPECT_EQ(state.documentName(), "trip.velmora");
  EXPECT_FALSE(readFile("trip.velmora").contains("secret"));
  // The password stays in memory after the save.
  EXPECT_EQ(state.project().encryptionPassword, "secret");

  const DMGProject saved = state.project();
  state.newProject();
  state.setSelection(QUuid::createUuid());
  state.markDirty();
  ui.fileAnswers.push_back(path("trip.velmora"));
  state.open();
  ASSERT_EQ(ui.openPanels.size(), 1u);
  EXPECT_TRUE(ui.warnings.empty());
  DMGProject expected = saved;
  expected.encryptionPassword.clear();
  EXPECT_TRUE(state.project() == expected);
  EXPECT_FALSE(state.selection());
  EXPECT_FALSE(state.isDirty());
  EXPECT_EQ(state.documentURL(), QUrl::fromLocalFile(path("trip.velmora")));
}

TEST_F(DocumentsTest, TheFacePickedSurvivesSaveAndReopen) {
  const QUuid id = state.project().textOverlays.front().id;
  state.presentFontPanel(id);
  FontPanelCoordinator::shared().changeFont(QFontDatabase::font("DejaVu Sans", "Bold", 30));
  saveAs("face.velmora");
  ASSERT_TRUE(ui.warnings.empty());
  EXPECT_TRUE(readFile("face.velmora").contains("\"fontName\": \"DejaVuSans-Bold\""));

  state.newProject();
  ui.fileAnswers.push_back(path("face.velmora"));
  state.open();
  const DMGTextOverlay &text = state.project().textOverlays.front();
  EXPECT_EQ(text.fontName, "DejaVuSans-Bold");
  EXPECT_EQ(TextOverlayFont::displayName(text), "DejaVu Sans Bold - 30 pt");
  state.presentFontPanel(text.id);
  ASSERT_EQ(ui.fontPanels.size(), 2u);
  EXPECT_EQ(ui.fontPanels[1].family(), "DejaVu Sans");
  EXPECT_EQ(ui.fontPanels[1].styleName(), "Bold");
  EXPECT_EQ(ui.fontPanels[1].pointSizeF(), 30);

  // A file that names the family only, as older ones do, opens on the family's regular face.
  writeFile("family.velmora", readFile("face.velmora").replace("DejaVuSans-Bold", "DejaVu Serif"));
  ui.fileAnswers.push_back(path("family.velmora"));
  state.open();
  ASSERT_TRUE(ui.warnings.empty());
  EXPECT_EQ(state.project().textOverlays.front().fontName, "DejaVu Serif");
  EXPECT_EQ(TextOverlayFont::displayName(state.project().textOverlays.front()),
            "DejaVu Serif - 30 pt");
}

TEST_F(DocumentsTest, SaveWritesTheDocumentFileOrAsksForOne) {
  state.markDirty();
  state.save(); // no document file, panel cancelled
  ASSERT_EQ(ui.savePanels.size(), 1u);
  EXPECT_EQ(ui.savePanels[0].suggestedName, "My App.velmora");
  EXPECT_FALSE(state.documentURL());
  EXPECT_TRUE(state.isDirty());

  saveAs("doc.velmora");
  state.editProject([](DMGProject &p) { p.volumeName = "Second"; });
  state.markDirty();
  state.save();
  EXPECT_EQ(ui.savePanels.size(), 2u);
  EXPECT_FALSE(state.isDirty());
  EXPECT_TRUE(readFile("doc.velmora").contains("\"Second\""));
}

TEST_F(DocumentsTest, SuggestedNamesAreFileNames) {
  const std::pair<QString, QString> cases[] = {
      {"My App", "My App.velmora"}, {"a/b", "a-b.velmora"}, {"", "Untitled.velmora"}};
  for (const auto &[volume, suggested] : cases) {
    state.editProject([&](DMGProject &p) { p.volumeName = volume; });
    state.saveAs();
    EXPECT_EQ(ui.savePanels.back().suggestedName, suggested);
  }
  EXPECT_EQ(ui.savePanels.back().defaultSuffix, "velmora");
}

TEST_F(DocumentsTest, FailedSavesKeepTheDocumentFileAndTheFileOnDisk) {
  saveAs("kept.velmora");
  const QByteArray before = readFile("kept.velmora");
  state.markDirty();

  // A file where the folder should be: the write fails.
  saveAs("kept.velmora/new.velmora");
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_TRUE(ui.warnings[0].startsWith("Could not save project:\n"));
  EXPECT_GT(ui.warnings[0].size(), QString("Could not save project:\n").size());
  EXPECT_EQ(state.documentName(), "kept.velmora");
  EXPECT_TRUE(state.isDirty());

  // A value without a JSON form fails the encoding; the file keeps its contents.
  state.editProject(
      [](DMGProject &p) { p.windowWidth = std::numeric_limits<double>::quiet_NaN(); });
  state.save();
  ASSERT_EQ(ui.warnings.size(), 2u);
  EXPECT_TRUE(ui.warnings[1].startsWith("Could not save project:\n"));
  EXPECT_TRUE(state.isDirty());
  EXPECT_EQ(readFile("kept.velmora"), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.velmora"});
}

TEST_F(DocumentsTest, BrokenFilesNeverReplaceTheOpenProject) {
  state.editProject([](DMGProject &p) { p.volumeName = "Mine"; });
  state.markDirty();
  writeFile("text.velmora", "this is not JSON");
  writeFile("empty-object.velmora", "{}");
  const QString names[] = {"text.velmora", "empty-object.velmora", "missing.velmora"};
  for (const auto &name : names)
    state.openProject(QUrl::fromLocalFile(path(name)));
  ASSERT_EQ(ui.warnings.size(), 3u);
  for (const auto &warning : ui.warnings) {
    EXPECT_TRUE(warning.startsWith("Could not open project:\n")) << warning.toStdString();
    EXPECT_GT(warning.size(), QString("Could not open project:\n").size());
  }
  EXPECT_EQ(state.project().volumeName, "Mine");
  EXPECT_TRUE(state.isDirty());
  EXPECT_FALSE(state.documentURL());

  state.open(); // cancelled
  EXPECT_EQ(ui.warnings.size(), 3u);
}

TEST_F(DocumentsTest, OpeningMigratesLegacyCoordinatesAndStaysClean) {
  state.editProject([](DMGProject &p) {
    p.iconSize = 80;
    p.items.front().x = 100;
    p.items.front().y = 50;
    p.iconUsesTopLeftCoords = true;
  });
  saveAs("legacy.velmora");
  state.newProject();
  state.openProject(QUrl::fromLocalFile(path("legacy.velmora")));
  EXPECT_FALSE(state.project().iconUsesTopLeftCoords);
  EXPECT_DOUBLE_EQ(state.project().items.front().x, 168);
  EXPECT_DOUBLE_EQ(state.project().items.front().y, 90);
  EXPECT_FALSE(state.isDirty());
}

TEST_F(DocumentsTest, NewProjectClearsTheDocumentButKeepsModeTabAndBuildError) {
  saveAs("doc.velmora");
  state.setSelection(QUuid::createUuid());
  state.setOverlaySelection(QUuid::createUuid());
  state.setTextSelection(QUuid::createUuid());
  state.setEditorMode(EditorMode::licenses);
  state.setInspectorTab(InspectorTab::fileInfo);
  state.editProject([](DMGProject &p) { p.volumeName = "Old"; });
  state.markDirty();
  ChangeRecorder changes(state);
  state.newProject();
  using Field = AppState::Field;
  EXPECT_EQ(changes.fields,
            (std::vector<Field>{Field::project, Field::selection, Field::overlaySelection,
                                Field::textSelection, Field::documentURL, Field::isDirty,
                                Field::buildLog, Field::lastOutputURL}));
  EXPECT_EQ(state.project().volumeName, "My App");
  EXPECT_FALSE(state.selection() || state.overlaySelection() || state.textSelection());
  EXPECT_FALSE(state.documentURL());
  EXPECT_FALSE(state.isDirty());
  EXPECT_EQ(state.editorMode(), EditorMode::licenses);
  EXPECT_EQ(state.inspectorTab(), InspectorTab::fileInfo);
}
