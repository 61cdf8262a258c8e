#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/unmount_when_gone.h"

namespace bq::testing {

// The file systems of the sticks and disks users plug in; NTFS also as those mount it who
// keep POSIX modes and owners on it (ntfs-3g's "permissions").
enum class DriveKind { kFat, kExfat, kNtfs, kNtfsWithModes };

// A fresh 64 MiB image of `kind` in a temporary directory of its own, mounted on a
// directory beside it as a user's stick would be: FAT through the kernel's vfat on a loop
// device where the kernel has the driver, else through fusefat; exFAT through exfat-fuse,
// which wants a block device, on a loop device; NTFS through ntfs-3g. Needs root, as CI
// runs. The destructor unmounts it, lazily so that nothing a failed test left open holds
// it, and gives the loop device back, whatever the test's outcome.
//
// Where it cannot be mounted, `path` is empty and `failure` says why: a test fails with
// that reason (QVERIFY2(drive.Mounted(), drive.failure.c_str())), never passes without
// the drive. Owned by the test's thread; one drive per object.
class DriveImage {
 public:
  explicit DriveImage(DriveKind kind) : kind_(kind) {
    if (!dir_.isValid()) {
      failure = "no temporary directory for the image";
      return;
    }
    if (geteuid() != 0) {
      failure = "mounting a drive image needs root";
      return;
    }
    const QString top = dir_.filePath("drive");
    if (!QDir().mkdir(top) || !Made(kind)) {
      if (failure.empty())
        failure = "no mount point";
      return;
    }
    struct stat above {
    }, below{};
    if (stat(dir_.path().toLocal8Bit().constData(), &above) != 0 ||
        stat(top.toLocal8Bit().constData(), &below) != 0 || above.st_dev == below.st_dev) {
      failure = driver + " ended without mounting " + top.toStdString();
      return;
    }
    path_ = top.toStdString();
    watch_ = UnmountWhenGone(path_, loop_.toStdString());
  }
  ~DriveImage() {
    if (!path_.empty())
      umount2(path_.c_str(), MNT_DETACH);
    Detach();
  }
  DriveImage(const DriveImage&) = delete;
  DriveImage& operator=(const DriveImage&) = delete;

  bool Mounted() const { return !path_.empty(); }
  // Unmounts the drive and mounts its image again, as a stick is plugged out and in:
  // FUSE drivers number its files anew. False, with the reason in `failure`, where it
  // cannot be mounted again; `path` is then empty, and the destructor still cleans up.
  bool Remount() {
    if (umount2(path_.c_str(), 0) != 0) {
      failure = "cannot unmount " + path_ + ": " + std::strerror(errno);
      return false;
    }
    while (HeldOpen())
      usleep(1000);
    if (!MountImage(kind_)) {
      path_.clear();
      return false;
    }
    return true;
  }

  // The top of the mounted file system; empty when none was mounted.
  const std::string& path() const { return path_; }

  std::string failure;
  std::string driver;  // what serves the drive: "vfat", "fusefat", "exfat-fuse", "ntfs-3g"

 private:
  bool Made(DriveKind kind) {
    const QString image = dir_.filePath("drive.img");
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(64) << 20)) {
      failure = "no room for the image: " + file.errorString().toStdString();
      return false;
    }
    file.close();
    const bool formatted = kind == DriveKind::kFat ? Run("mkfs.vfat", {"-F", "32", image})
                           : kind == DriveKind::kExfat
                               ? Run("mkfs.exfat", {image})
                               : Run("mkfs.ntfs", {"-F", "-f", "-q", image});
    return formatted && MountImage(kind);
  }

  // Mounts the formatted image on the mount point, by the driver that served it before
  // where it was mounted already.
  bool MountImage(DriveKind kind) {
    const QString image = dir_.filePath("drive.img");
    const QString top = dir_.filePath("drive");
    switch (kind) {
      case DriveKind::kFat:
        if (driver.empty() || driver == "vfat") {
          if (Attach(image) && KernelMount(top, "vfat")) {
            driver = "vfat";
            return true;
          }
          Detach();
          failure.clear();
        }
        driver = "fusefat";
        return Run("fusefat", {"-o", "rw+", image, top});
      case DriveKind::kExfat:
        driver = "exfat-fuse";
        return Attach(image) && Run("mount.exfat-fuse", {loop_, top});
      case DriveKind::kNtfs:
      case DriveKind::kNtfsWithModes:
        driver = "ntfs-3g";
        return Run("ntfs-3g",
                   (kind == DriveKind::kNtfs ? QStringList() : QStringList{"-o", "permissions"}) +
                       QStringList{image, top});
    }
    return false;
  }

  // Whether a process holds the image or its loop device open: a FUSE driver goes on
  // writing out the image for a while after its unmount returned.
  bool HeldOpen() const {
    const std::string image = dir_.filePath("drive.img").toStdString();
    const std::string loop = loop_.toStdString();
    std::error_code none;
    for (const auto& process : std::filesystem::directory_iterator("/proc", none)) {
      std::error_code gone;
      for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", gone)) {
        const std::string held = std::filesystem::read_symlink(fd.path(), gone).string();
        if (held == image || (!loop.empty() && held == loop))
          return true;
      }
    }
    return false;
  }

  // Runs `program` to its end; false, with its words in `failure`, unless it exits 0.
  bool Run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, arguments);
    const bool ended = child.waitForFinished(-1);
    const QString said = QString::fromLocal8Bit(child.readAll());
    if (ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) {
      if (output != nullptr)
        *output = said.trimmed();
      return true;
    }
    failure =
        (program + ' ' + arguments.join(' ') + " failed (" +
         (child.error() == QProcess::FailedToStart ? "not installed: see scripts/deps.sh"
                                                   : "exit " + QString::number(child.exitCode())) +
         "): " + said.trimmed())
            .toStdString();
    return false;
  }

  // Puts the image on a free loop device, which `loop_` names then.
  bool Attach(const QString& image) {
    if (!loop_.isEmpty())
      return true;
    // Another process may take the device found free before this one is set up on it
    // ("Device or resource busy"): the next look finds another.
    QString device;
    for (int attempt = 0; attempt < 16; ++attempt) {
      if (Run("losetup", {"--find", "--show", image}, &device)) {
        loop_ = device;
        failure.clear();
        return true;
      }
      if (failure.find("busy") == std::string::npos)
        return false;
    }
    return false;
  }

  // A loop device still held by a FUSE process that has not ended yet is given back by
  // the kernel once that process lets it go.
  void Detach() {
    if (!loop_.isEmpty())
      QProcess::execute("losetup", {"-d", loop_});
    loop_.clear();
  }

  bool KernelMount(const QString& top, const char* type) {
    if (mount(loop_.toLocal8Bit().constData(), top.toLocal8Bit().constData(), type, 0, nullptr) ==
        0) {
      return true;
    }
    failure = std::string("the kernel mounts no ") + type + ": " + std::strerror(errno);
    return false;
  }

  QTemporaryDir dir_;
  DriveKind kind_ = DriveKind::kFat;
  std::string path_;
  QString loop_;
  UnmountWhenGone watch_;
};

}  // namespace bq::testing
