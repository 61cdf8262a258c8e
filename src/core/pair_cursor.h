#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/run_state.h"
#include "core/status_row.h"

namespace bq {

// One pair's share of the status list: rows [first, end). A project pair's own opening
// header is not among them (it is row first - 1); its source header, if any, is.
struct PairRows {
  // The pair's place in the project, counted from 0; its roots are PairsList lines
  // 2 * index and 2 * index + 1. A single pair is pair 0. Loose rows carry 0.
  size_t index = 0;
  size_t first = 0;
  size_t end = 0;
  // Rows of a project that come before its first pair header: no header opened them, so
  // they belong to no pair of the list.
  bool loose = false;

  size_t Size() const { return end - first; }
  bool operator==(const PairRows&) const = default;
};

// The two roots a pair's rows are relative to. Borrowed from the run state the walk reads.
struct PairRoots {
  const std::string& source;
  const std::string& destination;
};

// Each visit returns true to go on with the next pair, false to end the walk there.
using PairRowsVisit = std::function<bool(const PairRows&)>;
using PairVisit = std::function<bool(const PairRows&, const PairRoots&)>;

// Hands `rows` to `visit` pair by pair, in order. Not `wholeProject`: one visit, pair 0
// with every row (an empty list too). A whole project: the loose rows before the first
// pair header, if there are any, then one visit for each pair header, with the rows up to
// the next one (none, where two headers follow each other); an empty list makes no visit.
// Reads only; calls `visit` on the calling thread, which must keep `rows` unchanged.
void ForEachPair(const StatusRows& rows, bool wholeProject, const PairRowsVisit& visit);

// The same walk over `state.StatusList` with each pair's roots: a single pair's, and a
// project's loose rows, are SourceRoot and DestinationRoot; a project pair's are its two
// PairsList lines. A pair header without its two lines ends the walk: its rows have no
// roots to act between, nor have those of the pairs after it. Reads only; the run state
// must not change while the walk lasts (the thread that holds Busy calls it).
void ForEachPair(const RunState& state, const PairVisit& visit);

}  // namespace bq
