#include "app/velmoraapp.h"

int main(int argc, char **argv) {
  return VelmoraApp::main(argc, argv);
}
