// The outside services of the printing, backup and information pages: opening a web address,
// picking a folder or a file name, and the system print dialog. Each goes through one
// replaceable object, so tests record what would have happened without a browser, a modal
// dialog or a printer.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vtm::report {
struct Report;
struct Sheet;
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

// What the print dialog chose: the printer (or the file a printer writes to) and the copies.
struct PrintSettings {
  QString PrinterName;  // empty: the system's default printer
  QString OutputFile;   // printing to a file, when the dialog chose that
  int Copies = 1;
  bool Collate = true;
};

class PrintService {
 public:
  virtual ~PrintService() = default;
  // Shows the print dialog for the report, starting from `current`; the user's choice when
  // confirmed, nullopt when cancelled.
  virtual std::optional<PrintSettings> Ask(QWidget* parent, const report::Report& report,
                                           const PrintSettings& current) = 0;
  // Sends the sheets, in this order, as one job to the chosen printer; false when it fails.
  virtual bool Print(const report::Report& report, const PrintSettings& settings,
                     const std::vector<const report::Sheet*>& sheets) = 0;
};
PrintService& CurrentPrintService();  // Qt's print dialog and printers unless a test installed its own
void SetPrintService(PrintService* service);

// Prints a composite: the print dialog opens; when it is confirmed the report takes the chosen
// printer and number of copies and prints; true when it printed, false when cancelled or failed.
bool PrintWithDialog(QWidget* parent, const report::Report& report);

}  // namespace vtm::ui
