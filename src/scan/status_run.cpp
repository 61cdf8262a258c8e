#include "scan/status_run.h"

#include <future>
#include <optional>

#include "core/should_stop.h"
#include "core/text.h"
#include "core/thread_count.h"
#include "core/trash_dirs.h"
#include "filters/mask_list.h"
#include "scan/comparer.h"
#include "scan/dir_struct.h"
#include "scan/held_rows.h"
#include "scan/pair_overlap.h"
#include "scan/parallel_scan.h"
#include "scan/scanner.h"
#include "scan/work_pool.h"

namespace bq {
namespace {

constexpr char kEscapeLine[] = "Press ESCAPE to abort.";

std::vector<std::string> PhaseLines(const char* first) {
  return {first, "", kEscapeLine};
}

// Fewer vanished files than this are an ordinary clean-up, whatever share of the memory.
constexpr int64_t kFewestGone = 10;

// The files and links below `level` (entries not examined included: each may be one),
// counted up to `enough` at most, or -1 where a directory could not be read, so that what
// the side holds is unknown; the comparison deletes nothing below such a directory anyway.
int64_t FilesBelow(const FileTree& level, int64_t enough) {
  int64_t files = 0;
  for (size_t slot = 0; slot < level.Slots() && files < enough; ++slot) {
    if (level.Removed(slot))
      continue;
    const DirStruct& e = level.At(slot);
    if (!e.IsDirectory) {
      ++files;
      continue;
    }
    const int64_t below = e.Unreadable ? -1 : FilesBelow(*e.Children, enough - files);
    if (below < 0)
      return -1;
    files += below;
  }
  return files;
}

// Whether more than half of the `remembered` files (and kFewestGone at least) must be gone
// from `side`: it holds too few files now to hold the rest. A disk half copied, or the
// wrong one mounted, looks like that far more often than a wish to delete the other side.
// A side found to hold half of them is counted no further.
bool MostlyGone(size_t remembered, const FileTree& side) {
  const auto held = static_cast<int64_t>(remembered);
  const int64_t files = FilesBelow(side, (held + 1) / 2);
  if (files < 0)
    return false;
  const int64_t gone = held - files;
  return gone >= kFewestGone && 2 * gone > held;
}

MaskList Convert(const std::string& text, Window& window) {
  MaskConversion conversion = ConvertFilterMasks(text);
  if (conversion.TooManyStars)
    window.ShowMessage(kTooManyStarsMessage);
  return std::move(conversion.Masks);
}

}  // namespace

std::string EmptySourceStatus(const std::string& source, const std::string& destination) {
  return "Status: Nothing deleted, the source directory holds no entry: " + source + " <=> " +
         destination;
}

std::string EmptySideStatus(const std::string& source, const std::string& destination) {
  return "Status: Nothing deleted, one side holds no entry while the memory of the last run "
         "holds some: " +
         source + " <=> " + destination;
}

std::string GoneSideStatus(const std::string& source, const std::string& destination,
                           bool fromSource) {
  return std::string(
             "Status: Nothing deleted, more than half of the files the memory of the "
             "last run holds are gone from the ") +
         (fromSource ? "source" : "destination") + ": " + source + " <=> " + destination;
}

StatusRun::StatusRun(FileSystem& fs, Window& window, RunState& state)
    : fs_(fs), window_(window), state_(state) {}

bool StatusRun::CheckPaths() {
  const std::string source = window_.DirPath1();
  const std::string destination = window_.DirPath2();
  std::optional<ResolvedPair> pair;
  if (!source.empty() && !destination.empty() && fs_.IsDirectory(source) &&
      fs_.IsDirectory(destination)) {
    pair = ResolvePair(fs_, source, destination);
  }
  if (!pair) {
    window_.ShowMessage(kInvalidDirectoriesMessage);
    return false;
  }
  // A destination below its source would hold one more copy of itself after every
  // run; a source below its destination would be mirrored away with it.
  if (IsNestedPair(*pair)) {
    window_.ShowMessage(NestedPairMessage(*pair));
    return false;
  }
  return true;
}

std::string StatusRun::RootOf(const std::string& path) {
  // A root may be a link (the user chose it); below it nothing is followed, so every
  // path of the run starts from the directory it names now.
  std::string resolved;
  if (!fs_.ResolveRoot(path, &resolved).ok())
    resolved = path;
  return WithTrailingSeparator(resolved);
}

void StatusRun::BeginPhase(const char* memoLine, const char* trayTip, const std::string& root,
                           std::string* rootField) {
  window_.SetMemo1(PhaseLines(memoLine));
  window_.SetTrayTip(trayTip);
  state_.TrayAnimating = true;
  *rootField = WithoutTrailingSeparator(root);
  state_.PairsList.push_back(*rootField);
  state_.PumpCounter = 0;
}

bool StatusRun::Remembers() const {
  return Memories != nullptr && state_.SyncMethod == SyncMethodKind::kFullSync;
}

MemoryKey StatusRun::KeyOf(const std::string& sourceRoot, const std::string& destinationRoot) {
  MemoryKey key{
      WithoutTrailingSeparator(sourceRoot), WithoutTrailingSeparator(destinationRoot), {}, {}};
  // A root that cannot be identified matches no memory; the run goes without one.
  const std::string source = key.sourceRoot.empty() ? "/" : key.sourceRoot;
  const std::string destination = key.destinationRoot.empty() ? "/" : key.destinationRoot;
  fs_.Identify(source, &key.sourceIdentity);
  fs_.Identify(destination, &key.destinationIdentity);
  fs_.IdentifyVolume(source, &key.sourceVolume);
  fs_.IdentifyVolume(destination, &key.destinationVolume);
  return key;
}

// Both trees of a pair as their scan left them, for the comparison after it.
struct StatusRun::PairScan {
  std::string sourceRoot;  // RootOf each side's path
  std::string destinationRoot;
  std::optional<MemoryKey> key;  // where the run remembers
  FileTree sourceTree;
  FileTree destinationTree;
  bool sourceReadable = false;
  bool destinationReadable = false;
  int64_t entriesBefore = 0;               // SourceEntryCount before the source was scanned
  int64_t sourceEntries = 0;               // and after
  const MaskList* includeMasks = nullptr;  // the masks both trees were scanned with
  const MaskList* excludeMasks = nullptr;
};

PendingMemory* StatusRun::OpenMemory(const PairScan& scanned) {
  if (!Remembers())
    return nullptr;
  const size_t pairIndex = state_.WholeProject ? state_.PairsList.size() / 2 - 1 : 0;
  PendingMemory& memory =
      Memories->BeginPair(pairIndex, KeyOf(state_.SourceRoot, state_.DestinationRoot));
  const std::string& source = state_.SourcePath;
  const std::string& destination = state_.DestinationPath;
  switch (memory.State()) {
    case MemoryState::kTrusted:
      break;
    case MemoryState::kMissing:
      state_.MemoryNotes.push_back(MemoryNote(MemoryNoteKind::kNone, source, destination));
      break;
    case MemoryState::kDamaged:
      state_.MemoryNotes.push_back(MemoryNote(MemoryNoteKind::kDamaged, source, destination));
      break;
    case MemoryState::kOtherPair:
      state_.MemoryNotes.push_back(MemoryNote(MemoryNoteKind::kOtherPair, source, destination));
      break;
    case MemoryState::kUndone:
      state_.MemoryNotes.push_back(MemoryNote(MemoryNoteKind::kUndone, source, destination));
      break;
  }
  const MaskList& include = *scanned.includeMasks;
  const MaskList& exclude = *scanned.excludeMasks;
  // The usual masks pass every file: no record need be looked at for them.
  const bool passesAll = !include.empty() && include.front().IsMatchEverything() &&
                         !exclude.empty() && exclude.front().IsMatchEverything();
  if (!passesAll) {
    memory.KeepOutsideRun(
        [&](std::string_view name) { return CheckFileWithFilters(name, include, exclude); });
  }
  Guard(memory, scanned.sourceTree, scanned.destinationTree);
  return &memory;
}

void StatusRun::Guard(PendingMemory& memory, const FileTree& sourceTree,
                      const FileTree& destinationTree) {
  const std::string& source = state_.SourcePath;
  const std::string& destination = state_.DestinationPath;
  const size_t remembered = memory.RememberedInRun();
  if (memory.Trusted() == nullptr || remembered == 0)
    return;
  if (sourceTree.Empty() != destinationTree.Empty()) {
    emptySideGuarded_ = true;
    memoryGuardLine_ = EmptySideStatus(source, destination);
  } else if (MostlyGone(remembered, sourceTree)) {
    memoryGuardLine_ = GoneSideStatus(source, destination, true);
  } else if (MostlyGone(remembered, destinationTree)) {
    memoryGuardLine_ = GoneSideStatus(source, destination, false);
  } else {
    return;
  }
  memory.Distrust();
  state_.MemoryNotes.push_back(memoryGuardLine_);
}

void StatusRun::MutualThingsforProjectsOrSingle() {
  emptySourceGuarded_ = false;
  emptySideGuarded_ = false;
  pairBusy_ = false;
  memoryGuardLine_.clear();
  if (!CheckPaths())
    return;
  // Both trees and both mask lists are released on every way out of this scope.
  PairScan scanned;
  if (window_.ActivePage() == Page::kDirectories)
    ClearForSinglePair();
  const MaskList includeMasks = Convert(window_.FilterMask(), window_);
  const MaskList excludeMasks = Convert(window_.Exclude(), window_);
  scanned.includeMasks = &includeMasks;
  scanned.excludeMasks = &excludeMasks;

  if (!ClaimPair(scanned))
    return;

  window_.SetCursor(CursorKind::kBusyInBackground);
  window_.SetLabel3Visible(true);
  window_.SetNextButtonEnabled(false);
  window_.SetActivePage(Page::kFilesLayout);

  if (!ScanTrees(includeMasks, excludeMasks, scanned) || !CompareAndStore(scanned))
    return;
  EndRun();
}

bool StatusRun::ClaimPair(PairScan& scanned) {
  scanned.sourceRoot = RootOf(state_.SourcePath);
  scanned.destinationRoot = RootOf(state_.DestinationPath);
  if (!Remembers())
    return true;
  scanned.key = KeyOf(scanned.sourceRoot, scanned.destinationRoot);
  if (Memories->Claim(*scanned.key))
    return true;
  // Both runs would act on the same memory and each store its own: the later one's
  // deletions and copies would rest on what the other has already changed.
  pairBusy_ = true;
  const std::string note =
      MemoryNote(MemoryNoteKind::kPairBusy, state_.SourcePath, state_.DestinationPath);
  memoryGuardLine_ = "Status: " + note;
  window_.ShowMessage(note);
  state_.MemoryNotes.push_back(note);
  // The report leaves out a run that listed no pair; the memo says it instead, and no
  // Finish is left over from the list before.
  window_.SetMemo1(state_.MemoryNotes);
  if (!state_.ProjectRun)
    window_.SetFinishButtonEnabled(false);
  EndRun();
  return false;
}

void StatusRun::ClearForSinglePair() {
  state_.WholeProject = false;
  window_.SetMemo1({});
  window_.SetMemo3({});
  state_.StatusList.clear();
  state_.UnreadableDirs.clear();
  state_.MemoryNotes.clear();
  window_.ClearStatusList();
}

bool StatusRun::ScanTrees(const MaskList& includeMasks, const MaskList& excludeMasks,
                          PairScan& scanned) {
  scanned.entriesBefore = state_.SourceEntryCount;
  const std::string& sourceRoot = scanned.sourceRoot;
  const std::string& destinationRoot = scanned.destinationRoot;
  // The memory of a large pair is read and indexed while the trees are scanned.
  if (scanned.key)
    Memories->ReadAhead(*scanned.key);
  // Both sides are scanned at once over a pool; each phase shows its lines while the
  // pool may be at work on either side, so that the window shows what a scan of one
  // side after the other shows.
  // Both trees together keep no more directories open than the process may open.
  int threads = state_.WorkerThreads;
  int mostKept = 0;
  if (threads > 1)
    KeptHandles::Share(fs_.SpareDescriptors(), &threads, &mostKept);
  // Looked up for each run: the data home may have been made since the last.
  const std::string homeTrash = FindHomeTrash(fs_, state_.DataHome).dir;
  std::optional<WorkPool> pool;
  std::optional<TreeScan> sourceScan;
  std::optional<TreeScan> destinationScan;
  if (threads > 1) {
    pool.emplace(threads);
    auto kept = std::make_shared<KeptHandles>(mostKept);
    for (std::optional<TreeScan>* side : {&sourceScan, &destinationScan}) {
      side->emplace(fs_, *pool, includeMasks, excludeMasks, state_.AbortRequested, kept,
                    TreeScan::kSliceEntries, homeTrash);
    }
    sourceScan->Start(sourceRoot, scanned.sourceTree);
    destinationScan->Start(destinationRoot, scanned.destinationTree);
  }
  Scanner scanner(fs_, window_, state_, includeMasks, excludeMasks, homeTrash);
  std::vector<std::string> leftovers;
  auto scan = [&](std::optional<TreeScan>& parallel, const std::string& root, FileTree& tree) {
    const bool read = parallel ? parallel->Finish(window_, state_) : scanner.ReadDirNew(root, tree);
    for (std::string& path :
         parallel ? parallel->TakeLeftoverCopies() : scanner.TakeLeftoverCopies()) {
      leftovers.push_back(std::move(path));
    }
    return read;
  };

  BeginPhase("One moment... Scanning source directory",
             "Bramblequist is scanning the source directory", sourceRoot, &state_.SourceRoot);
  scanned.sourceReadable = scan(sourceScan, sourceRoot, scanned.sourceTree);
  scanned.sourceEntries = state_.SourceEntryCount;
  if (ShouldStop(window_, state_))
    return false;

  BeginPhase("One moment... Scanning destination directory",
             "Bramblequist is scanning the destination directory", destinationRoot,
             &state_.DestinationRoot);
  scanned.destinationReadable = scan(destinationScan, destinationRoot, scanned.destinationTree);
  state_.SourceEntryCount = scanned.sourceEntries;
  if (ShouldStop(window_, state_))
    return false;
  destinationScan.reset();
  sourceScan.reset();
  pool.reset();
  // What killed runs left on the way to a target: no row ever shows it, so nothing but
  // a later run of the pair can take it away again.
  if (SweepLeftoverCopies) {
    for (const std::string& path : leftovers)
      fs_.RemoveLeftoverCopy(path);
  }
  return true;
}

bool StatusRun::CompareAndStore(PairScan& scanned) {
  window_.SetMemo1(PhaseLines("One moment... Comparing files"));
  window_.SetTrayTip("Bramblequist is comparing files");
  state_.TrayAnimating = true;
  emptySourceGuarded_ = GuardEmptySource && state_.SyncMethod == SyncMethodKind::kMasterSync &&
                        scanned.sourceReadable && scanned.sourceEntries == scanned.entriesBefore &&
                        !scanned.destinationTree.Empty();
  PendingMemory* memory = OpenMemory(scanned);
  const size_t firstRow = state_.StatusList.size();
  {
    // A progress step every hundred entries is more than a window can paint: it may
    // show the latest few times a second.
    const ProgressSteps progressSteps(window_);
    Comparer(window_, state_, memory)
        .CompareFilesNew(scanned.sourceTree, scanned.destinationTree,
                         !scanned.sourceReadable || emptySourceGuarded_,
                         !scanned.destinationReadable);
  }
  if (ShouldStop(window_, state_))
    return false;
  MarkRowsDrivesCannotHold(fs_, state_, firstRow, scanned.sourceRoot, scanned.destinationRoot);
  // Stored now as well as after Finish: a pair found alike has nothing to finish, and
  // its next run must still know what it held. A large pair's memory is composed and
  // written while both trees are freed, each of which takes tens of milliseconds there.
  std::future<bool> stored;
  if (memory != nullptr)
    stored = std::async(std::launch::async, [this, memory] { return Memories->Save(*memory); });
  scanned.sourceTree.Clear();
  scanned.destinationTree.Clear();
  if (stored.valid() && !stored.get())
    state_.MemoryNotes.push_back(
        MemoryNote(MemoryNoteKind::kNotStored, state_.SourcePath, state_.DestinationPath));
  return true;
}

void StatusRun::EndRun() {
  if (!state_.WholeProject && !state_.ProjectRun) {
    if (UpdateSizeRequired)
      UpdateSizeRequired();
    window_.SetTrayTip(kIdleTrayTip);
    state_.TrayAnimating = false;
  }
  window_.SetCursor(CursorKind::kNormal);
  if (!state_.ProjectRun)
    state_.Busy = false;
}

}  // namespace bq
