// Properties that hold on any tree: random small trees and masks, made from a seed,
// carried through the real core on real temporary directories. A failing case prints
// its seed; BQ_PROPERTY_SEED=N runs that one case alone, BQ_PROPERTY_CASES=N sets the
// number of cases of each property and BQ_PROPERTY_BASE=N the first seed.
#include <QtTest>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "filters/mask_list.h"
#include "planning/copy_decision.h"
#include "scan/parallel_scan.h"
#include "scan/scanner.h"
#include "scan/work_pool.h"
#include "support/copy_rig.h"

using namespace bq;
using namespace bq::testing;
namespace fs = std::filesystem;

namespace {

// One entry of a tree as the properties compare it: a link by its target text and
// its own time, never by what it names.
struct Entry {
  bool directory = false;
  bool link = false;
  std::string bytes;
  int64_t sec = 0;
  long nsec = 0;
  bool operator==(const Entry&) const = default;
};
// Relative path (directories ending in "/") to entry.
using Snapshot = std::map<std::string, Entry>;

Snapshot Take(const std::string& root) {
  Snapshot snapshot;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    std::string rel = item.path().lexically_relative(root).string();
    Entry entry;
    entry.link = item.is_symlink();
    entry.directory = !entry.link && item.is_directory();
    if (entry.directory) {
      rel += "/";
    } else {
      struct stat st {};
      lstat(item.path().c_str(), &st);
      entry.bytes =
          entry.link ? fs::read_symlink(item.path()).string() : ReadAll(item.path().string());
      entry.sec = st.st_mtim.tv_sec;
      entry.nsec = st.st_mtim.tv_nsec;
    }
    snapshot[rel] = entry;
  }
  return snapshot;
}

// The same entries keyed by their paths in lower case.
Snapshot Folded(const Snapshot& snapshot) {
  Snapshot folded;
  for (const auto& [rel, entry] : snapshot)
    folded[AsciiLower(rel)] = entry;
  return folded;
}

std::string BaseName(const std::string& rel) {
  return rel.substr(rel.rfind('/') + 1);
}

// File and directory names never coincide, so a name is a file (or a link) on both
// sides or a directory on both. Mixed case, a space and a dot file are in on purpose.
const std::vector<std::string> kFileNames = {"a.txt", "B.TXT",  "c.log",   "d.tmp",
                                             "e",     "Fe.txt", "g h.dat", ".hidden"};
const std::vector<std::string> kDirNames = {"d", "Sub", "x y"};
const std::vector<std::string> kIncludes = {"",    "*.*",         "*",       "*.txt",
                                            "*e*", "*.txt;*.log", "a*;e;g*", "*.tmp;*.dat"};
const std::vector<std::string> kExcludes = {"", "-", "*.log", "b*", "*.tmp;e", "*.txt"};

// A case: two trees over one pool of paths, so that names meet on both sides, with
// times in few two-second slots, so that equal, newer and older all come up.
struct Case {
  uint64_t seed;
  std::mt19937_64 random;
  std::string include, exclude;

  explicit Case(uint64_t s) : seed(s), random(s) {
    include = Pick(kIncludes);
    exclude = Pick(kExcludes);
  }
  int Below(int n) { return static_cast<int>(random() % static_cast<uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  const std::string& Pick(const std::vector<std::string>& pool) {
    return pool[static_cast<size_t>(Below(static_cast<int>(pool.size())))];
  }

  // The destination side may spell a name in capitals: the same name to the comparison,
  // and the copy must keep each side's spelling. One spelling a name per case, so that
  // no directory holds two.
  std::string DestinationSpelling(const std::string& rel, const std::set<std::string>& capitals) {
    std::string spelled, part;
    std::stringstream parts(rel);
    while (std::getline(parts, part, '/')) {
      if (!spelled.empty())
        spelled += "/";
      spelled += capitals.count(part) ? Upper(part) : part;
    }
    return rel.ends_with('/') ? spelled + "/" : spelled;
  }
  static std::string Upper(std::string text) {
    for (char& c : text)
      c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return text;
  }

  // What a link may name: a file or a directory of its tree, nothing, itself or its
  // own directory (loops), the tree above, a place outside both trees, the other tree.
  std::string LinkTarget(const std::string& rel, const std::string& outside,
                         const std::string& otherRoot) {
    switch (Below(9)) {
      case 0:
        return "a.txt";
      case 1:
        return "d";
      case 2:
        return "/nonexistent/target";
      case 3:
        return BaseName(rel);
      case 4:
        return ".";
      case 5:
        return "..";
      case 6:
        return outside;
      case 7:
        return outside + "/o.txt";
      default:
        return otherRoot;
    }
  }

  // Links made with `outside` as the place outside both trees; `allPaths`, when given,
  // gets every entry made, for the test to pick from.
  void Build(const std::string& source, const std::string& destination,
             const std::string& outside = "", std::vector<std::string>* allPaths = nullptr) {
    std::set<std::string> capitals;
    for (const auto* pool : {&kFileNames, &kDirNames}) {
      for (const std::string& name : *pool) {
        if (Chance(15))
          capitals.insert(name);
      }
    }
    const int paths = 2 + Below(14);
    for (int k = 0; k < paths; ++k) {
      std::string common;
      for (int depth = Below(3); depth > 0; --depth)
        common += Pick(kDirNames) + "/";
      const bool emptyDirectory = Chance(10);
      if (!emptyDirectory)
        common += Pick(kFileNames);
      const int roll = Below(100);  // both sides, the source only, the destination only
      for (const bool onSource : {true, false}) {
        const std::string& root = onSource ? source : destination;
        const std::string rel = onSource ? common : DestinationSpelling(common, capitals);
        if ((onSource && roll >= 70) || (!onSource && roll >= 40 && roll < 70))
          continue;
        const std::string path = root + "/" + rel;
        if (emptyDirectory) {
          fs::create_directories(path);
        } else if (!fs::exists(fs::symlink_status(path))) {
          if (!outside.empty() && Chance(25)) {
            fs::create_directories(fs::path(path).parent_path());
            fs::create_symlink(LinkTarget(rel, outside, onSource ? destination : source), path);
            const struct timespec times[2] = {{kBaseTime + 2 * Below(3), 333333333},
                                              {kBaseTime + 2 * Below(3), 333333333}};
            utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
          } else {
            WriteFile(path, Below(40), kBaseTime + 2 * Below(3), static_cast<char>('a' + Below(3)));
          }
        }
        if (allPaths != nullptr)
          allPaths->push_back(path);
      }
    }
    Stamp(source, 0640, 111111111);
    Stamp(destination, 0604, 222222222);
  }

  bool Passes(const std::string& rel) const {
    return CheckFileWithFilters(BaseName(rel), ConvertFilterMasks(include).Masks,
                                ConvertFilterMasks(exclude).Masks);
  }
};

// The rig of one case: its trees with links in them (and a place outside both that
// they name), its masks, and runs started as the directory page does.
struct PropertyRig : CopyRig {
  Case& c;
  std::string outside = dir.path().toStdString() + "/out";
  std::vector<std::string> paths;  // every entry the case made, on both sides
  explicit PropertyRig(Case& testCase) : CopyRig("", ""), c(testCase) {
    BuildTree(outside, "o.txt:5;od/p.txt:7;empty/");
    c.Build(source, destination, outside, &paths);
    window.SetMasks(c.include, c.exclude);
  }
  void StatusOnly(SyncMethodKind method) {
    window.activePage = Page::kDirectories;
    Run(method);
  }
  void Synchronise(SyncMethodKind method, CopyOption option, bool deleteFiles) {
    controls.option = option;
    controls.deleteFiles = deleteFiles;
    StatusOnly(method);
    window.finishEnabled = true;
    engine.FinishButtonClick();
  }
};

// Each check returns what went wrong, empty when the property held.
using Failure = std::string;

Failure NoBoxes(const PropertyRig& rig) {
  return rig.window.messages.empty() ? Failure() : "a box: " + rig.window.messages.front();
}

// No method changes, adds or removes a file that the masks reject.
Failure RejectedUntouched(const PropertyRig& rig, const Snapshot& before, const Snapshot& after,
                          const char* side) {
  for (const auto& [rel, entry] : before) {
    if (entry.directory || rig.c.Passes(rel))
      continue;
    auto it = after.find(rel);
    if (it == after.end() || !(it->second == entry))
      return std::string("a rejected file changed on the ") + side + " side: " + rel;
  }
  for (const auto& [rel, entry] : after) {
    if (!entry.directory && !rig.c.Passes(rel) && !before.count(rel))
      return std::string("a rejected file appeared on the ") + side + " side: " + rel;
  }
  return {};
}

// A directory on the destination side that holds nothing but rejected files is scanned
// as empty, so a master synchronise lists it "To delete" every time and leaves it.
bool HoldsOnlyRejected(const PropertyRig& rig, const Snapshot& tree, const std::string& dirRel) {
  bool any = false;
  for (const auto& [rel, entry] : tree) {
    if (rel.size() <= dirRel.size() || rel.compare(0, dirRel.size(), dirRel) != 0)
      continue;
    if (!entry.directory && rig.c.Passes(rel))
      return false;
    any = any || !entry.directory;
  }
  return any;
}

std::string RowText(const StatusRow& row) {
  return row.Caption + " " + std::string(StatusWordText(row.Status));
}

Failure MasterMirrors(PropertyRig& rig) {
  const Snapshot source0 = Take(rig.source), destination0 = Take(rig.destination);
  rig.Synchronise(SyncMethodKind::kMasterSync, CopyOption::kUpdateAll, true);
  if (Failure f = NoBoxes(rig); !f.empty())
    return f;
  const Snapshot source1 = Take(rig.source), destination1 = Take(rig.destination);
  if (source1 != source0)
    return "master synchronise changed the source side";
  rig.StatusOnly(SyncMethodKind::kMasterSync);
  for (const StatusRow& row : rig.state.StatusList) {
    if (row.IsHeader())
      continue;
    const bool leftDirectory = row.Status == StatusWord::kToDelete && row.Caption.ends_with('/') &&
                               HoldsOnlyRejected(rig, destination1, row.DestinationRelative());
    if (!leftDirectory)
      return "a second status run lists " + RowText(row);
  }
  // The two sides meet by name in any ASCII case.
  const Snapshot s0 = Folded(source0), d0 = Folded(destination0);
  const Snapshot s1 = Folded(source1), d1 = Folded(destination1);
  for (const auto& [one, other, name] :
       {std::tuple{&s1, &d1, "destination"}, std::tuple{&d1, &s1, "source"}}) {
    for (const auto& [rel, entry] : *one) {
      if (entry.directory || !rig.c.Passes(rel))
        continue;
      auto it = other->find(rel);
      if (it == other->end())
        return std::string("missing on the ") + name + " side: " + rel;
      // Two files in one two-second slot are equal to the comparison whatever their
      // bytes, so no method copies either; they stay as they were.
      auto was = s0.find(rel), wasToo = d0.find(rel);
      if (was != s0.end() && wasToo != d0.end() && was->second.sec / 2 == wasToo->second.sec / 2 &&
          s1.at(rel) == was->second && d1.at(rel) == wasToo->second) {
        continue;
      }
      if (!(it->second == entry))
        return std::string("bytes or time differ on the ") + name + " side: " + rel;
    }
  }
  if (Failure f = RejectedUntouched(rig, source0, source1, "source"); !f.empty())
    return f;
  return RejectedUntouched(rig, destination0, destination1, "destination");
}

Failure FullSettles(PropertyRig& rig) {
  const Snapshot source0 = Take(rig.source), destination0 = Take(rig.destination);
  rig.Synchronise(SyncMethodKind::kFullSync, CopyOption::kUpdateNewerOrMissing, rig.c.Chance(50));
  if (Failure f = NoBoxes(rig); !f.empty())
    return f;
  rig.StatusOnly(SyncMethodKind::kFullSync);
  for (const StatusRow& row : rig.state.StatusList) {
    if (IsCopiedUnder(CopyOption::kUpdateNewerOrMissing, row.Status))
      return "a second status run lists " + RowText(row);
  }
  if (Failure f = RejectedUntouched(rig, source0, Take(rig.source), "source"); !f.empty())
    return f;
  return RejectedUntouched(rig, destination0, Take(rig.destination), "destination");
}

Failure OneWayKeepsSource(PropertyRig& rig) {
  const Snapshot source0 = Take(rig.source), destination0 = Take(rig.destination);
  const CopyOption option = CopyOption(rig.c.Below(3));
  rig.Synchronise(SyncMethodKind::kOneWay, option, rig.c.Chance(50));
  if (Failure f = NoBoxes(rig); !f.empty())
    return f;
  if (Take(rig.source) != source0)
    return "one way changed the source side";
  return RejectedUntouched(rig, destination0, Take(rig.destination), "destination");
}

Failure RemovedRowsDoNothing(PropertyRig& rig) {
  const Snapshot source0 = Take(rig.source), destination0 = Take(rig.destination);
  const SyncMethodKind methods[] = {SyncMethodKind::kOneWay, SyncMethodKind::kFullSync,
                                    SyncMethodKind::kMasterSync};
  rig.controls.option = CopyOption(rig.c.Below(3));
  rig.controls.deleteFiles = rig.c.Chance(70);
  rig.StatusOnly(methods[rig.c.Below(3)]);
  for (size_t row = 0; row < rig.state.StatusList.size(); ++row)
    rig.controls.selectedRows.push_back(row);
  rig.planner.RemoveFilesClick();
  rig.window.finishEnabled = true;
  rig.engine.FinishButtonClick();
  for (const StatusRow& row : rig.state.StatusList) {
    if (!row.IsHeader())
      return "Remove left " + RowText(row);
  }
  if (Take(rig.source) != source0 || Take(rig.destination) != destination0)
    return "Finish after removing every row changed the disk";
  return {};
}

// With links in the trees and entries that cannot be examined, under any method:
// nothing outside the pair's two roots changes, and the latest data of every name stays
// on one side or the other, unless a master synchronise with "Delete files" removes
// what the source lacks. (The option that replaces newer copies with older ones on
// request, "Update all regardless of status", is left out of this one.)
Failure NothingOutsideChangesAndNoDataIsLost(PropertyRig& rig) {
  for (int k = rig.c.Below(3); k > 0 && !rig.paths.empty(); --k) {
    rig.fs.unexamined.insert(
        rig.paths[static_cast<size_t>(rig.c.Below(static_cast<int>(rig.paths.size())))]);
  }
  const SyncMethodKind methods[] = {SyncMethodKind::kOneWay, SyncMethodKind::kFullSync,
                                    SyncMethodKind::kMasterSync};
  const SyncMethodKind method = methods[rig.c.Below(3)];
  const bool deleteFiles = rig.c.Chance(50);
  const Snapshot outside0 = Take(rig.outside);
  const Snapshot s0 = Folded(Take(rig.source)), d0 = Folded(Take(rig.destination));
  rig.window.answers.assign(100, BoxAnswer::kIgnore);
  rig.Synchronise(
      method, rig.c.Chance(50) ? CopyOption::kUpdateNewerOrMissing : CopyOption::kUpdateOnlyNewer,
      deleteFiles);
  if (Take(rig.outside) != outside0)
    return "something outside both trees changed";
  std::set<std::string> top;
  for (const auto& item : fs::directory_iterator(rig.dir.path().toStdString()))
    top.insert(item.path().filename().string());
  if (top != std::set<std::string>{"dst", "home", "out", "src"})
    return "an entry appeared or went beside the two trees";
  const Snapshot s1 = Folded(Take(rig.source)), d1 = Folded(Take(rig.destination));
  auto holds = [](const Snapshot& side, const std::string& rel, const Entry& entry) {
    auto it = side.find(rel);
    return it != side.end() && it->second.link == entry.link && it->second.bytes == entry.bytes;
  };
  for (const auto& [was, otherWas, name] :
       {std::tuple{&s0, &d0, "source"}, std::tuple{&d0, &s0, "destination"}}) {
    for (const auto& [rel, entry] : *was) {
      if (entry.directory)
        continue;
      auto other = otherWas->find(rel);
      if (other != otherWas->end() && !other->second.directory &&
          other->second.sec / 2 > entry.sec / 2) {
        continue;  // the later data of this name is the other side's
      }
      if (holds(s1, rel, entry) || holds(d1, rel, entry))
        continue;
      if (method == SyncMethodKind::kMasterSync && deleteFiles && !s0.count(rel))
        continue;
      return std::string("the data of the ") + name + " side's " + rel + " is gone (method " +
             std::to_string(static_cast<int>(method)) + ")";
    }
  }
  return {};
}

// A tree as text, a line per entry in level order with every field a scan sets.
void Describe(const FileTree& tree, const std::string& indent, std::string* out) {
  for (size_t slot = 0; slot < tree.Slots(); ++slot) {
    const DirStruct& e = tree.At(slot);
    *out += indent + e.Name + "|" + e.StoredName() + "|" + (e.IsDirectory ? "D" : "") +
            (e.Unreadable ? "U" : "") + (e.Unexamined ? "X" : "") + "|" + std::to_string(e.Size) +
            "|" + std::to_string(e.DateTime) + "|" + std::to_string(e.MtimeStamp) + "\n";
    if (e.Children)
      Describe(*e.Children, indent + "  ", out);
  }
}

// Everything a status run leaves for what follows it: every field of every row, the
// directories it could not read, its boxes, memo lines and tray tips.
std::string RunRecord(PropertyRig& rig, SyncMethodKind method, int threads) {
  rig.state.WorkerThreads = threads;
  rig.window.messages.clear();
  rig.window.memo1Firsts.clear();
  rig.window.trayTips.clear();
  rig.StatusOnly(method);
  std::string record;
  for (const StatusRow& row : rig.state.StatusList) {
    record += row.Caption + "|" + std::string(StatusWordText(row.Status)) + "|" +
              std::to_string(static_cast<int>(row.Kind)) + "|" + std::to_string(row.Size) + "|" +
              row.SourceRel + "|" + row.DestinationRel + "|" + std::to_string(row.Target.size) +
              "|" + std::to_string(row.Target.mtimeStamp) + "\n";
  }
  for (const auto& lines : {rig.state.UnreadableDirs, rig.window.messages, rig.window.memo1Firsts,
                            rig.window.trayTips, rig.window.memo1}) {
    for (const std::string& line : lines)
      record += line + "\n";
    record += "--\n";
  }
  return record;
}

// A scan over a pool of threads, with the entries of a level examined two at a time,
// makes the trees a one-thread scan makes, and a status run over the pool gives the
// rows, reports and messages a one-thread run gives: also with links, names that
// cannot be examined and directories that cannot be read.
Failure PoolScansAsOneThread(PropertyRig& rig) {
  for (int k = rig.c.Below(3); k > 0 && !rig.paths.empty(); --k) {
    const std::string& path =
        rig.paths[static_cast<size_t>(rig.c.Below(static_cast<int>(rig.paths.size())))];
    (rig.c.Chance(50) ? rig.fs.unexamined : rig.fs.failEnumerate).insert(path);
  }
  const MaskList include = ConvertFilterMasks(rig.c.include).Masks;
  const MaskList exclude = ConvertFilterMasks(rig.c.exclude).Masks;
  for (const std::string& root : {rig.source, rig.destination}) {
    FileTree alone;
    RunState state;
    const bool aloneRead =
        Scanner(rig.fs, rig.window, state, include, exclude).ReadDirNew(root + "/", alone);
    FileTree pooled;
    RunState pooledState;
    bool pooledRead = false;
    {
      WorkPool pool(4);
      TreeScan scan(rig.fs, pool, include, exclude, pooledState.AbortRequested,
                    std::make_shared<KeptHandles>(256), 2);
      scan.Start(root + "/", pooled);
      pooledRead = scan.Finish(rig.window, pooledState);
    }
    std::string a, b;
    Describe(alone, "", &a);
    Describe(pooled, "", &b);
    if (a != b)
      return "the trees differ:\n" + a + "against\n" + b;
    if (aloneRead != pooledRead || state.UnreadableDirs != pooledState.UnreadableDirs ||
        state.SourceEntryCount != pooledState.SourceEntryCount) {
      return "the scans report differently below " + root;
    }
  }
  const SyncMethodKind methods[] = {SyncMethodKind::kOneWay, SyncMethodKind::kFullSync,
                                    SyncMethodKind::kMasterSync};
  const SyncMethodKind method = methods[rig.c.Below(3)];
  const std::string alone = RunRecord(rig, method, 1);
  const std::string pooled = RunRecord(rig, method, 4);
  if (alone != pooled)
    return "the status runs differ:\n" + alone + "against\n" + pooled;
  return {};
}

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

}  // namespace

class TestProperties : public QObject {
  Q_OBJECT

 private slots:
  void holds_data();
  void holds();
};

void TestProperties::holds_data() {
  QTest::addColumn<int>("property");
  QTest::addColumn<uint64_t>("salt");  // so that the properties see different trees
  QTest::newRow("master synchronise mirrors") << 0 << uint64_t{0};
  QTest::newRow("full synchronise settles") << 1 << uint64_t{1};
  QTest::newRow("one way keeps the source") << 2 << uint64_t{2};
  QTest::newRow("removing every row changes nothing") << 3 << uint64_t{3};
  QTest::newRow("nothing outside changes, no data is lost") << 4 << uint64_t{4};
  QTest::newRow("a pool scans as one thread does") << 5 << uint64_t{5};
}

void TestProperties::holds() {
  QFETCH(int, property);
  QFETCH(uint64_t, salt);
  const std::function<Failure(PropertyRig&)> checks[] = {MasterMirrors,
                                                         FullSettles,
                                                         OneWayKeepsSource,
                                                         RemovedRowsDoNothing,
                                                         NothingOutsideChangesAndNoDataIsLost,
                                                         PoolScansAsOneThread};
  const uint64_t properties = std::size(checks);
  const uint64_t replay = EnvNumber("BQ_PROPERTY_SEED", 0);
  if (replay != 0 && replay % properties != salt)
    QSKIP("the seed replayed is another property's");
  const uint64_t cases = replay != 0 ? 1 : EnvNumber("BQ_PROPERTY_CASES", 75);
  const uint64_t base = EnvNumber("BQ_PROPERTY_BASE", 20240601) * properties + salt;
  for (uint64_t k = 0; k < cases; ++k) {
    Case testCase(replay != 0 ? replay : base + properties * k);
    PropertyRig rig(testCase);
    const Failure failure = checks[property](rig);
    if (!failure.empty()) {
      const std::string text = failure + "\n   seed " + std::to_string(testCase.seed) +
                               " (include \"" + testCase.include + "\", exclude \"" +
                               testCase.exclude +
                               "\"); replay with BQ_PROPERTY_SEED=" + std::to_string(testCase.seed);
      QFAIL(text.c_str());
    }
  }
}

QTEST_APPLESS_MAIN(TestProperties)
#include "test_properties.moc"
