// The pages of the printed statement: the five report pages of a filled statement (single or
// joint) and the eleven of the blank form, laid out from the selected statement's tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "statement/core/data_module.h"
#include "statement/report/band_layout.h"
#include "statement/report/report_model.h"

namespace vtm::report {

enum class Composite { Single, Joint, Blank };

// The joint rule of the printed statement: joint when both SFirstName and SLastName of the
// selected Client row are filled (whatever JointStatement says).
bool PrintsAsJoint(core::Tdm1& dm);
Composite CompositeFor(core::Tdm1& dm);  // Single or Joint by the joint rule

// The report pages of a composite in printing order (TqrCont_Single, ...).
std::vector<std::string> CompositePageNames(Composite composite);

// The mark printed beside a legal question: "Yes" only for an answer of exactly "Yes", else
// "No"; the explanation prints only with "Yes".
std::string LegalAnswerMark(std::string_view answer);

// Lays out the composite's pages. For Single and Joint the tables must hold the selected
// statement (SelectStatement); the blank form reads nothing.
Report BuildStatementReport(core::Tdm1& dm, Composite composite, const TextMeasure& measure = ReportMeasure());
Report BuildBlankReport(const TextMeasure& measure = ReportMeasure());

}  // namespace vtm::report
