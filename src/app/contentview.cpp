#include "contentview.h"

#include "app/buildsheet.h"
#include "app/sheetshield.h"
#include "app/toolbarbar.h"
#include "app/windowconfigurator.h"
#include "canvas/arrowpickersheet.h"
#include "canvas/canvasview.h"
#include "canvas/licenseeditorview.h"
#include "inspector/inspectorview.h"
#include "state/appstate.h"
#include "theme/thememanager.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>

namespace {

// The line between the editor column and the inspector.
class ColumnDivider : public QWidget {
public:
  explicit ColumnDivider(ThemeManager &theme) : mTheme(theme) { setFixedWidth(1); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter(this).fillRect(rect(), mTheme.theme().dividerColor());
  }

private:
  ThemeManager &mTheme;
};

} // namespace

ContentView::ContentView(AppState &state, ThemeManager &theme, LanguageManager &lang,
                         QWidget *parent)
    : QWidget(parent), mState(state), mTheme(theme), mToolbar(new ToolbarBar(state, lang, theme)),
      mRow(new QHBoxLayout(this)) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  applyTint(this);

  mRow->setContentsMargins(0, 0, 0, 0);
  mRow->setSpacing(0);
  mRow->addWidget(mToolbar);
  updateEditor();
  mRow->addWidget(new ColumnDivider(theme));
  mInspector = new InspectorView(state, theme, lang, [this] { build(); });
  mInspector->setFixedWidth(inspectorWidth);
  mRow->addWidget(mInspector);

  // They size the window and match its appearance to the theme, once they sit in it.
  new WindowConfigurator(this);
  auto *appearance = new WindowAppearanceConfigurator(mTheme.colorScheme(), this);
  connect(&mTheme, &ThemeManager::changed, appearance,
          [this, appearance] { appearance->setScheme(mTheme.colorScheme()); });

  setWindowTitle(mState.documentName());
  connect(&mState, &AppState::changed, this, [this](AppState::Field field) {
    switch (field) {
    case AppState::Field::documentURL:
      setWindowTitle(mState.documentName());
      break;
    case AppState::Field::editorMode:
      updateEditor();
      break;
    case AppState::Field::showArrowPicker:
      updateArrowPicker();
      break;
    case AppState::Field::isBuilding:
      // Only the start of a build brings the sheet up; at its end the sheet takes the keyboard,
      // and the window's keys go back to the shield, ending any menu bar navigation there.
      if (mState.isBuilding())
        setShowBuildSheet(true);
      else if (mShield)
        mShield->setFocus(Qt::OtherFocusReason);
      break;
    default:
      break;
    }
  });
}

QString ContentView::identity() const {
  return QStringLiteral("main-") + mTheme.theme().rawValue();
}

bool ContentView::showBuildSheet() const {
  return mBuildSheet;
}

BuildSheet *ContentView::buildSheet() const {
  return mBuildSheet;
}

ArrowPickerSheet *ContentView::arrowPicker() const {
  return mArrowPicker;
}

void ContentView::updateEditor() {
  const bool licenses = mState.editorMode() == EditorMode::licenses;
  const bool showsLicenses = qobject_cast<LicenseEditorView *>(mEditor) != nullptr;
  if (mEditor && showsLicenses == licenses)
    return;
  QWidget *editor = licenses ? static_cast<QWidget *>(new LicenseEditorView(mState))
                             : new CanvasView(mState, mTheme);
  editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  if (mEditor) {
    delete mRow->replaceWidget(mEditor, editor);
    mEditor->hide();
    mEditor->deleteLater();
  } else {
    mRow->addWidget(editor, 1);
  }
  mEditor = editor;
}

void ContentView::setShowBuildSheet(bool shown) {
  if (!shown) {
    if (mBuildSheet)
      mBuildSheet->done(QDialog::Accepted);
    return;
  }
  if (mBuildSheet)
    return;
  mBuildSheet = new BuildSheet(mState, this);
  applyTint(mBuildSheet);
  mShield = new SheetShield(*this, *mBuildSheet);
  connect(mBuildSheet, &QDialog::finished, this, [this] {
    BuildSheet *sheet = mBuildSheet;
    mBuildSheet = nullptr;
    sheet->deleteLater();
    delete mShield;
  });
  // Not open(): that would make it window-modal.
  mBuildSheet->show();
}

void ContentView::build() {
  setShowBuildSheet(true);
  mState.build();
  // The save panel handed the focus back to the window under the sheet.
  if (mBuildSheet) {
    mBuildSheet->raise();
    mBuildSheet->activateWindow();
  }
}

void ContentView::updateArrowPicker() {
  if (!mState.showArrowPicker()) {
    if (mArrowPicker)
      mArrowPicker->reject();
    return;
  }
  if (mArrowPicker)
    return;
  mArrowPicker = new ArrowPickerSheet(mState, this);
  applyTint(mArrowPicker);
  connect(mArrowPicker, &QDialog::finished, this, [this] {
    ArrowPickerSheet *sheet = mArrowPicker;
    mArrowPicker = nullptr;
    sheet->deleteLater();
    if (mState.showArrowPicker())
      mState.setShowArrowPicker(false);
  });
  mArrowPicker->open();
}

void ContentView::applyTint(QWidget *widget) const {
  // Only the tint is set, so every other colour keeps following the application palette.
  QPalette tint;
  tint.setColor(QPalette::Highlight, mTheme.accent());
  tint.setColor(QPalette::Link, mTheme.accent());
  widget->setPalette(tint);
}

void ContentView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (mAppeared || event->spontaneous())
    return;
  mAppeared = true;
  mTheme.applyEverywhere();
  // Leaves the dirty flag alone; a no-op once the flag is cleared.
  mState.editProject([](DMGProject &project) { project.migrateLegacyIconCoordinatesIfNeeded(); });
  // A picker requested before the window was shown comes up now.
  updateArrowPicker();
}
