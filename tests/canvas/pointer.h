#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <initializer_list>

// Sends a left-button press at the first point, moves through the others and releases at the
// last, as the window system would deliver them to widget.
inline void dragThrough(QWidget *widget, std::initializer_list<QPointF> points) {
  const auto send = [widget](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
  };
  const QPointF first = *points.begin();
  QPointF last = first;
  send(QEvent::MouseButtonPress, first, Qt::LeftButton);
  for (QPointF point : points) {
    send(QEvent::MouseMove, point, Qt::LeftButton);
    last = point;
  }
  send(QEvent::MouseButtonRelease, last, Qt::NoButton);
}

inline void clickAt(QWidget *widget, QPointF at) {
  dragThrough(widget, {at});
}
