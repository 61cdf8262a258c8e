#pragma once

#include <QIcon>

namespace bq {

// The program's icon, drawn in code at the usual sizes: two folders and the arrows
// between them.
QIcon ProgramIcon();

}  // namespace bq
