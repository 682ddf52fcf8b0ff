// The preview of a printed statement: one sheet at a time at a chosen zoom, with paging,
// printing through the print dialog and saving as a PDF file.
#pragma once

#include <QWidget>

#include "statement/report/report_model.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace vtm::ui {

class TfrmPreview : public QWidget {
  Q_OBJECT
 public:
  // The preview keeps its own copy of the laid-out report.
  explicit TfrmPreview(report::Report report, QWidget* parent = nullptr);

  const report::Report& GetReport() const { return report_; }
  int CurrentSheet() const { return sheet_; }  // 0-based
  double Zoom() const { return zoom_; }
  QString PageText() const;                   // "Page 2 of 7"
  const QImage& SheetImage() const { return image_; }

  void ShowSheet(int index);  // clamped to the report's sheets
  void FirstSheet() { ShowSheet(0); }
  void PriorSheet() { ShowSheet(sheet_ - 1); }
  void NextSheet() { ShowSheet(sheet_ + 1); }
  void LastSheet() { ShowSheet(report_.SheetCount() - 1); }
  void SetZoom(double zoom);  // one of the zoom choices (0.5 .. 2)

  void PrintClick();      // the print dialog, then the printer
  void SaveAsPdfClick();  // a file name, then the PDF; a failure is shown in an error box

  QPushButton* btnFirst = nullptr;
  QPushButton* btnPrior = nullptr;
  QPushButton* btnNext = nullptr;
  QPushButton* btnLast = nullptr;
  QPushButton* btnPrint = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnClose = nullptr;
  QComboBox* cbZoom = nullptr;

 private:
  void Render();
  report::Report report_;
  int sheet_ = 0;
  double zoom_ = 1.25;
  QImage image_;
  QLabel* canvas_ = nullptr;
  QLabel* lblPage_ = nullptr;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace vtm::ui
