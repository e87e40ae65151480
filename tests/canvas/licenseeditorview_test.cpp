#include "state/fakeplatformui.h"

#include "canvas/licenseeditorview.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

struct LicenseEditorTest : ::testing::Test {
  FakePlatformUi ui;
  AppState state{ui};
  LicenseEditorView view{state};

  // How far the editor's drawn background is from its enabled colour towards the window's.
  qreal editorOpacity() {
    const QImage image = view.editor()->viewport()->grab().toImage();
    const QColor drawn = image.pixelColor(image.width() - 3, image.height() - 3);
    const QPalette app = QGuiApplication::palette();
    const QColor base = app.color(QPalette::Active, QPalette::Base);
    const QColor window = app.color(QPalette::Active, QPalette::Window);
    if (base.red() == window.red())
      return drawn == base ? 1 : 0;
    const qreal towardsWindow = (drawn.redF() - base.redF()) / (window.redF() - base.redF());
    return std::round((1 - towardsWindow) * 10) / 10;
  }
};

} // namespace

TEST_F(LicenseEditorTest, ANewProjectShowsTheSwitchOffAndAGreyedEmptyEditor) {
  EXPECT_FALSE(view.includeSwitch()->isChecked());
  EXPECT_EQ(view.includeSwitch()->text(), "Include a license agreement");
  EXPECT_TRUE(view.editor()->toPlainText().isEmpty());
  EXPECT_FALSE(view.editor()->isEnabled());
  EXPECT_EQ(editorOpacity(), 0.5);
}

TEST_F(LicenseEditorTest, TheSwitchAndAKeystrokeWriteAndMarkTheProjectDirty) {
  view.includeSwitch()->click();
  EXPECT_TRUE(state.project().licenseEnabled);
  EXPECT_TRUE(state.isDirty());
  EXPECT_TRUE(view.editor()->isEnabled());
  EXPECT_EQ(editorOpacity(), 1.0);

  state.newProject(); // clean again
  state.editProject([](DMGProject &p) {
    p.licenseEnabled = true;
    p.licenseText = "MIT";
  });
  ASSERT_FALSE(state.isDirty());
  EXPECT_EQ(view.editor()->toPlainText(), "MIT");
  view.editor()->moveCursor(QTextCursor::End);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QCoreApplication::sendEvent(view.editor(), &key);
  EXPECT_EQ(state.project().licenseText, "MITa");
  EXPECT_TRUE(state.isDirty());
}

TEST_F(LicenseEditorTest, TurningTheSwitchOffKeepsTheText) {
  state.editProject([](DMGProject &p) {
    p.licenseEnabled = true;
    p.licenseText = "  \n ";
  });
  view.includeSwitch()->click();
  EXPECT_FALSE(state.project().licenseEnabled);
  EXPECT_EQ(state.project().licenseText, "  \n ");
  EXPECT_EQ(view.editor()->toPlainText(), "  \n ");
  EXPECT_FALSE(view.editor()->isEnabled());
  EXPECT_EQ(editorOpacity(), 0.5);
  EXPECT_TRUE(state.isDirty());
}
