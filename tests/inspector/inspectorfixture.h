#pragma once

#include "state/fakeplatformui.h"

#include "inspector/colorswatch.h"
#include "inspector/formview.h"
#include "inspector/inspectorview.h"
#include "inspector/numberfield.h"
#include "inspector/stepper.h"
#include "l10n/languagemanager.h"
#include "theme/thememanager.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

// An inspector column shown over a fresh editor state.
struct InspectorTest : ::testing::Test {
  FakePlatformUi ui;
  AppState state{ui};
  ThemeManager theme;
  int builds = 0;
  std::unique_ptr<InspectorView> view;

  void SetUp() override {
    LanguageManager::shared().setCode("en");
    theme.setTheme(AppTheme::system);
    view = std::make_unique<InspectorView>(state, theme, LanguageManager::shared(),
                                           [this] { ++builds; });
    view->resize(400, 1000);
    view->show();
    settle();
  }

  // Lets deferred deletions and repaints run.
  static void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  template <typename Widget> Widget *named(const QString &name) const {
    for (Widget *widget : view->form()->findChildren<Widget *>())
      if (widget->accessibleName() == name && widget->isVisibleTo(view->form()))
        return widget;
    ADD_FAILURE() << "no control named " << name.toStdString();
    return nullptr;
  }

  QPushButton *button(const QString &text) const {
    for (QPushButton *button : view->form()->findChildren<QPushButton *>())
      if (button->text() == text)
        return button;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
  }

  // Sends text to a widget as key presses, one a character.
  static void pressKeys(QWidget *field, const QString &text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(field, &press);
    }
  }

  // Replaces the text of a field by typing and ends the editing with Return.
  static void type(QLineEdit *field, const QString &text) {
    field->setFocus();
    field->selectAll();
    pressKeys(field, text);
    if (text.isEmpty()) {
      QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
      QCoreApplication::sendEvent(field, &erase);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
  }

  void setProject(const std::function<void(DMGProject &)> &change) {
    state.editProject(change);
    ASSERT_FALSE(state.isDirty());
  }

  // One user edit on a new project made ready by `prepare`: the project must end as `expected`
  // makes of it, in that many writes, and the document be dirtied once.
  void expectEdit(const std::function<void()> &prepare, const std::function<void()> &act,
                  const std::function<void(DMGProject &)> &expected, int writes = 1) {
    state.newProject();
    settle();
    prepare();
    DMGProject after = state.project();
    expected(after);
    ChangeRecorder changes(state);
    act();
    EXPECT_EQ(state.project(), after);
    EXPECT_TRUE(state.isDirty());
    EXPECT_EQ(changes.count(AppState::Field::isDirty), 1);
    EXPECT_EQ(changes.count(AppState::Field::project), writes);
  }
};
