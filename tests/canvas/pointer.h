#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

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

// Pointer events sent through the widget's window, which picks the widget under the pointer,
// passes an ignored press on to the parents and keeps sending to the widget that took the
// press, as the window system's events are delivered. Points are in widget's coordinates.
struct WindowPointer {
  QWidget *widget;

  void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) const {
    QWidget *top = widget->window();
    const QPointF local = widget->mapTo(top, at);
    QMouseEvent event(type, local, local, widget->mapToGlobal(at), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(top->windowHandle(), &event);
  }
  void press(QPointF at) const { send(QEvent::MouseButtonPress, at, Qt::LeftButton); }
  void move(QPointF at) const { send(QEvent::MouseMove, at, Qt::LeftButton); }
  void release(QPointF at) const { send(QEvent::MouseButtonRelease, at, Qt::NoButton); }

  void drag(std::initializer_list<QPointF> points) const {
    press(*points.begin());
    for (QPointF point : points)
      move(point);
    release(*(points.end() - 1));
  }
  void click(QPointF at) const { drag({at}); }
};
