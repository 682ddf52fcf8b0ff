// The one renderer of laid-out reports: paints a sheet with QPainter on any device, and
// writes a report to PDF, sends it to a printer or renders a sheet as an image for the preview.
#pragma once

#include <QImage>
#include <string>

#include "statement/report/report_model.h"

class QPainter;
class QPrinter;

namespace vtm::report {

// Paints the sheet with its top left corner at the painter's origin, one point being
// 1/72 inch of the device (the painter is scaled by the device's resolution).
void PaintSheet(QPainter& painter, const Sheet& sheet);

// Writes every sheet as one Letter page of a PDF file. The file appears complete or not at
// all; false with *error when it cannot be written.
bool WritePdf(const Report& report, const std::string& path, std::string* error = nullptr);

// Prints the sheets in the order given as one job on the printer (copies are in the list, so the
// printer is set to one); false when the printer cannot start or take a page.
bool PrintSheets(const std::vector<const Sheet*>& sheets, QPrinter& printer);

// One sheet as a white Letter image at `zoom` (1 = 72 dots per inch; pick a zoom that makes a
// whole number of dots per inch).
QImage RenderSheet(const Sheet& sheet, double zoom);

}  // namespace vtm::report
