// Derived person texts and required-field checks of the statement wizard.
#include "statement/core/client_texts.h"

#include <cstdio>
#include <ctime>

namespace vtm::core {

// Two-letter postal codes, 51 of them with DC among them; the array size lets the compiler check
// the count.
const std::array<const char*, 51> kStateCodes = {
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID",
    "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",
    "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA",
    "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY"};

// The texts PersonFieldMessage hands out, one for each PersonField.
const char* const kEnterFirstName = "Please enter \"First Name\".";
const char* const kEnterLastName = "Please enter \"Last Name\".";
const char* const kEnterMarital = "Please enter \"Marital Status\".";
const char* const kEnterDependants = "Please enter the number of \"Dependants\".";

namespace {
// Joins the parts, in order, into one string.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}
}  // namespace

// Two spaces stand before the zip, and without a city the comma goes too: "Town", "CA", "93650"
// give "Town, CA  93650", while an empty city gives "CA  93650".
std::string CityStateZipText(std::string_view city, std::string_view state, std::string_view zip) {
  if (city.empty()) return Cat({state, "  ", zip});
  return Cat({city, ", ", state, "  ", zip});
}

std::string LicenseAndBirthdayText(std::string_view license, std::string_view licenseState,
                                   std::string_view birthday) {
  // An empty license gives one space, not an empty text, and hides the state and birthday as well.
  if (license.empty()) return " ";
  return Cat({license, " - ", licenseState, " - ", birthday});
}

std::string LicenseAndStateText(std::string_view license, std::string_view licenseState) {
  // An empty state drops the separator and leaves the license alone.
  if (licenseState.empty()) return std::string(license);
  return Cat({license, " - ", licenseState});
}

// Last name first: "Ann", "B", "Cole" give "Cole B. Ann", and without a middle initial "Cole Ann".
// FullName2Text keeps the given order, "Ann B. Cole".
std::string FullNameText(std::string_view first, std::string_view middle, std::string_view last) {
  if (middle.empty()) return Cat({last, " ", first});
  return Cat({last, " ", middle, ". ", first});
}

std::string FullName2Text(std::string_view first, std::string_view middle, std::string_view last) {
  if (middle.empty()) return Cat({first, " ", last});
  return Cat({first, " ", middle, ". ", last});
}

std::string MarriedDependantsText(std::string_view maritalStatus, std::string_view dependants) {
  // Only the exact text "1" is singular; "0", "" and any other text take the plural, as in "Single
  // with 0 dependants."
  if (dependants == "1") return Cat({maritalStatus, " with 1 dependant."});
  return Cat({maritalStatus, " with ", dependants, " dependants."});
}

// The years are compared as text, not as numbers: "12" and "abc" sort above "1" and get the
// plural, while "05" or "-2" sort below it and give nullopt.
std::optional<std::string> YearsEmployedText(std::string_view years) {
  if (years.empty() || years == "0") return std::string(" ");
  if (years == "1") return std::string("Employed for 1 year.");
  // std::string_view compares as unsigned bytes, which orders UTF-8 as code points.
  if (years > std::string_view("1")) return Cat({"Employed for ", years, " years."});
  return std::nullopt;
}

std::string StatementDateText(const CivilDate& d, char separator) {
  char buf[32];
  // Month and day are padded to two digits and the year to four: month 3, day 7, year 45 with '/'
  // give "03/07/0045".
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", d.Month, separator, d.Day, separator, d.Year);
  return buf;
}

CivilDate LocalToday() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the caller's tm rather than shared storage. tm counts years from 1900 and
  // months from 0, hence the additions.
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

const char* PersonFieldMessage(PersonField field) {
  switch (field) {
    case PersonField::FirstName: return kEnterFirstName;
    case PersonField::LastName: return kEnterLastName;
    case PersonField::MaritalStatus: return kEnterMarital;
    case PersonField::Dependants: return kEnterDependants;
  }
  // Reached only for a value outside the four enumerators, which gets the first-name text.
  return kEnterFirstName;
}

std::optional<PersonField> FirstMissingPersonField(std::string_view first, std::string_view last,
                                                   std::string_view maritalStatus,
                                                   std::string_view dependants) {
  // Fields are checked in form order, so the first empty one wins. Only emptiness counts, so a
  // blank " " passes.
  if (first.empty()) return PersonField::FirstName;
  if (last.empty()) return PersonField::LastName;
  if (maritalStatus.empty()) return PersonField::MaritalStatus;
  if (dependants.empty()) return PersonField::Dependants;
  return std::nullopt;
}

}  // namespace vtm::core
