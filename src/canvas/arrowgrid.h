#pragma once

#include <QList>
#include <QWidget>

// Lays its children out in rows of adaptive columns, each at least minWidth and at most
// maxWidth wide, as many as fit side by side with spacing between them; the row is centred.
// Its height follows the rows.
class ArrowGrid : public QWidget {
  Q_OBJECT

public:
  static constexpr int minWidth = 148;
  static constexpr int maxWidth = 180;
  static constexpr int spacing = 14;
  static constexpr int padding = 4; // above and below the grid

  explicit ArrowGrid(QWidget *parent = nullptr);

  void addCell(QWidget *cell);
  const QList<QWidget *> &cells() const { return mCells; }

  // How many columns a width holds (at least one).
  static int columnCount(int width);
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return true; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void arrange();

  QList<QWidget *> mCells;
};
