#include "licenseeditorview.h"

#include "state/appstate.h"
#include "theme/textstyles.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

LicenseEditorView::LicenseEditorView(AppState &state, QWidget *parent)
    : QWidget(parent), mState(state),
      mInclude(new QCheckBox(QStringLiteral("Include a license agreement"))),
      mEditor(new QPlainTextEdit) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);

  mInclude->setFont(TextStyles::headline());
  auto *caption = new QLabel(QStringLiteral("Added as LICENSE.txt inside the disk image"));
  caption->setFont(TextStyles::caption());
  caption->setForegroundRole(QPalette::PlaceholderText);

  auto *header = new QHBoxLayout;
  header->setContentsMargins(14, 14, 14, 14);
  header->addWidget(mInclude);
  header->addStretch(1);
  header->addWidget(caption);

  auto *divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setForegroundRole(QPalette::Mid);

  mEditor->setFont(TextStyles::body());
  mEditor->setFrameShape(QFrame::NoFrame);
  mEditor->setPalette(fadedPalette(palette()));
  auto *editorBox = new QVBoxLayout;
  editorBox->setContentsMargins(6, 6, 6, 6);
  editorBox->addWidget(mEditor);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(header);
  layout->addWidget(divider);
  layout->addLayout(editorBox, 1);

  // Only the user's changes write: clicked() is not sent for a programmatic check, and the
  // text is put in under the refresh guard.
  connect(mInclude, &QCheckBox::clicked, this, [this](bool on) {
    mState.editProject([on](DMGProject &project) { project.licenseEnabled = on; });
    mState.markDirty();
  });
  connect(mEditor, &QPlainTextEdit::textChanged, this, [this] {
    if (mRefreshing)
      return;
    const QString text = mEditor->toPlainText();
    mState.editProject([&text](DMGProject &project) { project.licenseText = text; });
    mState.markDirty();
  });
  connect(&mState, &AppState::changed, this, [this](AppState::Field field) {
    if (field == AppState::Field::project || field == AppState::Field::all)
      refresh();
  });
  refresh();
}

void LicenseEditorView::refresh() {
  const DMGProject &project = mState.project();
  mInclude->setChecked(project.licenseEnabled);
  // Rewriting an unchanged text would move the cursor and lose the undo history.
  if (mEditor->toPlainText() != project.licenseText) {
    mRefreshing = true;
    mEditor->setPlainText(project.licenseText);
    mRefreshing = false;
  }
  mEditor->setEnabled(project.licenseEnabled);
}

void LicenseEditorView::changeEvent(QEvent *event) {
  if (event->type() == QEvent::PaletteChange)
    mEditor->setPalette(fadedPalette(palette()));
  QWidget::changeEvent(event);
}

QPalette LicenseEditorView::fadedPalette(const QPalette &palette) {
  // The disabled editor looks drawn at half opacity over the window background. A graphics
  // effect would do it literally, but scroll areas do not repaint under one.
  const QColor behind = palette.color(QPalette::Active, QPalette::Window);
  const auto half = [&behind](const QColor &color) {
    return QColor::fromRgbF((color.redF() + behind.redF()) / 2,
                            (color.greenF() + behind.greenF()) / 2,
                            (color.blueF() + behind.blueF()) / 2);
  };
  QPalette faded;
  for (auto role : {QPalette::Base, QPalette::Text, QPalette::Window})
    faded.setColor(QPalette::Disabled, role, half(palette.color(QPalette::Active, role)));
  return faded;
}
