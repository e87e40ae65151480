#pragma once

#include "inspectorfixture.h"

#include "inspector/arrangetab.h"
#include "inspector/elidedtext.h"

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

// The inspector showing its Arrange tab over the starter project, with helpers to select
// records and find what the tab shows.
struct ArrangeTest : InspectorTest {
  QTemporaryDir dir;

  void SetUp() override {
    InspectorTest::SetUp();
    state.setInspectorTab(InspectorTab::arrange);
    settle();
  }

  // A PNG of that size in the test's folder.
  QString picture(int width, int height, const QString &name = "overlay.png") {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 40, 40, 180));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
  }

  // Saves the project, which leaves the document clean.
  void setClean() {
    if (!state.documentURL())
      ui.fileAnswers << dir.filePath("clean.velmora");
    state.save();
    ASSERT_FALSE(state.isDirty());
  }

  // Types text into a field key by key, without ending the editing.
  static void typeText(QWidget *field, const QString &text) {
    field->setFocus();
    pressKeys(field, text);
  }

  const DMGItem &applicationsLink() const { return state.project().items.at(0); }
  const DMGOverlayImage &firstOverlay() const { return state.project().overlayImages.at(0); }
  const DMGTextOverlay &firstText() const { return state.project().textOverlays.at(0); }

  QUuid addOverlay(const DMGOverlayImage &overlay) {
    setProject([&](DMGProject &p) { p.overlayImages.append(overlay); });
    return overlay.id;
  }

  // The title of the section on show, or the empty state's first line.
  QString shownTitle() const {
    for (QLabel *label : view->form()->findChildren<QLabel *>())
      if (label->isVisibleTo(view->form()) && !label->text().isEmpty())
        return label->text();
    return {};
  }

  // The visible texts of the form's elided lines.
  QStringList elidedTexts() const {
    QStringList texts;
    for (ElidedText *text : view->form()->findChildren<ElidedText *>())
      if (text->isVisibleTo(view->form()))
        texts << text->fullText();
    return texts;
  }
};
