// The texts the statement wizard derives from a person's fields, and its required-field checks,
// as pure functions over the typed texts (a text is empty only when it has no characters).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vtm::core {

// The 51 postal codes of the states and the District of Columbia, in the alphabetical order of
// the names they stand for (so "DC" follows "DE").
extern const std::array<const char*, 51> kStateCodes;

// City + ", " + State + two blanks + Zip; without a city: State + two blanks + Zip.
std::string CityStateZipText(std::string_view city, std::string_view state, std::string_view zip);
// License + " - " + license state + " - " + birthday; one blank without a license.
std::string LicenseAndBirthdayText(std::string_view license, std::string_view licenseState,
                                   std::string_view birthday);
// License + " - " + license state; the license alone without a license state.
std::string LicenseAndStateText(std::string_view license, std::string_view licenseState);
// "Cole B. Ann" / "Cole Ann" (last name first) and "Ann B. Cole" / "Ann Cole".
std::string FullNameText(std::string_view first, std::string_view middle, std::string_view last);
std::string FullName2Text(std::string_view first, std::string_view middle, std::string_view last);
// "Married with 2 dependants."; exactly "1" gives "Married with 1 dependant.".
std::string MarriedDependantsText(std::string_view maritalStatus, std::string_view dependants);
// "0" or "" give one blank, "1" "Employed for 1 year.", a text that sorts after "1" byte by byte
// "Employed for <text> years."; any other text (05, 0.5) leaves the stored value: nullopt.
std::optional<std::string> YearsEmployedText(std::string_view yearsEmployed);

// The statement date: month, day and four-digit year, two digits each for month and day,
// joined by the date separator ("03/15/2010").
struct CivilDate {
  int Year = 0;
  int Month = 0;
  int Day = 0;
};
std::string StatementDateText(const CivilDate& date, char separator = '/');
CivilDate LocalToday();

// The four required person fields, in check order, and their messages.
enum class PersonField { FirstName, LastName, MaritalStatus, Dependants };
extern const char* const kEnterFirstName;    // Please enter "First Name".
extern const char* const kEnterLastName;     // Please enter "Last Name".
extern const char* const kEnterMarital;      // Please enter "Marital Status".
extern const char* const kEnterDependants;   // Please enter the number of "Dependants".
const char* PersonFieldMessage(PersonField field);
// The first empty field in check order, or nullopt when all four are filled.
std::optional<PersonField> FirstMissingPersonField(std::string_view first, std::string_view last,
                                                   std::string_view maritalStatus,
                                                   std::string_view dependants);

}  // namespace vtm::core
