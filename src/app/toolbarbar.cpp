#include "toolbarbar.h"

#include "app/addfilespanel.h"
#include "app/toolbutton.h"
#include "l10n/l10n.h"
#include "l10n/languagemanager.h"
#include "state/appstate.h"
#include "theme/iconnames.h"
#include "theme/thememanager.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The rule between the mode tools and Remove.
class SidebarDivider : public QWidget {
public:
  SidebarDivider(ThemeManager &theme) : mTheme(theme) { setFixedHeight(1 + 2 * 4); }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(QRect(6, 4, width() - 12, 1), mTheme.theme().dividerColor());
  }

private:
  ThemeManager &mTheme;
};

} // namespace

ToolbarBar::ToolbarBar(AppState &state, LanguageManager &, ThemeManager &theme, QWidget *parent)
    : QWidget(parent), mState(state), mTheme(theme) {
  setFixedWidth(columnWidth);
  const QColor accent = theme.accent();
  const QColor red = QColor::fromRgbF(0.86f, 0.22f, 0.20f);
  struct Spec {
    const char *key;
    QString asset;
    const char *fallback;
    QColor tint;
  };
  const Spec specs[] = {
      {"toolbar.add_files", IconNames::addTool, "plus.app.fill", accent},
      {"toolbar.add_image", IconNames::backgroundTool, "photo.badge.plus", accent},
      {"toolbar.add_text", IconNames::textTool, nullptr, accent},
      {"toolbar.background", IconNames::backgroundTool, "photo.fill", accent},
      {"toolbar.contents", IconNames::contentsTool, "square.grid.2x2.fill", accent},
      {"toolbar.licenses", IconNames::licensesTool, "doc.text.fill", accent},
      {"toolbar.remove", IconNames::removeTool, "nosign", red},
  };
  for (int i = 0; i <= remove; ++i) {
    const Spec &spec = specs[i];
    const QString fallback =
        spec.fallback ? QString::fromLatin1(spec.fallback) : IconNames::textSymbol;
    mTools[i] = new ToolButton(theme, L10n::t(QString::fromLatin1(spec.key)), spec.asset, fallback,
                               spec.tint, this);
  }

  connect(mTools[addFiles], &ToolButton::clicked, this,
          [this] { addFilesViaPanel(mState, window()); });
  connect(mTools[addImage], &ToolButton::clicked, this, [this] { mState.presentOverlayPicker(); });
  connect(mTools[addText], &ToolButton::clicked, this, [this] { mState.addTextOverlay(); });
  connect(mTools[background], &ToolButton::clicked, this, [this] { mState.editBackground(); });
  connect(mTools[contents], &ToolButton::clicked, this, [this] {
    // The item selection stays.
    mState.setEditorMode(EditorMode::contents);
    mState.setOverlaySelection(std::nullopt);
    mState.setTextSelection(std::nullopt);
  });
  connect(mTools[licenses], &ToolButton::clicked, this,
          [this] { mState.setEditorMode(EditorMode::licenses); });
  connect(mTools[remove], &ToolButton::clicked, this,
          [this] { mState.removeSelectedOrBackground(); });

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 12, 8, 12);
  layout->setSpacing(6);
  for (int i = addFiles; i <= licenses; ++i)
    layout->addWidget(mTools[i]);
  layout->addWidget(new SidebarDivider(theme));
  layout->addWidget(mTools[remove]);
  layout->addSpacing(8);
  layout->addStretch(1);

  connect(&mState, &AppState::changed, this, &ToolbarBar::refresh);
  connect(&mTheme, &ThemeManager::changed, this, qOverload<>(&QWidget::update));
  refresh();
}

void ToolbarBar::refresh() {
  const EditorMode mode = mState.editorMode();
  mTools[background]->setSelected(mode == EditorMode::background);
  mTools[contents]->setSelected(mode == EditorMode::contents);
  mTools[licenses]->setSelected(mode == EditorMode::licenses);
  mTools[remove]->setEnabled(mState.canRemoveSelection());
}

void ToolbarBar::paintEvent(QPaintEvent *) {
  const AppTheme theme = mTheme.theme();
  QPainter painter(this);
  QLinearGradient fill(0, 0, 0, height());
  fill.setColorAt(0, theme.chromeGradient().top);
  fill.setColorAt(1, theme.chromeGradient().bottom);
  painter.fillRect(rect(), fill);
  painter.fillRect(QRect(width() - 1, 0, 1, height()), theme.dividerColor());
}
