#pragma once

#include <QUuid>

class AppState;

// A two-way binding to one record of the open project, found by identifier on every read and
// write (never by position). A read of a record that has gone returns a placeholder; a write
// to it does nothing.
template <typename Element> class ElementBinding {
public:
  ElementBinding(AppState *state, const QUuid &id) : mState(state), mId(id) {}

  QUuid id() const { return mId; }
  Element get() const;
  void set(const Element &value) const;

private:
  AppState *mState;
  QUuid mId;
};
