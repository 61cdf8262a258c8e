// The floors a scan of ours is measured against: a plain metadata walk, readdir and an
// fstatat (no link followed) of every entry, once on one thread and once over a pool of
// threads. No project code and no Qt, so that the figure is the kernel's and the walk's
// alone. With --copy, the floor a copy is measured against instead: a pool of threads
// that makes each directory and copies each file (open, copy_file_range, fchmod,
// futimens, close), with none of the checks a copy of ours makes.
//
//   bench-floors [--threads N] [--walk one|pool|both] ROOT...
//   bench-floors [--threads N] --copy SOURCE DESTINATION
//
// Prints per walk a line "<walk>: <entries> entries in <seconds> s". Both walks count
// every entry below each root (not the roots); with --walk both (the default) a pool walk
// that counts other than the one-thread walk fails the run. Exits 1 where an entry could
// not be read or examined (a partial walk is no floor), 2 on a wrong argument.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Tally {
  long long entries = 0;
  long long errors = 0;
};

void Complain(const std::string& path) {
  std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno));
}

// Reads the names of one directory; false (and a message) where it cannot be opened.
bool ReadNames(const std::string& path, int& fd, std::vector<std::string>& names) {
  fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    Complain(path);
    return false;
  }
  DIR* dir = fdopendir(dup(fd));
  if (dir == nullptr) {
    Complain(path);
    close(fd);
    fd = -1;
    return false;
  }
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
      names.emplace_back(name);
  }
  closedir(dir);
  return true;
}

// The one-thread walk: depth first, each entry examined as readdir gives it, as a
// sequential scan does.
void WalkOne(const std::string& path, Tally& tally) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    Complain(path);
    ++tally.errors;
    return;
  }
  std::vector<std::string> subdirectories;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
      continue;
    struct stat info {};
    if (fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      Complain(path + "/" + name);
      ++tally.errors;
      continue;
    }
    ++tally.entries;
    if (S_ISDIR(info.st_mode))
      subdirectories.push_back(path + "/" + name);
  }
  closedir(dir);
  for (const std::string& sub : subdirectories)
    WalkOne(sub, tally);
}

// A directory whose names are examined in slices by several workers; its descriptor lives
// as long as the last slice.
struct OpenDirectory {
  std::string path;
  int fd = -1;
  std::vector<std::string> names;
  ~OpenDirectory() {
    if (fd >= 0)
      close(fd);
  }
};

// One piece of work: a directory to read, or a slice [begin, end) of a read one's names
// to examine. A single directory of many entries is thus spread over the pool too.
struct Task {
  std::string path;
  std::shared_ptr<OpenDirectory> directory;
  size_t begin = 0;
  size_t end = 0;
};

constexpr size_t kSlice = 512;

// Runs `handle(task, worker, found)` on `threads` workers for every task, the first ones
// and those the handlers add to `found`, until none is left: the queue both floors share.
template <typename Task, typename Handle>
void Drain(int threads, std::deque<Task> queue, Handle handle) {
  std::mutex mutex;
  std::condition_variable ready;
  long long outstanding = static_cast<long long>(queue.size());  // queued or at work
  auto work = [&](int worker) {
    std::vector<Task> found;
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return !queue.empty() || outstanding == 0; });
        if (queue.empty())
          return;
        task = std::move(queue.front());
        queue.pop_front();
      }
      found.clear();
      handle(task, worker, found);
      std::lock_guard<std::mutex> lock(mutex);
      for (Task& t : found)
        queue.push_back(std::move(t));
      outstanding += static_cast<long long>(found.size()) - 1;
      if (outstanding == 0)
        ready.notify_all();
      else
        for (size_t i = 0; i < found.size(); ++i)
          ready.notify_one();
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i)
    workers.emplace_back(work, i);
  for (std::thread& worker : workers)
    worker.join();
}

class PoolWalk {
 public:
  explicit PoolWalk(int threads) : threads_(threads) {}

  Tally Run(const std::vector<std::string>& roots) {
    std::deque<Task> first;
    for (const std::string& root : roots)
      first.push_back(Task{root, nullptr, 0, 0});
    std::vector<Tally> tallies(static_cast<size_t>(threads_));
    Drain(threads_, std::move(first), [&](Task& task, int worker, std::vector<Task>& found) {
      Tally& tally = tallies[static_cast<size_t>(worker)];
      if (task.directory)
        Examine(*task.directory, task.begin, task.end, tally, found);
      else
        Read(task.path, tally, found);
    });
    Tally total;
    for (const Tally& t : tallies) {
      total.entries += t.entries;
      total.errors += t.errors;
    }
    return total;
  }

 private:
  // Reads a directory's names and examines the first slice here; the rest go to the pool.
  static void Read(const std::string& path, Tally& tally, std::vector<Task>& found) {
    auto directory = std::make_shared<OpenDirectory>();
    directory->path = path;
    if (!ReadNames(path, directory->fd, directory->names)) {
      ++tally.errors;
      return;
    }
    const size_t count = directory->names.size();
    for (size_t begin = kSlice; begin < count; begin += kSlice)
      found.push_back(Task{{}, directory, begin, std::min(count, begin + kSlice)});
    Examine(*directory, 0, std::min(count, kSlice), tally, found);
  }

  static void Examine(const OpenDirectory& directory, size_t begin, size_t end, Tally& tally,
                      std::vector<Task>& found) {
    for (size_t i = begin; i < end; ++i) {
      const std::string& name = directory.names[i];
      struct stat info {};
      if (fstatat(directory.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        Complain(directory.path + "/" + name);
        ++tally.errors;
        continue;
      }
      ++tally.entries;
      if (S_ISDIR(info.st_mode))
        found.push_back(Task{directory.path + "/" + name, nullptr, 0, 0});
    }
  }

  int threads_;
};

// The copy floor: a task per directory (made, then read, its files copied in slices of
// kSlice names by the pool).
class PoolCopy {
 public:
  explicit PoolCopy(int threads) : threads_(threads) {}

  long long Run(const std::string& source, const std::string& destination) {
    Drain(threads_, std::deque<Job>{Job{source, destination, nullptr, 0, 0}},
          [this](Job& job, int, std::vector<Job>& found) {
            if (job.listing)
              CopyFiles(*job.listing, job.begin, job.end);
            else
              CopyDirectory(job, found);
          });
    return errors_;
  }

 private:
  struct Listing {
    std::string source, destination;
    int sourceFd = -1, destinationFd = -1;
    std::vector<std::string> files;
    ~Listing() {
      close(sourceFd);
      close(destinationFd);
    }
  };
  struct Job {
    std::string source, destination;
    std::shared_ptr<Listing> listing;  // set for a slice of files
    size_t begin = 0, end = 0;
  };

  void Fail(const std::string& path) {
    Complain(path);
    ++errors_;
  }

  void CopyDirectory(const Job& job, std::vector<Job>& found) {
    auto listing = std::make_shared<Listing>();
    listing->source = job.source;
    listing->destination = job.destination;
    listing->sourceFd = open(job.source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (listing->sourceFd < 0 || fstat(listing->sourceFd, &info) != 0)
      return Fail(job.source);
    if (mkdir(job.destination.c_str(), info.st_mode & 07777) != 0 && errno != EEXIST)
      return Fail(job.destination);
    listing->destinationFd = open(job.destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fdopendir(dup(listing->sourceFd));
    if (listing->destinationFd < 0 || dir == nullptr)
      return Fail(job.destination);
    while (dirent* entry = readdir(dir)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        continue;
      if (entry->d_type == DT_DIR)
        found.push_back(Job{job.source + "/" + name, job.destination + "/" + name, nullptr, 0, 0});
      else
        listing->files.emplace_back(name);
    }
    closedir(dir);
    const size_t count = listing->files.size();
    for (size_t begin = kSlice; begin < count; begin += kSlice)
      found.push_back(Job{{}, {}, listing, begin, std::min(count, begin + kSlice)});
    CopyFiles(*listing, 0, std::min(count, kSlice));
  }

  void CopyFiles(const Listing& listing, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const char* name = listing.files[i].c_str();
      const int in = openat(listing.sourceFd, name, O_RDONLY | O_CLOEXEC);
      struct stat info {};
      if (in < 0 || fstat(in, &info) != 0) {
        Fail(listing.source + "/" + name);
        if (in >= 0)
          close(in);
        continue;
      }
      const int out =
          openat(listing.destinationFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      bool ok = out >= 0;
      for (off_t left = info.st_size; ok && left > 0;) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        ok = n > 0;
        left -= n;
      }
      const struct timespec times[2] = {info.st_atim, info.st_mtim};
      ok = ok && fchmod(out, info.st_mode & 07777) == 0 && futimens(out, times) == 0;
      if (out >= 0 && close(out) != 0)
        ok = false;
      close(in);
      if (!ok)
        Fail(listing.destination + "/" + name);
    }
  }

  int threads_;
  std::atomic<long long> errors_{0};
};

int DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores == 0 ? 1U : cores, 1U, 32U));
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench-floors [--threads N] [--walk one|pool|both] ROOT...\n"
               "       bench-floors [--threads N] --copy SOURCE DESTINATION\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = DefaultThreads();
  std::string walk = "both";
  bool copy = false;
  std::vector<std::string> roots;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--threads" && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || n < 1 || n > 1024)
        return Usage();
      threads = static_cast<int>(n);
    } else if (arg == "--walk" && i + 1 < argc) {
      walk = argv[++i];
      if (walk != "one" && walk != "pool" && walk != "both")
        return Usage();
    } else if (arg == "--copy") {
      copy = true;
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      roots.push_back(arg);
    }
  }
  if (roots.empty() || (copy && roots.size() != 2))
    return Usage();
  if (copy) {
    const auto start = std::chrono::steady_clock::now();
    const long long errors = PoolCopy(threads).Run(roots[0], roots[1]);
    std::printf("copy floor, %d threads: %.3f s\n", threads, Seconds(start));
    return errors == 0 ? 0 : 1;
  }

  Tally one;
  Tally pool;
  if (walk != "pool") {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& root : roots)
      WalkOne(root, one);
    std::printf("one-thread walk: %lld entries in %.3f s\n", one.entries, Seconds(start));
  }
  if (walk != "one") {
    const auto start = std::chrono::steady_clock::now();
    pool = PoolWalk(threads).Run(roots);
    std::printf("pool walk, %d threads: %lld entries in %.3f s\n", threads, pool.entries,
                Seconds(start));
  }
  if (one.errors + pool.errors > 0) {
    std::fprintf(stderr, "bench-floors: %lld entries could not be read or examined\n",
                 one.errors + pool.errors);
    return 1;
  }
  if (walk == "both" && one.entries != pool.entries) {
    std::fprintf(stderr, "bench-floors: the pool walk counted %lld entries, the one-thread %lld\n",
                 pool.entries, one.entries);
    return 1;
  }
  return 0;
}
