// TfrmBackup and TfrmRestore: copy the whole database file into, or back from, a folder the
// user picks. Both disconnect the database first and leave it so; after the first attempt
// Close ends the program.
#pragma once

#include <QWidget>
#include <functional>

#include "statement/core/data_module.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vtm::ui {

class TWebLinkLabel;

struct BackupHost {
  std::function<void()> ReturnToMain;  // the database is still connected: back to the main window
  std::function<void()> CloseMain;     // after an attempt: the main window closes, ending the program
};

class TBackupPage : public QWidget {
  Q_OBJECT
 public:
  QLineEdit* edWorkDirInfo = nullptr;
  QPushButton* btnBrowse = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  TWebLinkLabel* Label7 = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnClose = nullptr;

  void btnBrowseClick();
  void btnOKClick() { Run(); }
  void btnCloseClick();
  QStringList LogLines() const;

 protected:
  TBackupPage(core::Tdm1& dm, BackupHost host, bool restore);
  void showEvent(QShowEvent* e) override;
  void Log(const QString& line);
  // BackupFSFile / RestoreFSFile.
  void Run();

 private:
  void edWorkDirInfoChange();
  core::Tdm1& dm_;
  BackupHost host_;
  bool restore_;
};

class TfrmBackup : public TBackupPage {
  Q_OBJECT
 public:
  TfrmBackup(core::Tdm1& dm, BackupHost host);
  void BackupFSFile() { Run(); }
};

class TfrmRestore : public TBackupPage {
  Q_OBJECT
 public:
  TfrmRestore(core::Tdm1& dm, BackupHost host);
  void RestoreFSFile() { Run(); }
};

}  // namespace vtm::ui
