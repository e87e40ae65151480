#pragma once

#include "inspectorfixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>

// An inspector column on one tab, with ways to act on its controls as the user does.
struct TabTest : InspectorTest {
  QTemporaryDir dir;

  void showTab(InspectorTab tab) {
    state.setInspectorTab(tab);
    settle();
  }

  // A visible checkbox or radio button by its text (or accessible name).
  QAbstractButton *toggle(const QString &text) const {
    for (QAbstractButton *button : view->form()->findChildren<QAbstractButton *>())
      if ((button->text() == text || button->accessibleName() == text) &&
          button->isVisibleTo(view->form()))
        return button;
    ADD_FAILURE() << "no toggle " << text.toStdString();
    return nullptr;
  }

  // Chooses the entry with the given text, as a click in the menu does.
  static void choose(QComboBox *box, const QString &text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
    settle();
  }

  static QStringList entries(const QComboBox *box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
      texts << box->itemText(i);
    return texts;
  }

  // Types text at the end of a field, one key press each.
  static void keys(QLineEdit *field, const QString &text) {
    field->setFocus();
    field->end(false);
    pressKeys(field, text);
  }

  // The texts of the visible labels of the form, in order.
  QStringList visibleTexts() const {
    QStringList texts;
    for (QLabel *label : view->form()->findChildren<QLabel *>())
      if (label->isVisibleTo(view->form()))
        texts << label->text();
    return texts;
  }

  bool shows(const QString &text) const { return visibleTexts().contains(text); }

  // A PNG of the given size in the test's folder.
  QString picture(const QString &name, int width = 64, int height = 48) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkMagenta);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
  }
  QString notAPicture(const QString &name) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain text, no picture");
    return path;
  }
};
