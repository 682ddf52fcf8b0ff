// The desktop's own services behind the replaceable objects of output_services.h.
#include "statement/ui/output_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>
#include <algorithm>

#include "statement/report/renderer.h"

namespace vtm::ui {
namespace {

class DesktopUrlOpener final : public UrlOpener {
 public:
  bool Open(const QString& url) override {
    // StrictMode makes a string that is not a properly encoded address parse as invalid, so the
    // answer is false without the desktop being asked.
    QUrl u = QUrl::fromEncoded(url.toUtf8(), QUrl::StrictMode);
    return u.isValid() && QDesktopServices::openUrl(u);
  }
};

class DialogFilePicker final : public FilePicker {
 public:
  QString BrowseForFolder(QWidget* parent, const QString& title, const QString& initial) override {
    return QFileDialog::getExistingDirectory(parent, title, initial, QFileDialog::ShowDirsOnly);
  }
  QString SaveFileName(QWidget* parent, const QString& title, const QString& suggested,
                       const QString& filter) override {
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
  }
};

// Both routines build their own high-resolution printer from the settings, so nothing carries over
// from the dialog's printer object to the printing one except what PrintSettings holds.
class DialogPrintService final : public PrintService {
 public:
  std::optional<PrintSettings> Ask(QWidget* parent, const report::Report& r, const PrintSettings& current) override {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(r.Title));
    if (!current.PrinterName.isEmpty()) printer.setPrinterName(current.PrinterName);
    printer.setCopyCount(current.Copies);
    printer.setCollateCopies(current.Collate);
    printer.setDuplex(QPrinter::DuplexNone);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print Financial Statement"));
    // The page range runs from 1 to the sheet count, but never below 1, so a report with no sheets
    // still gets a valid range of 1 to 1.
    dialog.setMinMax(1, std::max(1, r.SheetCount()));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    PrintSettings chosen;
    chosen.PrinterName = printer.printerName();
    // The output file is kept only for PDF output; for a real printer it stays empty, so Print
    // picks the printer by name.
    if (printer.outputFormat() == QPrinter::PdfFormat) chosen.OutputFile = printer.outputFileName();
    chosen.Copies = printer.copyCount();
    chosen.Collate = printer.collateCopies();
    return chosen;
  }
  // Copies and collation are not set on this printer, because the sheet list it receives already
  // repeats the sheets. The output file wins over the printer name, and when both are empty the
  // system's default printer is used.
  bool Print(const report::Report& r, const PrintSettings& s, const std::vector<const report::Sheet*>& sheets) override {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(r.Title));
    if (!s.OutputFile.isEmpty()) printer.setOutputFileName(s.OutputFile);
    else if (!s.PrinterName.isEmpty()) printer.setPrinterName(s.PrinterName);
    printer.setDuplex(QPrinter::DuplexNone);
    return report::PrintSheets(sheets, printer);
  }
};

// Test replacements, not owned; while one is null the Current routine falls back to its built-in
// desktop object.
UrlOpener* g_opener = nullptr;
FilePicker* g_picker = nullptr;
PrintService* g_print = nullptr;

}  // namespace

UrlOpener& CurrentUrlOpener() {
  // Built on the first call and kept until the program ends.
  static DesktopUrlOpener desktop;
  return g_opener ? *g_opener : desktop;
}
void SetUrlOpener(UrlOpener* opener) { g_opener = opener; }

bool OpenWebPage(const std::string& url) { return CurrentUrlOpener().Open(QString::fromStdString(url)); }

FilePicker& CurrentFilePicker() {
  static DialogFilePicker dialogs;
  return g_picker ? *g_picker : dialogs;
}
void SetFilePicker(FilePicker* picker) { g_picker = picker; }

QString BrowseForBackupFolder(QWidget* parent, const QString& title, const QString& initialFolder) {
  return CurrentFilePicker().BrowseForFolder(parent, title, initialFolder);
}

PrintService& CurrentPrintService() {
  static DialogPrintService dialog;
  return g_print ? *g_print : dialog;
}
void SetPrintService(PrintService* service) { g_print = service; }

bool PrintWithDialog(QWidget* parent, const report::Report& r) {
  PrintService& service = CurrentPrintService();
  // The composite's own settings: the default printer, one copy, collated.
  PrintSettings composite;
  std::optional<PrintSettings> chosen = service.Ask(parent, r, composite);
  if (!chosen) return false;
  if (chosen->PrinterName != composite.PrinterName) composite.PrinterName = chosen->PrinterName;
  composite.OutputFile = chosen->OutputFile;
  // The copies are only touched when the dialog changed them, and then they are raised to at least
  // 1: a chosen 0 becomes 1, a chosen 3 stays 3.
  if (chosen->Copies != composite.Copies) composite.Copies = std::max(1, chosen->Copies);
  composite.Collate = chosen->Collate;
  // The copies are made here, so every printer (also one that prints to a file) gives them all.
  return service.Print(r, composite, report::PrintedSheets(r, composite.Copies, composite.Collate));
}

}  // namespace vtm::ui
