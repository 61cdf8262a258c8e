#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "posix/posix_file_system.h"
#include "support/narrow_calls_wrapper.h"
#include "support/wait_until.h"
#include "ui/main_window.h"
#include "ui/sync_method_form.h"

namespace bq::testing {

// The real file system; a test may act when the window asks for free space, as the
// plan at the end of every run does.
struct ObservedFileSystem : NarrowCallsWrapper {
  PosixFileSystem posix;
  std::function<void()> onFreeSpace;
  ObservedFileSystem() : NarrowCallsWrapper(&posix) {}
  int64_t FreeSpace(const std::string& path) override {
    if (onFreeSpace)
      onFreeSpace();
    return NarrowCallsWrapper::FreeSpace(path);
  }
};

// A fresh main window in a temporary ProgramDir, shown, as the program entry makes it.
struct WindowFixture {
  QTemporaryDir programDir;
  ObservedFileSystem fileSystem;
  int helpRequests = 0;
  // What a help request answers; by default it opens nothing and succeeds.
  std::function<std::string()> openHelp;
  std::unique_ptr<MainWindow> window;

  WindowFixture() {
    MainWindowPorts ports{fileSystem, QFile::encodeName(programDir.path()).toStdString(), [this] {
                            ++helpRequests;
                            return openHelp ? openHelp() : std::string();
                          }};
    // What the window keeps goes to a trash of the test's own.
    ports.dataHome = ports.programDir + "/data";
    window = std::make_unique<MainWindow>(std::move(ports));
    window->FormCreate();
    window->CreateSyncMethodForm();
    window->show();
    // Shortcuts such as Delete in the status list need the window active.
    QApplication::setActiveWindow(window.get());
    bq::testing::WaitUntil([this] { return window->isActiveWindow(); });
  }

  template <typename W>
  W* Find(const char* name) const {
    W* widget = window->findChild<W*>(QString::fromLatin1(name));
    if (widget == nullptr)
      qFatal("no control named %s", name);
    return widget;
  }
  QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
  QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
  QTabWidget* Pages() const { return Find<QTabWidget>("PageControl1"); }

  // Clicks the tab of `page` as the user would.
  void ClickTab(int page) {
    QTabBar* bar = Pages()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
  }

  // Answers the method dialog of the next Next press with the button named `name`
  // ("Cancel" too) once it is shown.
  void AnswerMethodDialog(const char* name) {
    const QString button = QString::fromLatin1(name);
    QTimer::singleShot(0, window.get(), [this, button] {
      SyncMethodForm* form = window->MethodForm();
      if (!form->isVisible())
        qFatal("method dialog not shown");
      form->findChild<QPushButton*>(button)->click();
    });
  }

  void TypeDirectories(const QString& source, const QString& destination) {
    Edit("DirPath1")->setText(source);
    Edit("DirPath2")->setText(destination);
  }
};

inline void WriteFile(const QString& path, const QByteArray& contents = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    qFatal("cannot write %s", qPrintable(path));
  file.write(contents);
}

}  // namespace bq::testing
