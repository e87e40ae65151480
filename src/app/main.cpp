#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Velmora");
  QCoreApplication::setApplicationName("Velmora");
  QMainWindow window;
  window.setWindowTitle("Velmora");
  window.setMinimumSize(1040, 640);
  window.show();
  return app.exec();
}
