#pragma once

#include <QString>

#include <functional>

class FormView;
class QWidget;

// The inspector's File information tab: a summary of the disk image a build would make, the
// licence-file switch, and a build button.
namespace FileInfoTab {

void build(FormView &form);

// A read-only row: the label at the left, the value at the right on one line, shortened in
// the middle when it does not fit. The row shows value() again on every refresh.
QWidget *summaryRow(FormView &form, const QString &label, const std::function<QString()> &value);

} // namespace FileInfoTab
