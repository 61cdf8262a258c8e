#include "planning/space_report.h"

#include <algorithm>

#include "planning/size_text.h"

namespace bq {
namespace {

constexpr const char* kClickFinish = "Click Finish to begin copying files.";

// `path` is `root` or lies below it; the root "" is the file system's root.
bool Below(const std::string& path, const std::string& root) {
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// The writing shared by the three layouts: the lines so far and whether every space
// check has said "Yes.".
class ReportWriter {
 public:
  explicit ReportWriter(const ReportInputs& inputs) : inputs_(inputs) {}

  // The pairs-list line `index`, or "" when the list is shorter.
  const std::string& Root(size_t index) const {
    static const std::string kNone;
    return index < inputs_.pairs.size() ? inputs_.pairs[index] : kNone;
  }

  void Line(std::string text) { report_.lines.push_back(std::move(text)); }

  // "Directory:", the root, and the count and size lines of a side with files to act on.
  void SideNeeds(size_t rootLine, int64_t files, int64_t bytes) {
    Line("Directory:");
    Line(Root(rootLine));
    Line("Number of files that differ :");
    Line(std::to_string(files));
    Line("Approx. extra space needed : ");
    Line(SizeText(bytes, inputs_.numbers));
  }

  void UpToDate(size_t rootLine) {
    Line("Directory:");
    Line(Root(rootLine));
    Line(FullyRead(rootLine / 2) ? "All files up to date." : kNotEveryDirectoryRead);
  }

  // Writes "Yes." or "No." for the volume of pairs-list line `rootLine` and answers it.
  bool Check(size_t rootLine, int64_t bytes) {
    const bool enough =
        rootLine < inputs_.pairs.size() && inputs_.freeSpaceOf(inputs_.pairs[rootLine]) > bytes;
    Line(enough ? "Yes." : "No.");
    anyNo_ = anyNo_ || !enough;
    return enough;
  }

  // No directory below either root of pair `pair` failed to be read.
  bool FullyRead(size_t pair) const {
    for (size_t line = 2 * pair; line <= 2 * pair + 1 && line < inputs_.pairs.size(); ++line) {
      for (const std::string& dir : inputs_.unreadableDirs) {
        if (Below(dir, inputs_.pairs[line]))
          return false;
      }
    }
    return true;
  }

  bool AnyNo() const { return anyNo_; }
  size_t PairCount() const { return inputs_.pairs.size() / 2; }

  SpaceReport Finish(bool finishEnabled, bool blankBeforeClick) {
    report_.finishEnabled = finishEnabled;
    if (finishEnabled) {
      if (blankBeforeClick)
        Line("");
      Line(kClickFinish);
    }
    return std::move(report_);
  }

 private:
  const ReportInputs& inputs_;
  SpaceReport report_;
  bool anyNo_ = false;
};

SpaceVerdictKind CheckedVerdict(bool enough) {
  return enough ? kVerdictEnoughSpace : kVerdictNotEnoughSpace;
}

// One side of a pair in a project report: "All files up to date." or its needs, the
// space question and the answer. Returns the side's verdict.
SpaceVerdictKind SideVerdict(ReportWriter& report, size_t rootLine, int64_t files, int64_t bytes,
                             const char* question) {
  if (files == 0) {
    report.UpToDate(rootLine);
    return kVerdictUpToDate;
  }
  report.SideNeeds(rootLine, files, bytes);
  report.Line(question);
  return CheckedVerdict(report.Check(rootLine, bytes));
}

}  // namespace

SpaceReport WriteSinglePairReport(PlanState& plan, int64_t destinationBytes, bool fullSync,
                                  const ReportInputs& inputs) {
  ReportWriter report(inputs);
  if (plan.FilesThatDiffer == 0) {
    report.UpToDate(1);
    plan.SpaceVerdict[0] = kVerdictUpToDate;
    return report.Finish(false, false);
  }
  report.Line("Directory:");
  report.Line(report.Root(1));
  report.Line("Number of files that differ :");
  report.Line(std::to_string(plan.FilesThatDiffer));
  report.Line("Approx. extra space needed : ");
  if (fullSync) {
    report.Line("On source drive:");
    report.Line(SizeText(plan.SourceBytesNeeded, inputs.numbers));
    report.Line("Enough space?");
    report.Check(0, plan.SourceBytesNeeded);
    report.Line("On destination drive:");
  }
  report.Line(SizeText(destinationBytes, inputs.numbers));
  report.Line("Enough space?");
  report.Check(1, destinationBytes);
  const bool allYes = !report.AnyNo();
  plan.SpaceVerdict[0] = CheckedVerdict(allYes);
  return report.Finish(allYes, true);
}

SpaceReport WriteProjectReport(PlanState& plan, const ReportInputs& inputs) {
  ReportWriter report(inputs);
  size_t upToDate = 0;
  for (int i = 0; i <= plan.LastPairIndex; ++i) {
    const PairSpace& pair = plan.SpaceTable[i];
    const size_t destinationLine = 2 * static_cast<size_t>(i) + 1;
    plan.SpaceVerdict[i] = SideVerdict(report, destinationLine, pair.DestinationFiles,
                                       pair.DestinationBytes, "Enough space on destination drive:");
    if (plan.SpaceVerdict[i] == kVerdictUpToDate)
      ++upToDate;
    report.Line(" ");
  }
  const size_t pairs = report.PairCount();
  return report.Finish(
      !report.AnyNo() && pairs != inputs.statusRowCount && pairs != upToDate && !plan.UncheckedRows,
      false);
}

SpaceReport WriteFullSyncProjectReport(PlanState& plan, const ReportInputs& inputs) {
  ReportWriter report(inputs);
  bool anyCounted = false;
  for (int i = 0; i <= plan.LastPairIndex; ++i) {
    const PairSpace& pair = plan.SpaceTable[i];
    const size_t sourceLine = 2 * static_cast<size_t>(i);
    const size_t destinationLine = sourceLine + 1;

    const SpaceVerdictKind destinationVerdict = SideVerdict(
        report, destinationLine, pair.DestinationFiles, pair.DestinationBytes, "Enough space?");
    const SpaceVerdictKind sourceVerdict =
        SideVerdict(report, sourceLine, pair.SourceFiles, pair.SourceBytes, "Enough space?");
    report.Line(" ");

    // A pair with work on either side is not up to date, and a side short of space
    // decides the pair whichever side it is.
    if (destinationVerdict == kVerdictNotEnoughSpace || sourceVerdict == kVerdictNotEnoughSpace) {
      plan.SpaceVerdict[i] = kVerdictNotEnoughSpace;
    } else if (destinationVerdict == kVerdictEnoughSpace || sourceVerdict == kVerdictEnoughSpace) {
      plan.SpaceVerdict[i] = kVerdictEnoughSpace;
    } else {
      plan.SpaceVerdict[i] = kVerdictUpToDate;
    }
    anyCounted = anyCounted || pair.DestinationFiles != 0 || pair.SourceFiles != 0;
  }
  // Header rows alone (two per pair) leave nothing to do; neither do rows that the copy
  // option leaves out, so a report of up-to-date pairs never invites Finish.
  const size_t pairs = report.PairCount();
  const size_t lines = inputs.pairs.size();
  return report.Finish(!report.AnyNo() && pairs != inputs.statusRowCount &&
                           lines != inputs.statusRowCount && anyCounted && !plan.UncheckedRows,
                       false);
}

std::vector<std::string> UnreadableDirsLines(const std::vector<std::string>& unreadableDirs) {
  std::vector<std::string> lines;
  for (const std::string& dir : unreadableDirs)
    lines.push_back("Could not read directory: " + dir);
  if (!lines.empty())
    lines.emplace_back();
  return lines;
}

std::vector<std::string> NotHeldLines(const StatusRows& rows,
                                      const std::vector<FsStatus>& reasons) {
  std::vector<std::string> lines;
  size_t more = 0;
  for (const StatusRow& row : rows) {
    if (row.NotHeld == 0 || row.NotHeld > reasons.size())
      continue;
    if (lines.size() == kNotHeldLinesShown) {
      ++more;
      continue;
    }
    lines.push_back("Cannot be copied: " + row.ShownCaption() + " (" +
                    reasons[row.NotHeld - 1].Reason() + ")");
  }
  if (more != 0)
    lines.push_back("... and " + std::to_string(more) + " more");
  if (!lines.empty())
    lines.insert(lines.begin(), std::string());
  return lines;
}

std::string ConflictsLeftLine(const StatusRows& rows) {
  const auto conflicts = std::count_if(rows.begin(), rows.end(), [](const StatusRow& row) {
    return row.Status == StatusWord::kConflict;
  });
  return conflicts == 0 ? std::string() : "Conflicts left alone : " + std::to_string(conflicts);
}

}  // namespace bq
