#include "formview.h"

#include <QVBoxLayout>

FormView::FormView(AppState &state, QWidget *parent)
    : QWidget(parent), mState(state), mRows(new QVBoxLayout(this)) {
  mRows->setContentsMargins(16, 16, 16, 16);
  mRows->setSpacing(20);
  mRows->addStretch(1);
}

void FormView::addRow(QWidget *row) {
  mRows->insertWidget(mRows->count() - 1, row);
}

void FormView::onRefresh(QObject *context, const std::function<void()> &update) {
  update();
  connect(this, &FormView::refreshing, context, update);
}

void FormView::refresh() {
  emit refreshing();
}
