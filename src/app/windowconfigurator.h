#pragma once

#include <QWidget>

#include <optional>

enum class ColorScheme;

// Invisible helpers that the main window's content carries. Each acts on the window it sits
// in one turn of the event loop after it was made, when it is in its window.

// Lets the window go full screen and sizes it once after the "openMaximized" preference:
// filling the screen's available area, or the default content size centred.
class WindowConfigurator : public QWidget {
  Q_OBJECT

public:
  explicit WindowConfigurator(QWidget *parent = nullptr);

private:
  void configure();
};

// Gives the window the palette of the scheme (none: the application's own), after creation
// and after each setScheme(); the last one scheduled wins.
class WindowAppearanceConfigurator : public QWidget {
  Q_OBJECT

public:
  explicit WindowAppearanceConfigurator(std::optional<ColorScheme> scheme,
                                        QWidget *parent = nullptr);
  void setScheme(std::optional<ColorScheme> scheme);

private:
  void apply(std::optional<ColorScheme> scheme);
};
