#pragma once

#include <QIcon>

namespace bq {

// The sizes the icon is drawn at: those a desktop's hicolor theme asks for.
inline constexpr int kProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The program's icon, drawn in code at each of kProgramIconSizes: two folders and the
// arrows between them.
QIcon ProgramIcon();

}  // namespace bq
