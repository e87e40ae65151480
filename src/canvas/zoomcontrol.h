#pragma once

#include <QWidget>

#include <optional>

class QToolButton;

// The canvas's zoom menu on a capsule: a label with the current zoom ("Fit" or a percentage)
// and a menu with "Fit to Window" and the zoom presets.
class ZoomControl : public QWidget {
  Q_OBJECT

public:
  explicit ZoomControl(QWidget *parent = nullptr);

  // Shows the label of zoom (none: fit).
  void setZoom(std::optional<qreal> zoom);
  QString label() const;
  QToolButton *button() const { return mButton; }

signals:
  // A menu item was chosen: a preset, or none for "Fit to Window".
  void zoomChosen(std::optional<qreal> zoom);

protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void updateSymbol();

  QToolButton *mButton;
};
