#include "blockingbuild.h"
#include "state/fakeplatformui.h"

#include "app/buildsheet.h"
#include "inspector/elidedtext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using Status = BuildSheet::Status;

namespace {

struct BuildSheetTest : ::testing::Test {
  QTemporaryDir dir;
  FakePlatformUi ui;
  BlockingBuild build;
  AppState state{ui, build.runner({"one", "two"})};
  BlockingBuild::Guard release{build};

  void startBuild(const QString &name = "out.dmg") {
    ui.fileAnswers.push_back(dir.filePath(name));
    state.build();
    ASSERT_TRUE(state.isBuilding());
  }
  void press(QWidget *widget, Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
  }
};

} // namespace

TEST(BuildSheetStatus, FirstConditionThatHoldsWins) {
  struct Case {
    bool building, error, output;
    Status expected;
  };
  const Case cases[] = {
      {true, true, true, Status::building}, {true, false, false, Status::building},
      {false, true, true, Status::failed},  {false, true, false, Status::failed},
      {false, false, true, Status::ready},  {false, false, false, Status::idle},
  };
  for (const Case &c : cases)
    EXPECT_EQ(BuildSheet::status(c.building, c.error, c.output), c.expected);
  EXPECT_EQ(BuildSheet::statusText(Status::building), "Building disk image…");
  EXPECT_EQ(BuildSheet::statusText(Status::failed), "Build failed");
  EXPECT_EQ(BuildSheet::statusText(Status::ready), "Disk image ready");
  EXPECT_EQ(BuildSheet::statusText(Status::idle), "Build");
}

TEST_F(BuildSheetTest, IdleWithAFreshState) {
  BuildSheet sheet(state);
  sheet.open();
  EXPECT_EQ(sheet.statusLabel()->text(), "Build");
  EXPECT_EQ(sheet.logView()->toPlainText(), "Preparing…");
  EXPECT_TRUE(sheet.fileNameLabel()->isHidden());
  EXPECT_TRUE(sheet.revealButton()->isHidden());
  EXPECT_EQ(sheet.closeButton()->text(), "Close");
  EXPECT_TRUE(sheet.closeButton()->isEnabled());
  EXPECT_TRUE(sheet.closeButton()->isDefault());
  EXPECT_EQ(sheet.width(), 560);
  // Return presses the close button.
  press(&sheet, Qt::Key_Return);
  EXPECT_FALSE(sheet.isVisible());
}

TEST_F(BuildSheetTest, CannotBeClosedWhileBuildingAndShowsTheResultAfterwards) {
  BuildSheet sheet(state);
  sheet.open();
  startBuild("A rather long output file name for a disk image that will not fit.dmg");
  EXPECT_EQ(sheet.currentStatus(), Status::building);
  EXPECT_EQ(sheet.statusLabel()->text(), "Building disk image…");
  EXPECT_EQ(sheet.logView()->toPlainText(), "Preparing…");
  EXPECT_EQ(sheet.closeButton()->text(), "Building…");
  EXPECT_FALSE(sheet.closeButton()->isEnabled());
  ASSERT_TRUE(waitFor([&] { return state.buildLog() == "one\ntwo\n"; }));
  EXPECT_EQ(sheet.logView()->toPlainText(), "one\ntwo\n");

  // Neither Escape, nor Return, nor the window's close button closes it.
  press(&sheet, Qt::Key_Escape);
  press(&sheet, Qt::Key_Return);
  sheet.close();
  sheet.closeButton()->click();
  EXPECT_TRUE(sheet.isVisible());

  build.succeed();
  ASSERT_TRUE(waitFor([&] { return !state.isBuilding(); }));
  EXPECT_TRUE(sheet.isVisible()); // stays until the user closes it
  EXPECT_EQ(sheet.statusLabel()->text(), "Disk image ready");
  EXPECT_FALSE(sheet.fileNameLabel()->isHidden());
  EXPECT_EQ(sheet.fileNameLabel()->fullText(),
            "A rather long output file name for a disk image that will not fit.dmg");
  // Elided in the middle, on one line.
  const QString shown = sheet.fileNameLabel()->shownText();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(".dmg"));
  EXPECT_FALSE(shown.contains('\n'));
  EXPECT_FALSE(sheet.revealButton()->isHidden());
  sheet.revealButton()->click();
  ASSERT_EQ(ui.revealed.size(), 1u);
  EXPECT_TRUE(ui.revealed[0].endsWith("not fit.dmg"));
  EXPECT_EQ(sheet.closeButton()->text(), "Close");
  sheet.closeButton()->click();
  EXPECT_FALSE(sheet.isVisible());
  // Closing changes nothing in the state.
  EXPECT_EQ(state.buildLog(), "one\ntwo\n");
  EXPECT_TRUE(state.lastOutputURL());
}

TEST_F(BuildSheetTest, FailureShowsNoFileName) {
  // An earlier successful build's output is cleared when the next one starts.
  startBuild();
  build.succeed();
  ASSERT_TRUE(waitFor([&] { return !state.isBuilding(); }));
  build.shared->release = false;
  BuildSheet sheet(state);
  sheet.open();
  EXPECT_EQ(sheet.statusLabel()->text(), "Disk image ready");
  startBuild();
  build.fail("hdiutil create failed: no space");
  ASSERT_TRUE(waitFor([&] { return !state.isBuilding(); }));
  EXPECT_EQ(sheet.statusLabel()->text(), "Build failed");
  EXPECT_TRUE(sheet.fileNameLabel()->isHidden());
  EXPECT_TRUE(sheet.revealButton()->isHidden());
  EXPECT_TRUE(sheet.logView()->toPlainText().endsWith("❌ hdiutil create failed: no space\n"));
  // Escape closes it once the build is over.
  press(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible());
}

TEST_F(BuildSheetTest, NewLinesScrollToTheBottomButAnOpenedLogStartsAtTheTop) {
  QStringList lines;
  for (int i = 0; i < 200; ++i)
    lines.append(QString("line %1").arg(i));
  AppState longState(ui, build.runner(lines));
  BlockingBuild::Guard releaseLong{build};
  ui.fileAnswers.push_back(dir.filePath("out.dmg"));
  longState.build();
  BuildSheet following(longState);
  following.open();
  ASSERT_TRUE(waitFor([&] { return longState.buildLog().count('\n') == 200; }));
  QScrollBar *bar = following.logView()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_TRUE(waitFor([&] { return bar->value() == bar->maximum(); }, 2000));

  BuildSheet reopened(longState);
  reopened.open();
  QCoreApplication::processEvents();
  EXPECT_EQ(reopened.logView()->toPlainText(), longState.buildLog());
  EXPECT_EQ(reopened.logView()->verticalScrollBar()->value(), 0);
  build.succeed();
  ASSERT_TRUE(waitFor([&] { return !longState.isBuilding(); }));
}

TEST_F(BuildSheetTest, TheLogIsSelectedAndCopiedButShowsNoCaret) {
  startBuild();
  build.fail("no space");
  ASSERT_TRUE(waitFor([&] { return !state.isBuilding(); }));
  BuildSheet sheet(state);
  sheet.open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  QPlainTextEdit *log = sheet.logView();
  sheet.closeButton()->setFocus();
  QCoreApplication::processEvents();
  const QImage unfocused = log->viewport()->grab().toImage();
  log->setFocus();
  ASSERT_TRUE(log->hasFocus());
  QCoreApplication::processEvents();
  EXPECT_EQ(log->viewport()->grab().toImage(), unfocused); // nothing drawn for the focus

  QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), state.buildLog());
  EXPECT_EQ(log->toPlainText(), state.buildLog());
}

TEST_F(BuildSheetTest, AShortFileNameIsShownWhole) {
  // The footer has room for it, so nothing may be elided.
  BuildSheet sheet(state);
  sheet.open();
  startBuild("udzo.dmg");
  build.succeed();
  ASSERT_TRUE(waitFor([&] { return !state.isBuilding(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet.fileNameLabel()->shownText(), "udzo.dmg");
}
