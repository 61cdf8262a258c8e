#pragma once

#include "core/copy_option.h"
#include "core/status_row.h"

namespace bq {

// True when a row with status `word` is copied under `option`. Header rows (no status)
// and "To delete" rows are never copied; whether a "To delete" row is deleted is the
// "Delete files" box's business, not this one's.
bool IsCopiedUnder(CopyOption option, StatusWord word);

// True for the statuses whose file travels from the destination side to the source
// side ("<- Missing", "<- Need updating"): in full synchronise they need space on the
// source side.
bool ActsOnSourceSide(StatusWord word);

}  // namespace bq
