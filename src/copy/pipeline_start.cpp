#include "copy/pipeline_start.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "copy/path_ops.h"
#include "copy/row_sides.h"
#include "copy/worker_rows.h"
#include "core/pair_cursor.h"
#include "core/text.h"
#include "planning/copy_decision.h"
#include "planning/space_plan.h"

namespace bq {
namespace {

// The rows ahead, grouped by the directory they write in, and the roots they use.
struct Jobs {
  std::vector<PipelineJob> jobs;
  std::vector<PairRoots> roots;
  bool deletes = false;
};

// The scan's word for the bytes a copy writes: the difference it adds to what the target
// held. Whole pages, as a volume gives them. A deletion writes nothing.
int64_t BytesWritten(const StatusRow& row, bool copies) {
  if (!copies)
    return 0;
  return (std::max<int64_t>(row.Size, 0) + 4095) / 4096 * 4096 +
         (row.Target.Exists() ? row.Target.size : 0);
}

Jobs CollectJobs(const RunState& state, FilesLayoutControls& layout, bool keptInTrash) {
  // A file kept in the trash is renamed into one directory and described by a file made in
  // another: the kernel takes those one at a time, and workers only added handoffs there
  // (the mirror of 100,000 kept files took up to half as long again). Those rows stay the
  // turn's.
  const bool deleting = layout.DeleteFilesChecked() && !keptInTrash;
  const SyncMethodKind method = state.SyncMethod;
  const StatusRows& rows = state.StatusList;
  Jobs found;
  uint32_t group = 0;
  std::string_view lastDir;
  ForEachPair(state, [&](const PairRows& pair, const PairRoots& roots) {
    // Rows that no pair header opened, and the pairs past the plan's table, whose space it
    // did not check, are left to the turns, which copy none of the latter.
    if (pair.loose || (state.WholeProject && pair.index >= kSpaceTableSize))
      return true;
    found.roots.push_back(roots);
    const auto tag = static_cast<uint32_t>(found.roots.size() - 1);
    for (size_t i = pair.first; i < pair.end; ++i) {
      const StatusRow& row = rows[i];
      const bool copies = CopyFileUsingCurrentSettings(state, layout, i);
      const bool deletes = !copies && deleting && IsDeletionRow(method, row.Status);
      // A kind clash's copy needs the path its deletions free first: its rows are the turns'.
      if (row.IsHeader() || !(copies || deletes) || row.CaseTwin || row.KindClash ||
          NamesDirectoryRow(row.SourceRelative()) || NamesDirectoryRow(row.DestinationRelative())) {
        continue;
      }
      found.deletes = found.deletes || deletes;
      const std::string_view dir = WrittenDirectory(method, row, copies);
      if (!found.jobs.empty() && (found.jobs.back().tag != tag || dir != lastDir))
        ++group;
      lastDir = dir;
      found.jobs.push_back({i, BytesWritten(row, copies), tag, group});
    }
    return true;
  });
  return found;
}

// Calls `each` with the root of every side written (the root "/" as "/").
template <typename Each>
void ForEachWritten(const std::vector<PairRoots>& roots, bool bothSides, Each each) {
  for (const PairRoots& pair : roots) {
    for (const std::string* written : {&pair.destination, &pair.source}) {
      if (written != &pair.source || bothSides)
        each(written->empty() ? std::string("/") : *written);
    }
  }
}

// Held copies take room on the sides written: the least free of them, -1 where unknown.
int64_t LeastFree(FileSystem& fileSystem, const std::vector<PairRoots>& roots, bool bothSides) {
  int64_t least = -1;
  ForEachWritten(roots, bothSides, [&](const std::string& root) {
    const int64_t free = fileSystem.FreeSpace(root);
    if (free >= 0 && (least < 0 || free < least))
      least = free;
  });
  return least;
}

// The workers the copy may start: fewer where a side written is on FUSE (WorkersOnFuse).
int WorkersFor(const RunState& state, FileSystem& fileSystem, const std::vector<PairRoots>& roots,
               bool bothSides) {
  bool onFuse = false;
  ForEachWritten(roots, bothSides, [&](const std::string& root) {
    onFuse = onFuse || fileSystem.ServedByProcess(root);
  });
  return onFuse ? WorkersOnFuse(state.WorkerThreads, state.WorkerThreadsChosen)
                : state.WorkerThreads;
}

// The maker's work: the directories of a group's first row, where they are missing.
CopyPipeline::MakeDirectories MakeAhead(const StatusRows& rows, SyncMethodKind method,
                                        std::vector<PairRoots> roots, FileSystem& fileSystem) {
  return [&rows, method, roots = std::move(roots), &fileSystem](const PipelineJob& first) {
    std::vector<std::string> made;
    const StatusRow& row = rows[first.row];
    if (IsDeletionRow(method, row.Status))
      return made;
    const CopySides sides = SidesOf(method, row, roots[first.tag]);
    std::string dir = DirectoryOf(sides.target);
    DirIdentity there;
    if (!fileSystem.Identify(dir, &there).ok())
      MakeDirectories(fileSystem, dir, DirectoryOf(sides.source), &made);
    return made;
  };
}

// A worker's work: a deletion row deleted, any other row copied and named.
CopyPipeline::Prepare DoAhead(const StatusRows& rows, SyncMethodKind method,
                              std::vector<PairRoots> roots, FileSystem& fileSystem) {
  return [&rows, method, roots = std::move(roots), &fileSystem](const PipelineJob& job,
                                                                PipelineWork& work) {
    const PairRoots& pair = roots[job.tag];
    const StatusRow& row = rows[job.row];
    // A deletion row is never one the copy option copies.
    if (IsDeletionRow(method, row.Status))
      return DeleteAhead(fileSystem, DeletionOf(row, pair), row.Target, work);
    return CopyAhead(fileSystem, SidesOf(method, row, pair), row.Target, work);
  };
}

}  // namespace

WorkersAhead StartWorkers(const RunState& state, FilesLayoutControls& layout,
                          FileSystem& fileSystem, bool keptInTrash) {
  const int threads = state.WorkerThreads;
  // A file system that prepares nothing is not worth a thread.
  if (threads <= 1 || !fileSystem.PreparesCopies())
    return {};
  Jobs found = CollectJobs(state, layout, keptInTrash);
  // Neither the room nor the descriptors may run short for a row at its turn that one
  // thread would have copied.
  const bool bothSides = state.SyncMethod == SyncMethodKind::kFullSync;
  const int64_t freeBytes = LeastFree(fileSystem, found.roots, bothSides);
  const PipelineBounds bounds =
      CopyPipeline::BoundsFor(WorkersFor(state, fileSystem, found.roots, bothSides),
                              fileSystem.SpareDescriptors(), freeBytes);
  // A file that alone fills the read-ahead gains nothing from it: it waits for its turn.
  std::erase_if(found.jobs, [&](const PipelineJob& job) { return job.bytes > bounds.mostBytes; });
  if (found.jobs.size() < 2 || bounds.threads < 1)
    return {};
  // From four workers on, directories are made ahead on a thread of their own: workers
  // that made them as they came to them waited for each other in the parent's lock.
  CopyPipeline::MakeDirectories makeAhead;
  if (bounds.threads >= 4)
    makeAhead = MakeAhead(state.StatusList, state.SyncMethod, found.roots, fileSystem);
  CopyPipeline::Prepare prepare =
      DoAhead(state.StatusList, state.SyncMethod, std::move(found.roots), fileSystem);
  return {std::make_unique<CopyPipeline>(std::move(found.jobs), std::move(prepare), bounds,
                                         std::move(makeAhead)),
          found.deletes};
}

}  // namespace bq
