// The desktop's own services behind the replaceable objects of output_services.h.
#include "statement/ui/output_services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

#include "statement/report/renderer.h"

namespace vtm::ui {
namespace {

class DesktopUrlOpener final : public UrlOpener {
 public:
  bool Open(const QString& url) override {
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

class DialogReportPrinter final : public ReportPrinter {
 public:
  bool Print(QWidget* parent, const report::Report& r) override {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(r.Title));
    printer.setCopyCount(1);
    printer.setDuplex(QPrinter::DuplexNone);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print Financial Statement"));
    if (dialog.exec() != QDialog::Accepted) return false;
    return report::PrintReport(r, printer);
  }
};

UrlOpener* g_opener = nullptr;
FilePicker* g_picker = nullptr;
ReportPrinter* g_printer = nullptr;

}  // namespace

UrlOpener& CurrentUrlOpener() {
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

ReportPrinter& CurrentReportPrinter() {
  static DialogReportPrinter dialog;
  return g_printer ? *g_printer : dialog;
}
void SetReportPrinter(ReportPrinter* printer) { g_printer = printer; }

}  // namespace vtm::ui
