// The wizard's derived person texts and required-field checks, case by case.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "statement/core/client_texts.h"

namespace vtm::core {
namespace {

// Checks the pure text helpers for a person's name, address, licence, family and job lines, the
// statement date, the first missing required field and the state code table. Each case compares
// against an exact string, so spaces and punctuation are part of the result. An empty part usually
// drops its separator, while a single blank counts as filled and keeps it. The tests share no
// state, and only LocalToday depends on the clock.
TEST(ClientTexts, NamesWithAndWithoutMiddleInitial) {
  EXPECT_EQ(FullNameText("Ann", "B", "Cole"), "Cole B. Ann");
  EXPECT_EQ(FullName2Text("Ann", "B", "Cole"), "Ann B. Cole");
  EXPECT_EQ(FullNameText("Ann", "", "Cole"), "Cole Ann");
  EXPECT_EQ(FullName2Text("Ann", "", "Cole"), "Ann Cole");
  // A blank counts as a filled middle initial.
  EXPECT_EQ(FullName2Text("Ann", " ", "Cole"), "Ann  . Cole");
}

// The two spaces before the zip always stay, even when all three parts are empty. The comma goes
// only with an empty city, so a one-space city still gives " , TX  ".
TEST(ClientTexts, CityStateZipLines) {
  struct Case { const char *city, *state, *zip, *want; };
  for (const Case& c : std::initializer_list<Case>{
           {"Austin", "TX", "10001", "Austin, TX  10001"},
           {"", "TX", "10001", "TX  10001"},
           {"", "", "", "  "},
           {" ", "TX", "", " , TX  "},
       })
    EXPECT_EQ(CityStateZipText(c.city, c.state, c.zip), c.want) << c.city << "|" << c.state;
}

// LicenseAndBirthdayText gives a single space whenever the number is empty, but keeps both
// separators when only the number is set. LicenseAndStateText drops its separator only for an
// empty state.
TEST(ClientTexts, LicenceTexts) {
  EXPECT_EQ(LicenseAndBirthdayText("D123", "TX", "01/02/1970"), "D123 - TX - 01/02/1970");
  EXPECT_EQ(LicenseAndBirthdayText("", "TX", "01/02/1970"), " ");
  EXPECT_EQ(LicenseAndBirthdayText("D123", "", ""), "D123 -  - ");
  EXPECT_EQ(LicenseAndStateText("D123", "TX"), "D123 - TX");
  EXPECT_EQ(LicenseAndStateText("D123", ""), "D123");
  EXPECT_EQ(LicenseAndStateText("", "TX"), " - TX");
}

// Only the exact text "1" takes the singular, so "01" reads as plural. The count is compared as
// text, not as a number.
TEST(ClientTexts, MaritalAndDependants) {
  EXPECT_EQ(MarriedDependantsText("Married", "1"), "Married with 1 dependant.");
  EXPECT_EQ(MarriedDependantsText("Married", "01"), "Married with 01 dependants.");
  EXPECT_EQ(MarriedDependantsText("Single", "0"), "Single with 0 dependants.");
  EXPECT_EQ(MarriedDependantsText("Widowed", "3"), "Widowed with 3 dependants.");
}

// std::nullopt marks input for which the helper gives no text, such as a leading zero or a leading
// blank. Empty and "0" both give a single space.
TEST(ClientTexts, YearsEmployed) {
  struct Case { const char* years; std::optional<std::string> want; };
  for (const Case& c : std::initializer_list<Case>{
           {"", " "},
           {"0", " "},
           {"1", "Employed for 1 year."},
           {"12", "Employed for 12 years."},
           {"10", "Employed for 10 years."},
           {"2", "Employed for 2 years."},
           {"1.5", "Employed for 1.5 years."},
           {"05", std::nullopt},
           {"0.5", std::nullopt},
           {" 3", std::nullopt},
       })
    EXPECT_EQ(YearsEmployedText(c.years), c.want) << '"' << c.years << '"';
}

// Month and day are padded to two digits and the year to four, so 987 gives "0987". The optional
// argument replaces the slash.
TEST(ClientTexts, StatementDate) {
  EXPECT_EQ(StatementDateText({2010, 3, 15}), "03/15/2010");
  EXPECT_EQ(StatementDateText({987, 12, 1}), "12/01/0987");
  EXPECT_EQ(StatementDateText({2010, 3, 15}, '.'), "03.15.2010");
  CivilDate today = LocalToday();
  EXPECT_GE(today.Year, 2000);
  EXPECT_TRUE(today.Month >= 1 && today.Month <= 12);
}

// Only the first missing field is reported, in the order first name, last name, marital status,
// dependants. With the first name and dependants set, last name is reported before marital status.
TEST(ClientTexts, RequiredFieldsInCheckOrder) {
  EXPECT_EQ(FirstMissingPersonField("", "", "", ""), PersonField::FirstName);
  EXPECT_EQ(FirstMissingPersonField("Ann", "", "", "2"), PersonField::LastName);
  EXPECT_EQ(FirstMissingPersonField("Ann", "Cole", "", ""), PersonField::MaritalStatus);
  EXPECT_EQ(FirstMissingPersonField("Ann", "Cole", "Single", ""), PersonField::Dependants);
  EXPECT_EQ(FirstMissingPersonField("Ann", "Cole", "Single", "0"), std::nullopt);
  EXPECT_EQ(FirstMissingPersonField(" ", " ", " ", " "), std::nullopt);  // blanks count as filled
  EXPECT_STREQ(PersonFieldMessage(PersonField::FirstName), "Please enter \"First Name\".");
  EXPECT_STREQ(PersonFieldMessage(PersonField::LastName), "Please enter \"Last Name\".");
  EXPECT_STREQ(PersonFieldMessage(PersonField::MaritalStatus), "Please enter \"Marital Status\".");
  EXPECT_STREQ(PersonFieldMessage(PersonField::Dependants),
               "Please enter the number of \"Dependants\".");
}

// The set collapses duplicates, so its size proves the 51 codes are unique. The codes are sorted
// by state name, which puts DE before DC.
TEST(ClientTexts, StateCodesOrderedByName) {
  std::set<std::string> unique(kStateCodes.begin(), kStateCodes.end());
  EXPECT_EQ(unique.size(), 51u);
  EXPECT_STREQ(kStateCodes[0], "AL");
  EXPECT_STREQ(kStateCodes[7], "DE");
  EXPECT_STREQ(kStateCodes[8], "DC");
  EXPECT_STREQ(kStateCodes[50], "WY");
}

}  // namespace
}  // namespace vtm::core
