// Money in ten-thousandths of a dollar, its exact texts, and the one formatter of amounts shown
// on screen (both the page totals and the fields' display texts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vtm::core {

// Money in ten-thousandths of a dollar (the class library's currency type): 1.5 is 15000.
using Money = std::int64_t;
inline constexpr Money kMoneyScale = 10000;

// Exact decimal text of money ("400", "8.3333", "-12.5"); the inverse parses such a text
// (also "1e3"), rounding to four decimals; nullopt for anything else.
std::string MoneyToText(Money m);
std::optional<Money> TextToMoney(std::string_view text);
// An amount as people write and copy it: blanks, an optional sign, an optional "$", digits with
// or without commas between groups of three, an optional "." with decimals ("$1,234.56",
// "-$5", "1,000"). Gives the plain number text ("1234.56"); nullopt for any other text, which is
// read as it stands (so "1.234,56", with its separators the other way round, is not taken).
std::optional<std::string> PlainAmountText(std::string_view text);
Money MoneyFromDouble(double d);  // rounded to the nearest tick, half away from zero; throws out of range
double MoneyToDouble(Money m);

// Number texts of the float fields: the shortest text that reads back exactly, and a reader
// that takes a whole text (blanks around it allowed) or nothing.
std::string DoubleToText(double d);
std::optional<double> TextToDouble(std::string_view text);

// The two ways amounts are shown, both rounded to cents half away from zero:
// Total is the float format "$#,###.00" of the page totals ("$1,234.50", "$.00", "-$5.00");
// Currency is a currency field's display text ("$1,234.50", "$0.00", "-$5.00").
enum class MoneyStyle { Total, Currency };
std::string FormatMoney(Money m, MoneyStyle style);
inline std::string FormatTotal(Money m) { return FormatMoney(m, MoneyStyle::Total); }
inline std::string FormatCurrency(Money m) { return FormatMoney(m, MoneyStyle::Currency); }

}  // namespace vtm::core
