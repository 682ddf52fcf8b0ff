// The statement PDF as vtmdev writes it: Letter pages whose text (pdftotext) holds the laid-out
// texts in order, the composite the joint rule picks, the blank form's pages, and page images
// kept under build/test-artifacts/report for people to look at.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "statement/report/renderer.h"
#include "tests/statement/report/report_fixture.h"

namespace vtmreporttest {
namespace {

namespace fs = std::filesystem;

// Runs a command line of fixed, quoted arguments; returns its standard output and exit code.
std::string Shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = ::pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

std::string Vtmdev() { return std::string(WYX_BUILD_DIR) + "/apps/vtmdev/vtmdev"; }

fs::path Artifacts() {
  fs::path p = fs::path(WYX_BUILD_DIR) / "test-artifacts" / "report";
  fs::create_directories(p);
  return p;
}

std::string Squeeze(const std::string& s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

int PdfPages(const std::string& pdf) {
  std::smatch m;
  std::string info = Shell("pdfinfo " + Q(pdf));
  if (!std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)"))) return -1;
  return std::stoi(m[1]);
}

class PdfOutput : public FilledStatement {
 protected:
  // Writes the PDF through vtmdev and checks every sheet's texts in the PDF's page text.
  void CheckPdf(const std::vector<std::string>& flags, Composite expected, const std::string& artefact,
                int imagePages = 20, std::string* pdfText = nullptr) {
    std::string pdf = (dir_ / "out.pdf").string();
    std::string cmd = Vtmdev() + " pdf " + Q(path_) + " " + id_ + " " + Q(pdf);
    for (const auto& f : flags) cmd += " " + f;
    int rc = -1;
    Shell(cmd + " 2>&1", &rc);
    ASSERT_EQ(rc, 0) << cmd;
    Report model = BuildStatementReport(dm_, expected);
    ASSERT_EQ(PdfPages(pdf), model.SheetCount());
    std::string info = Shell("pdfinfo " + Q(pdf));
    EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
    // pdftotext ends every page with a form feed.
    std::vector<std::string> pages;
    {
      std::string all = Shell("pdftotext -layout -enc UTF-8 " + Q(pdf) + " -");
      if (pdfText) *pdfText = all;
      size_t start = 0;
      for (size_t ff; (ff = all.find('\f', start)) != std::string::npos; start = ff + 1)
        pages.push_back(all.substr(start, ff - start));
    }
    ASSERT_EQ(static_cast<int>(pages.size()), model.SheetCount());
    for (int i = 0; i < model.SheetCount(); ++i) {
      std::string text = Squeeze(pages[static_cast<size_t>(i)]);
      std::vector<std::string> want;
      for (const std::string& t : SheetTexts(model.SheetAt(i))) {
        std::istringstream lines(t);
        for (std::string l; std::getline(lines, l);) want.push_back(Squeeze(l));
      }
      std::string all;
      for (const auto& w : want) all += w + " | ";
      EXPECT_EQ(MissingInOrder(text, want), "") << "sheet " << i + 1 << ":\n" << text << "\nwanted: " << all;
    }
    fs::path out = Artifacts() / artefact;
    fs::copy_file(pdf, out.string() + ".pdf", fs::copy_options::overwrite_existing);
    Shell("pdftoppm -r 60 -png -l " + std::to_string(imagePages) + " " + Q(pdf) + " " + Q(out.string()));
  }
};

TEST_F(PdfOutput, JointStatementPrintsTheJointPages) {
  Make({.Rows = 3, .Spouse = true});
  CheckPdf({}, Composite::Joint, "joint");
}

TEST_F(PdfOutput, SingleStatementAndForcedJoint) {
  Make({.Rows = 2, .Spouse = false});
  CheckPdf({}, Composite::Single, "single");
  CheckPdf({"--joint"}, Composite::Joint, "single-forced-joint");
}

TEST_F(PdfOutput, BlankFormHasItsElevenPages) {
  Make({.Rows = 1});
  CheckPdf({"--blank"}, Composite::Blank, "blank");
  EXPECT_EQ(BuildBlankReport().SheetCount(), 11);
}

TEST_F(PdfOutput, HundredsOfRowsAddSheets) {
  Make({.Rows = 120, .Spouse = true, .LongTexts = true});
  CheckPdf({}, Composite::Joint, "long", 4);
}

// The long values of a real statement read back whole from the printed pages.
TEST_F(PdfOutput, LongValuesReadBackWhole) {
  MakeLong();
  std::string text;
  CheckPdf({}, Composite::Joint, "long-values", 20, &text);
  const std::string all = Squeeze(text);
  for (const char* v : {"Dependents: 10", "53005-1234", "53188-4410", "A123-4567-8901-23 WI",
                        "(262) 555-0143 ext. 4410", "(262) 555-0199 ext. 12", "Anna-Katharina Montgomery-Smith",
                        "(414) 555-0101 ext. 220"})
    EXPECT_NE(all.find(v), std::string::npos) << v;
  // A value that wrapped onto a second line of its field reads on across the break.
  std::string joined;
  for (char c : all)
    if (c != ' ') joined += c;
  EXPECT_NE(joined.find("ChristopherAMontgomery-Smith"), std::string::npos);
  // The e-mail's second line sits on its rule, beside the line's other values, which the text
  // extraction reads between the two halves.
  EXPECT_EQ(MissingInOrder(all, {"E-Mail: christopher.montgomery-smith@", "montgomerytoolanddie.com"}), "");
  std::vector<std::string> words;
  std::istringstream in(kLawsuit);
  for (std::string w; in >> w;) words.push_back(w);
  EXPECT_EQ(MissingInOrder(all, words), "") << "the explanation prints to its last word";
  for (const char* v : {"Margaret", "Delacroix", "Associates", "survivorship", "Southeastern", "Wisconsin"})
    EXPECT_NE(all.find(v), std::string::npos) << v;
  EXPECT_EQ(all.find("\xE2\x80\xA6"), std::string::npos) << "nothing is cut";
}

// A printed amount: its value in cents and the column where its text ends.
struct Printed {
  long long Cents;
  size_t End;
};

// The dollar amounts of a printed line, left to right.
std::vector<Printed> AmountsIn(const std::string& line) {
  std::vector<Printed> out;
  static const std::regex amount("(-?)\\$([0-9,]*)\\.([0-9]{2})");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), amount); it != std::sregex_iterator(); ++it) {
    std::string dollars;
    for (char c : (*it)[2].str())
      if (c != ',') dollars += c;
    long long v = (dollars.empty() ? 0 : std::stoll(dollars)) * 100 + std::stoll((*it)[3].str());
    out.push_back({(*it)[1].str() == "-" ? -v : v, static_cast<size_t>(it->position() + it->length())});
  }
  return out;
}

long long SumOf(const std::vector<Printed>& v) {
  long long s = 0;
  for (const Printed& p : v) s += p.Cents;
  return s;
}

std::string Dollars(long long cents) { return std::to_string(cents / 100) + "." + std::to_string(100 + cents % 100).substr(1); }

// The couple who check their statement by hand: real-estate shares of half a property worth an
// odd number of cents, and monthly figures of yearly amounts that twelve does not divide. Every
// printed total is the sum of the printed figures it totals, to the cent.
TEST_F(PdfOutput, PrintedTotalsAddUpToTheCent) {
  Make({.Rows = 3, .Spouse = true});
  Sql("UPDATE \"RealEstate\" SET \"MarketValue\" = 3000002500, \"PercentOwned\" = 50, "
      "\"CurrentBalance\" = 1000002500, \"PercentLiability\" = 50");
  // Types of the pages' lists, so that every row has its line on the first page; monthly
  // figures as the pages write them.
  Sql("UPDATE \"OtherAssets\" SET \"Type\" = 'All Other Assets'");
  Sql("UPDATE \"Incomes\" SET \"Type\" = 'Bonuses and Commissions', \"Amount\" = \"Amount\" + 1000000");
  Sql("UPDATE \"Expenditure\" SET \"Type\" = 'Rental Payment'");
  Sql("UPDATE \"Incomes\" SET \"MAmount\" = (\"Amount\" + 6) / 12");
  Sql("UPDATE \"Expenditure\" SET \"MAmount\" = (\"Amount\" + 6) / 12");
  core::RecomputeStatementTotals(dm_.db1, id_);
  Select();
  std::string text;
  CheckPdf({}, Composite::Joint, "totals-to-the-cent", 20, &text);
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  auto find = [&](const std::string& label, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].find(label) != std::string::npos) return i;
    return lines.size();
  };

  // The balance sheet: the assets column, the liabilities column and the net worth.
  size_t head = find("Statement of Financial Condition") + 1;
  size_t last = find("Total Assets", head);
  ASSERT_LT(last, lines.size());
  const size_t split = lines[head].find("Liabilities");
  ASSERT_NE(split, std::string::npos);
  long long assets = 0, liabilities = 0, totalAssets = 0, totalLiabilities = 0, netWorth = 0, both = 0;
  for (size_t i = head + 1; i <= last; ++i) {
    const std::string left = lines[i].substr(0, std::min(split, lines[i].size()));
    const std::string right = lines[i].size() > split ? lines[i].substr(split) : "";
    (left.find("Total Assets") != std::string::npos ? totalAssets : assets) += SumOf(AmountsIn(left));
    if (right.find("Total Liabilities &") != std::string::npos) both = SumOf(AmountsIn(right));
    else if (right.find("Total Liabilities") != std::string::npos) totalLiabilities = SumOf(AmountsIn(right));
    else if (right.find("Net Worth") != std::string::npos) netWorth = SumOf(AmountsIn(right));
    else if (right.find("Contingent") == std::string::npos) liabilities += SumOf(AmountsIn(right));
  }
  EXPECT_EQ(Dollars(assets), Dollars(totalAssets)) << "the asset lines add up to Total Assets";
  EXPECT_EQ(Dollars(liabilities), Dollars(totalLiabilities)) << "the liability lines add up to Total Liabilities";
  EXPECT_EQ(Dollars(totalAssets - totalLiabilities), Dollars(netWorth)) << "Net Worth = Total Assets - Total Liabilities";
  EXPECT_EQ(Dollars(totalLiabilities + netWorth), Dollars(both));
  EXPECT_EQ(Dollars(netWorth), "312045.00");  // the real-estate shares print as $150,000.13 each

  // Every schedule: each figure of its total line is the sum of the figures printed above it
  // in the same column (columns counted from the right: every row fills each of them).
  int checked = 0;
  for (size_t i = find("Schedule A - "); i < lines.size(); ++i) {
    const bool heading = lines[i].find("Schedule ") != std::string::npos || lines[i].find("Detailed Summary") != std::string::npos;
    if (!heading) continue;
    size_t total = i + 1;
    auto isTotal = [](const std::string& l) {
      size_t p = l.find_first_not_of(' ');
      return p != std::string::npos && l.compare(p, 5, "Total") == 0;
    };
    while (total < lines.size() && !isTotal(lines[total])) ++total;
    ASSERT_LT(total, lines.size()) << lines[i];
    const std::vector<Printed> totals = AmountsIn(lines[total]);
    for (size_t k = 0; k < totals.size(); ++k) {
      long long sum = 0;
      for (size_t r = i + 1; r < total; ++r) {
        const std::vector<Printed> row = AmountsIn(lines[r]);
        if (row.empty()) continue;
        ASSERT_EQ(row.size(), totals.size()) << lines[r];
        sum += row[k].Cents;
      }
      EXPECT_EQ(Dollars(sum), Dollars(totals[k].Cents)) << lines[i] << "\n" << lines[total];
      ++checked;
    }
    i = total;
  }
  EXPECT_GE(checked, 20) << "every schedule's totals were read";
}

TEST_F(PdfOutput, BadArgumentsFailWithoutAFile) {
  Make();
  std::string pdf = (dir_ / "bad.pdf").string();
  struct Case {
    std::string args;
  } cases[] = {
      {Q(path_) + " 999 " + Q(pdf)},                             // no such statement
      {Q((dir_ / "missing.ABS").string()) + " " + id_ + " " + Q(pdf)},  // no database
      {Q(path_) + " " + id_ + " " + Q((dir_ / "no" / "such.pdf").string())},  // folder missing
      {Q(path_) + " " + id_},                                    // too few arguments
  };
  for (const Case& c : cases) {
    int rc = 0;
    Shell(Vtmdev() + " pdf " + c.args + " 2>/dev/null", &rc);
    EXPECT_EQ(rc, 2) << c.args;
    EXPECT_FALSE(fs::exists(pdf)) << c.args;
  }
}

}  // namespace
}  // namespace vtmreporttest
