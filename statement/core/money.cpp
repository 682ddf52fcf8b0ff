// Money conversions, number texts and the amount formatter.
#include "statement/core/money.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "statement/core/database_error.h"
#include "statement/core/text_compare.h"

namespace vtm::core {

std::string DoubleToText(double d) {
  char buf[64];
  // to_chars with no format gives the shortest text that reads back to the same double; 64
  // characters is ample room.
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

std::optional<double> TextToDouble(std::string_view text) {
  std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(t.c_str(), &end);
  // The whole trimmed text must be consumed. A range error and spelled-out infinities or NaN are
  // refused.
  if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::string MoneyToText(Money m) {
  bool neg = m < 0;
  // Negating in unsigned arithmetic also handles the most negative value. Example: -125000 gives
  // 12 with remainder 5000, which is written "5000", trimmed to "5", and shown as "-12.5".
  unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(m) : m;
  std::string s = std::to_string(u / kMoneyScale);
  unsigned long long frac = u % kMoneyScale;
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04llu", frac);
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return neg ? "-" + s : s;
}

// Grammar: [blanks] [-|+] digits [. digits] [blanks], or any other text strtod reads whole
// (exponents); more than four decimals round to the nearest tick.
std::optional<Money> TextToMoney(std::string_view text) {
  std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  bool neg = false;
  if (t[i] == '-' || t[i] == '+') neg = t[i++] == '-';
  size_t intStart = i;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
  size_t intEnd = i, fracStart = i, fracEnd = i;
  if (i < t.size() && t[i] == '.') {
    fracStart = ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    fracEnd = i;
  }
  // The fast path takes at most 14 integer digits and 4 decimals, so whole * 10000 cannot
  // overflow. "12.5" gives 12 * 10000 + 5000 = 125000. Anything else, such as "1e3" or five
  // decimals, goes through strtod.
  bool plain = i == t.size() && (intEnd > intStart || fracEnd > fracStart) && fracEnd - fracStart <= 4 &&
               intEnd - intStart <= 14;
  if (plain) {
    Money whole = 0;
    for (size_t k = intStart; k < intEnd; ++k) whole = whole * 10 + (t[k] - '0');
    Money frac = 0;
    size_t digits = fracEnd - fracStart;
    for (size_t k = fracStart; k < fracEnd; ++k) frac = frac * 10 + (t[k] - '0');
    for (size_t k = digits; k < 4; ++k) frac *= 10;
    Money v = whole * kMoneyScale + frac;
    return neg ? -v : v;
  }
  auto d = TextToDouble(t);
  // The bound keeps the scaled value well inside the int64 range before rounding.
  if (!d || std::fabs(*d) >= 9.0e14) return std::nullopt;
  return MoneyFromDouble(*d);
}

// Grammar: [-|+] ["$"] (digits | digits{1,3} ("," digits{3})+) ["." digits], blanks around.
std::optional<std::string> PlainAmountText(std::string_view text) {
  std::string t = Trim(text);
  size_t i = 0;
  std::string out;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) out += t[i++];
  bool dollar = i < t.size() && t[i] == '$';
  if (dollar) ++i;
  auto digit = [&](size_t k) { return k < t.size() && std::isdigit(static_cast<unsigned char>(t[k])); };
  size_t group = 0;
  bool grouped = false;
  while (i < t.size() && (digit(i) || t[i] == ',')) {
    if (t[i] == ',') {
      // A comma follows one to three digits, or a full group of three, and three digits follow it.
      if (group == 0 || group > 3 || (grouped && group != 3) || !digit(i + 1) || !digit(i + 2) || !digit(i + 3))
        return std::nullopt;
      grouped = true;
      group = 0;
    } else {
      out += t[i];
      ++group;
    }
    ++i;
  }
  // The last group after a comma must also have exactly three digits, so "1,2345" is refused.
  if (grouped && group != 3) return std::nullopt;
  if (out.empty() || !std::isdigit(static_cast<unsigned char>(out.back()))) return std::nullopt;
  if (i < t.size() && t[i] == '.') {
    out += t[i++];
    while (digit(i)) out += t[i++];
  }
  if (i != t.size() || (!dollar && !grouped)) return std::nullopt;  // nothing to take away
  return out;
}

Money MoneyFromDouble(double d) {
  // Scales in long double. The 9.2e18 bound stays below the int64 limit, and llroundl rounds
  // halves away from zero; 1.5 gives 15000.
  long double v = static_cast<long double>(d) * kMoneyScale;
  if (!std::isfinite(static_cast<double>(v)) || std::fabs(v) >= 9.2e18L)
    throw DatabaseError(DoubleToText(d) + " is out of the currency range");
  return static_cast<Money>(std::llroundl(v));
}

double MoneyToDouble(Money m) { return static_cast<double>(m) / kMoneyScale; }

namespace {
std::string Grouped(unsigned long long v) {
  std::string digits = std::to_string(v), out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    // Puts a comma after each digit that has a multiple of three digits to its right, so 1234567
    // gives "1,234,567".
    if ((n - i - 1) % 3 == 0 && i != n - 1) out += ',';
  }
  return out;
}
// Cents rounded half away from zero, split into sign, dollars and cents.
void Cents(Money m, bool& neg, unsigned long long& dollars, unsigned& cents) {
  neg = m < 0;
  unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(m) : m;
  // Adding 50 ticks before dividing by 100 rounds to whole cents. 12345 (1.2345) gives 123 cents,
  // that is 1 dollar 23, and 50 ticks (0.005) gives one cent.
  unsigned long long c = (u + 50) / 100;
  dollars = c / 100;
  cents = static_cast<unsigned>(c % 100);
  // An amount that rounds to zero cents shows no minus sign, so -49 ticks is "$.00", not "-$.00".
  if (c == 0) neg = false;
}
}  // namespace

std::string FormatMoney(Money m, MoneyStyle style) {
  bool neg;
  unsigned long long dollars;
  unsigned cents;
  Cents(m, neg, dollars, cents);
  char c[4];
  std::snprintf(c, sizeof c, "%02u", cents);
  // "$#,###.00" has no leading zero: 0.5 shows "$.50"; the currency text always has one.
  std::string whole = dollars || style == MoneyStyle::Currency ? Grouped(dollars) : std::string();
  return std::string(neg ? "-" : "") + "$" + whole + "." + c;
}

}  // namespace vtm::core
