#include "arrowgrid.h"

#include <algorithm>

ArrowGrid::ArrowGrid(QWidget *parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ArrowGrid::addCell(QWidget *cell) {
  cell->setParent(this);
  mCells.append(cell);
  arrange();
}

int ArrowGrid::columnCount(int width) {
  return std::max(1, (width + spacing) / (minWidth + spacing));
}

int ArrowGrid::heightForWidth(int width) const {
  if (mCells.isEmpty())
    return 2 * padding;
  const int columns = columnCount(width);
  const int rows = int((mCells.size() + columns - 1) / columns);
  const int cellHeight = mCells.first()->sizeHint().height();
  return 2 * padding + rows * cellHeight + (rows - 1) * spacing;
}

void ArrowGrid::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  arrange();
}

void ArrowGrid::arrange() {
  const int columns = columnCount(width());
  const int columnWidth =
      std::clamp((width() - (columns - 1) * spacing) / columns, minWidth, maxWidth);
  const int rowWidth = columns * columnWidth + (columns - 1) * spacing;
  const int left = std::max(0, (width() - rowWidth) / 2);
  for (int i = 0; i < mCells.size(); ++i) {
    QWidget *cell = mCells[i];
    const int row = i / columns;
    const int column = i % columns;
    const int cellHeight = cell->sizeHint().height();
    cell->setGeometry(left + column * (columnWidth + spacing),
                      padding + row * (cellHeight + spacing), columnWidth, cellHeight);
  }
  const int wanted = heightForWidth(width());
  if (minimumHeight() != wanted)
    setMinimumHeight(wanted);
}
