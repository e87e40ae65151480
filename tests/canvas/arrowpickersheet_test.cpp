#include "state/fakeplatformui.h"

#include "canvas/arrowgrid.h"
#include "canvas/arrowpickersheet.h"
#include "canvas/arrowpreviewcell.h"
#include "canvas/checkerboardbackground.h"
#include "render/builtinarrowlibrary.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <set>

namespace {

struct ArrowPickerTest : ::testing::Test {
  FakePlatformUi ui;
  AppState state{ui};
  ArrowPickerSheet sheet{state};

  ArrowPickerTest() {
    state.editProject([](DMGProject &p) { p.overlayImages.clear(); });
    sheet.open();
  }
};

} // namespace

TEST(ArrowGrid, ThreeColumnsFitTheSheet) {
  // 520 points inside the sheet's padding, with or without a scroll bar beside the grid.
  EXPECT_EQ(ArrowGrid::columnCount(520), 3);
  EXPECT_EQ(ArrowGrid::columnCount(505), 3);
  EXPECT_EQ(ArrowGrid::columnCount(3 * 148 + 2 * 14), 3);
  EXPECT_EQ(ArrowGrid::columnCount(3 * 148 + 2 * 14 - 1), 2);
  EXPECT_EQ(ArrowGrid::columnCount(100), 1);
}

TEST(CheckerboardBackground, AlternatesFromALightTopLeftSquare) {
  QImage image(25, 25, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QPainter painter(&image);
  CheckerboardBackground{10}.paint(painter, QSizeF(25, 25));
  painter.end();
  const QRgb light = QColor::fromRgbF(0.92f, 0.92f, 0.92f).rgb();
  const QRgb dark = QColor::fromRgbF(0.78f, 0.78f, 0.78f).rgb();
  EXPECT_EQ(image.pixel(5, 5), light);
  EXPECT_EQ(image.pixel(15, 5), dark);
  EXPECT_EQ(image.pixel(5, 15), dark);
  EXPECT_EQ(image.pixel(15, 15), light);
  EXPECT_EQ(image.pixel(24, 24), light); // the cut-off corner square
}

TEST_F(ArrowPickerTest, ShowsEveryArrowInThreeColumns) {
  const auto cells = sheet.grid()->cells();
  ASSERT_EQ(cells.size(), BuiltInArrowLibrary::all().size());
  EXPECT_EQ(sheet.size(), QSize(560, 480));
  std::set<int> columns;
  for (QWidget *cell : cells) {
    columns.insert(cell->x());
    EXPECT_GE(cell->width(), ArrowGrid::minWidth);
    EXPECT_LE(cell->width(), ArrowGrid::maxWidth);
  }
  EXPECT_EQ(columns.size(), 3u);
  EXPECT_EQ(static_cast<ArrowPreviewCell *>(cells.at(0))->text(),
            BuiltInArrowLibrary::all().at(0).displayName());
}

TEST_F(ArrowPickerTest, ACardAddsItsArrowAndCloses) {
  auto *cell = static_cast<ArrowPreviewCell *>(sheet.grid()->cells().at(1));
  cell->click();
  ASSERT_EQ(state.project().overlayImages.size(), 1);
  EXPECT_EQ(state.project().overlayImages.at(0).builtInArrowID, cell->arrow().id);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(ArrowPickerTest, EscapeClosesWithoutAdding) {
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&sheet, &escape);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_TRUE(state.project().overlayImages.isEmpty());
  EXPECT_TRUE(ui.openPanels.empty());
}

TEST_F(ArrowPickerTest, CustomPictureAsksAfterTheSheetHasClosed) {
  sheet.customButton()->click();
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_TRUE(ui.openPanels.empty());
  ASSERT_TRUE(waitFor([&] { return !ui.openPanels.empty(); }, 2000));
  // The panel was cancelled.
  EXPECT_TRUE(state.project().overlayImages.isEmpty());
}
