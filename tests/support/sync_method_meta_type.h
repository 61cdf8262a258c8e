#pragma once

#include <QMetaType>

#include "core/sync_method.h"

// Lets a table of cases carry the method itself.
Q_DECLARE_METATYPE(bq::SyncMethodKind)
