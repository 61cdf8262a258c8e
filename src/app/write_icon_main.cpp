// bramblequist-icon DIR: writes the program's icon, as drawn in code, as the PNG files
// of a hicolor icon theme (DIR/NxN/apps/bramblequist.png for each size the desktop
// asks for) for the desktop entry and the software centre. Run by the build.

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "ui/program_icon.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: bramblequist-icon DIR\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  for (const int side : bq::kProgramIconSizes) {
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(side);
    const QPixmap pixmap = bq::ProgramIcon().pixmap(side, side);
    if (pixmap.size() != QSize(side, side) || !QDir().mkpath(dir) ||
        !pixmap.save(dir + QStringLiteral("/bramblequist.png"), "PNG")) {
      std::fprintf(stderr, "bramblequist-icon: cannot write %s\n", qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
