// The one font family of the printed statement, for measuring and painting alike.
#pragma once

#include <QFont>

#include "statement/report/report_model.h"

namespace vtm::report {

// The report font at `f`'s size in points, for a device of `dpi` dots per inch that is
// painted with one unit per point (the painter scales by dpi / 72).
QFont ReportQFont(const Font& f, double dpi);

}  // namespace vtm::report
