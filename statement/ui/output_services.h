// The outside services of the printing, backup and information pages: opening a web address,
// picking a folder or a file name, and the system print dialog. Each goes through one
// replaceable object, so tests record what would have happened without a browser, a modal
// dialog or a printer.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace vtm::report {
struct Report;
}

namespace vtm::ui {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Asks the desktop to open the (already encoded) address; false when it refuses.
  virtual bool Open(const QString& url) = 0;
};
UrlOpener& CurrentUrlOpener();  // QDesktopServices unless a test installed its own
void SetUrlOpener(UrlOpener* opener);  // not owned; nullptr restores the desktop's

// OpenWebPage: true when the desktop took the address.
bool OpenWebPage(const std::string& url);

class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // The folder picker: the chosen folder, or "" when cancelled.
  virtual QString BrowseForFolder(QWidget* parent, const QString& title, const QString& initialFolder) = 0;
  // A file name to save to, or "" when cancelled.
  virtual QString SaveFileName(QWidget* parent, const QString& title, const QString& suggested,
                               const QString& filter) = 0;
};
FilePicker& CurrentFilePicker();  // Qt's file dialogs unless a test installed its own
void SetFilePicker(FilePicker* picker);

// BrowseForBackupFolder: the folder picker with its title, opening on the initial folder.
QString BrowseForBackupFolder(QWidget* parent, const QString& title, const QString& initialFolder);

class ReportPrinter {
 public:
  virtual ~ReportPrinter() = default;
  // Shows the print dialog; when the user confirms it, prints the report on the chosen printer
  // with the chosen number of copies and answers true; false when cancelled or not printed.
  virtual bool Print(QWidget* parent, const report::Report& report) = 0;
};
ReportPrinter& CurrentReportPrinter();  // Qt's print dialog unless a test installed its own
void SetReportPrinter(ReportPrinter* printer);

}  // namespace vtm::ui
