// The backup and restore pages: the folder, the running log, the copy and its outcome.
#include "statement/ui/backup_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "statement/core/backup.h"
#include "statement/ui/info_page.h"
#include "statement/ui/output_services.h"
#include "statement/ui/prompts.h"

namespace vtm::ui {

// One page serves both directions: restore picks the object name, title, warning text, picker
// title, log wording and which way Run copies the file. The flags give a fixed-size window with a
// title bar but without the window's own buttons, so the page is left through Close.
TBackupPage::TBackupPage(core::Tdm1& dm, BackupHost host, bool restore)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      dm_(dm),
      host_(std::move(host)),
      restore_(restore) {
  setObjectName(restore ? QStringLiteral("TfrmRestore") : QStringLiteral("TfrmBackup"));
  setWindowTitle(restore ? QStringLiteral("Restore Financial Data") : QStringLiteral("Backup Financial Data"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(QStringLiteral("Select Backup Folder:"), this));
  auto* row = new QHBoxLayout;
  edWorkDirInfo = new QLineEdit(this);
  edWorkDirInfo->setObjectName(QStringLiteral("edWorkDirInfo"));
  btnBrowse = new QPushButton(QStringLiteral("Browse"), this);
  // Browse and Close never take Enter, so Enter in the folder field presses OK, the default
  // button.
  btnBrowse->setAutoDefault(false);
  row->addWidget(edWorkDirInfo, 1);
  row->addWidget(btnBrowse);
  v->addLayout(row);
  if (restore) {
    v->addWidget(new QLabel(QStringLiteral("IMPORTANT:  The Restore function will overwrite the current data. "), this));
  } else {
    v->addWidget(new QLabel(QStringLiteral("We recommend backing up your data when any changes are made to"), this));
    v->addWidget(new QLabel(QStringLiteral("your fiscanta."), this));
  }
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  v->addWidget(Memo1, 1);
  Label7 = new TWebLinkLabel(this);
  v->addWidget(Label7, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setDefault(true);
  btnClose = new QPushButton(QStringLiteral("Close"), this);
  btnClose->setAutoDefault(false);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnClose);
  v->addLayout(buttons);
  // The fixed size overrides what the layout would ask for, so every label and button must fit
  // within 480 by 360.
  setFixedSize(480, 360);

  connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
  // textChanged fires on every keystroke and also on the setText from Browse, so each change
  // appends three more log lines rather than replacing earlier ones.
  connect(edWorkDirInfo, &QLineEdit::textChanged, this, [this] { edWorkDirInfoChange(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

TfrmBackup::TfrmBackup(core::Tdm1& dm, BackupHost host) : TBackupPage(dm, std::move(host), false) {}
TfrmRestore::TfrmRestore(core::Tdm1& dm, BackupHost host) : TBackupPage(dm, std::move(host), true) {}

// The log is emptied each time the page is shown, so lines from an earlier visit do not carry
// over; the folder text is kept.
void TBackupPage::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  Memo1->clear();
}

void TBackupPage::Log(const QString& line) { Memo1->appendPlainText(line); }

// Splitting an empty string would give one empty line, so an empty log returns an empty list; a
// log holding two lines gives two entries.
QStringList TBackupPage::LogLines() const {
  QString all = Memo1->toPlainText();
  return all.isEmpty() ? QStringList() : all.split(QLatin1Char('\n'));
}

void TBackupPage::btnBrowseClick() {
  const QString title = restore_ ? QStringLiteral("Select Files to be Restored Folder")
                                 : QStringLiteral("Select Backup Directory");
  // The result replaces the text also when the picker was cancelled.
  edWorkDirInfo->setText(BrowseForBackupFolder(this, title, edWorkDirInfo->text()));
}

// Only logs; nothing is checked or copied until Run.
void TBackupPage::edWorkDirInfoChange() {
  const QString folder = edWorkDirInfo->text();
  if (restore_) {
    Log("Directory containing backup file: " + folder);
    Log(QStringLiteral("File to be restored: vtm.ABS"));
    Log(QStringLiteral("Click \"OK\" to restore the backup file."));
  } else {
    Log("Backup Directory: " + folder);
    Log(QStringLiteral("Backup File: vtm.ABS"));
    Log(QStringLiteral("Click \"OK\" to backup."));
  }
}

// Only an empty folder is rejected before the database is touched; any other text, existing or
// not, goes on to the copy and is judged by its outcome.
void TBackupPage::Run() {
  const QString folder = edWorkDirInfo->text();
  if (folder.isEmpty()) {
    ShowError(this, QStringLiteral("Please enter the backup directory."));
    return;
  }
  // The connection is dropped and every table closed before the file is located and copied;
  // nothing here reopens them, whichever way the copy ends, which is why both outcomes tell the
  // user to close the program.
  Log(QStringLiteral("Disconnecting Database..."));
  core::DisconnectDatabase(dm_);
  Log(QStringLiteral("Disconnecting Tables..."));
  core::CloseAllTables(dm_);
  const std::string database = core::LocateDatabase();
  core::CopyOutcome r;
  if (restore_) {
    Log(QStringLiteral("Starting Restore..."));
    Log("Restore Directory: " + QString::fromStdString(database));
    Log(QStringLiteral("Restore File: vtm.ABS"));
    // Restore takes the folder as source and the located database as target; backup passes the two
    // the other way round.
    r = core::RestoreDatabaseFile(folder.toStdString(), database);
  } else {
    Log(QStringLiteral("Starting Backup..."));
    Log("Backup Directory: " + folder);
    Log(QStringLiteral("Backup File: vtm.ABS"));
    r = core::BackupDatabaseFile(database, folder.toStdString());
  }
  const QString what = restore_ ? QStringLiteral("Restore") : QStringLiteral("Backup");
  // On success the backup message box is shorter than its log: only the log asks to close the
  // program.
  if (r.Ok) {
    Log(what + " Successful.");
    Log(QStringLiteral("The Fiscanta must be closed for changes to be updated."));
    Log(QStringLiteral("Click on \"Close\"."));
    ShowInformation(this, restore_ ? QStringLiteral("Restore Successful.\n\rThe Fiscanta must be closed for changes to be updated.")
                                   : QStringLiteral("Backup Successful."));
  } else {
    Log(what + " Failed.");
    // The copy's own detail text goes only to the log; the message box shows a fixed hint.
    Log(QString::fromStdString(r.Detail));
    Log(QStringLiteral("The Fiscanta must be closed."));
    Log(QStringLiteral("Click on \"Close\"."));
    ShowError(this, restore_ ? QStringLiteral("There was an error restoring the backup files.\n\rHINT:  Check to see if the "
                                              "selected directory contains the backup file.")
                             : QStringLiteral("There was an error backing up the files.\n\rHINT:  Check to see if you have "
                                              "administrative rights to backup \nto the chosen directory."));
  }
}

// A still-connected database means Run never reached the copy, for example after an empty folder,
// so the host is asked to bring back the main window and only this page closes. Once disconnected,
// the page closes and then the host's CloseMain is called. An unset callback is skipped.
void TBackupPage::btnCloseClick() {
  if (dm_.db1.Connected()) {
    if (host_.ReturnToMain) host_.ReturnToMain();
    close();
    return;
  }
  close();
  if (host_.CloseMain) host_.CloseMain();
}

}  // namespace vtm::ui
