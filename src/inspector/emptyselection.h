#pragma once

class QWidget;

// The Arrange tab with nothing selected: a cube and two lines of text, centred in the column
// 40 points below its top.
namespace EmptySelection {

QWidget *build();

} // namespace EmptySelection
