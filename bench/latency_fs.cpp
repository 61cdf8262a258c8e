// A read-only pass-through file system over FUSE that waits a fixed delay in every getattr
// and readdir, as a network share costs a round trip for each: bench/share.sh times the
// status run and the floor walks through it.
//
//   bench-latency-fs [--delay-us N] UNDERLYING MOUNTPOINT [FUSE OPTIONS]
//
// The delay defaults to 300 us. The kernel keeps no name (entry timeout 0), so every walk
// looks each entry up again; the attributes a lookup brings stay for a second, so that an
// fstatat costs one round trip (its lookup), as on a share's client, and not three. Inode
// numbers pass through, so that a scan sees the same tree.

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::string underlying;
long delayUs = 300;

std::string Under(const char* path) {
  return underlying + path;
}

void Wait() {
  timespec delay{delayUs / 1000000, (delayUs % 1000000) * 1000};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

void* Init(fuse_conn_info*, fuse_config* config) {
  config->use_ino = 1;
  config->attr_timeout = 1.0;
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  return nullptr;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info*) {
  Wait();
  return lstat(Under(path).c_str(), info) == 0 ? 0 : -errno;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  Wait();
  DIR* dir = opendir(Under(path).c_str());
  if (dir == nullptr)
    return -errno;
  while (dirent* entry = readdir(dir)) {
    struct stat info {};
    info.st_ino = entry->d_ino;
    info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0)) != 0)
      break;
  }
  closedir(dir);
  return 0;
}

int ReadLink(const char* path, char* buffer, size_t size) {
  const ssize_t length = readlink(Under(path).c_str(), buffer, size - 1);
  if (length < 0)
    return -errno;
  buffer[length] = '\0';
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  if ((file->flags & O_ACCMODE) != O_RDONLY)
    return -EROFS;
  const int fd = open(Under(path).c_str(), O_RDONLY);
  if (fd < 0)
    return -errno;
  file->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  const ssize_t got = pread(static_cast<int>(file->fh), buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int Release(const char*, fuse_file_info* file) {
  close(static_cast<int>(file->fh));
  return 0;
}

int StatFs(const char* path, struct statvfs* info) {
  return statvfs(Under(path).c_str(), info) == 0 ? 0 : -errno;
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench-latency-fs [--delay-us N] UNDERLYING MOUNTPOINT [FUSE OPTIONS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "--delay-us") == 0) {
    char* end = nullptr;
    delayUs = std::strtol(argv[i + 1], &end, 10);
    if (*end != '\0' || delayUs < 0)
      return Usage();
    i += 2;
  }
  if (argc - i < 2)
    return Usage();
  char* real = realpath(argv[i], nullptr);
  if (real == nullptr) {
    std::perror(argv[i]);
    return 2;
  }
  underlying = real;
  std::free(real);

  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.readlink = ReadLink;
  operations.open = Open;
  operations.read = Read;
  operations.release = Release;
  operations.statfs = StatFs;

  // fuse_main takes the mount point and FUSE's own options; ours are gone by now.
  std::vector<char*> fuseArgs{argv[0], argv[i + 1]};
  for (int k = i + 2; k < argc; ++k)
    fuseArgs.push_back(argv[k]);
  static char readOnly[] = "-oro,default_permissions";
  fuseArgs.push_back(readOnly);
  return fuse_main(static_cast<int>(fuseArgs.size()), fuseArgs.data(), &operations, nullptr);
}
