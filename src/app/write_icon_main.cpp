// bramblequist-icon FILE: writes the program's icon, as drawn in code, to a PNG file
// for the desktop entry. Run by the build.

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "ui/program_icon.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: bramblequist-icon FILE.png\n");
    return 2;
  }
  return bq::ProgramIcon().pixmap(128, 128).save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
