// Table change notifications: several views on one table, each called while it subscribes,
// and the reads that give "" or 0 for a closed or empty table instead of throwing.
#include "tests/statement/core/fixture.h"

namespace vtmtest {
namespace {

using Notify = StatementDb;

// Subscribers are called in the order they subscribed, once per change, and both Reset and leaving
// scope stop further calls.
TEST_F(Notify, EverySubscriberHearsEveryChangeUntilItDropsOut) {
  Table& cash = dm_.tblCash;
  std::vector<std::string> heard;
  TableSubscription a = cash.Subscribe([&] { heard.push_back("a"); });
  TableSubscription b = cash.Subscribe([&] { heard.push_back("b"); });
  cash.Append();
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"})) << "both, in the order they subscribed";
  heard.clear();
  a.Reset();
  cash.Cancel();
  EXPECT_EQ(heard, (std::vector<std::string>{"b"}));
  heard.clear();
  {
    // c lives only inside this block, so the first Refresh reaches b then c, and the second, after
    // c is destroyed, reaches only b, giving b, c, b.
    TableSubscription c = cash.Subscribe([&] { heard.push_back("c"); });
    cash.Refresh();
  }
  cash.Refresh();
  EXPECT_EQ(heard, (std::vector<std::string>{"b", "c", "b"}));
}

TEST_F(Notify, ASubscriberMayDropAnotherOrItselfDuringACall) {
  Table& cash = dm_.tblCash;
  int first = 0, second = 0;
  // two is declared before one so that one's callback can capture it by reference and reset it.
  TableSubscription two;
  TableSubscription one = cash.Subscribe([&] {
    ++first;
    two.Reset();  // the next one is not called any more, already in this round
    one.Reset();
  });
  // Subscribing two after one puts it second in each round, so the reset inside one's callback
  // comes before two's turn and second stays 0.
  two = cash.Subscribe([&] { ++second; });
  cash.Refresh();
  // The second Refresh checks that one's reset of itself also held, so first stays 1.
  cash.Refresh();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST(NotifyLifetime, ASubscriptionMayOutliveItsTable) {
  Database db;
  TableSubscription sub;
  // Once state is reset, the lambda's copy is the only owner, so held expiring shows the moment
  // the stored callback is destroyed.
  auto state = std::make_shared<int>(0);  // what the callback holds
  const std::weak_ptr<int> held = state;
  {
    Table t(db, "Cash");
    sub = t.Subscribe([state] { ++*state; });
    state.reset();
    EXPECT_FALSE(held.expired()) << "the table keeps its callbacks";
  }
  EXPECT_TRUE(held.expired()) << "the subscription does not keep a dead table's callback alive";
  sub.Reset();  // no table left to tell: nothing happens
  sub = TableSubscription();
  EXPECT_TRUE(held.expired());
}

// Sumvex holds no row here, so every read checks the empty path and then the closed path; once the
// table is reopened, an unknown field name throws again.
TEST_F(Notify, ReadsOfAClosedOrEmptyTableGiveEmptyTexts) {
  Table& sumvex = dm_.tblSumvex;
  EXPECT_TRUE(sumvex.IsEmpty());
  EXPECT_EQ(sumvex.FieldText("NetWorth"), "");
  EXPECT_EQ(sumvex.FieldDisplayText("NetWorth"), "");
  EXPECT_EQ(sumvex.FieldMoney("NetWorth"), 0);
  sumvex.Close();
  EXPECT_EQ(sumvex.FieldText("NetWorth"), "");
  EXPECT_EQ(sumvex.FieldText("NoSuchField"), "") << "a closed table knows no fields to miss";
  EXPECT_EQ(sumvex.FieldMoney("NetWorth"), 0);
  sumvex.Open();
  EXPECT_THROW(sumvex.FieldText("NoSuchField"), DatabaseError) << "a misspelt field stays a fault";
}

// Balance keeps 12.5 when "twelve" is refused, and an empty string is accepted and clears it;
// Cancel at the end drops the appended row.
TEST_F(Notify, TypedTextIntoANumberFieldIsRefusedWithoutThrowing) {
  Table& cash = dm_.tblCash;
  cash.Append();
  EXPECT_TRUE(cash.FieldByName("Balance").TrySetAsString("12.5"));
  EXPECT_FALSE(cash.FieldByName("Balance").TrySetAsString("twelve"));
  EXPECT_EQ(cash.FieldText("Balance"), "12.5") << "the field keeps its value";
  EXPECT_TRUE(cash.FieldByName("Balance").TrySetAsString(""));
  EXPECT_EQ(cash.FieldText("Balance"), "");
  EXPECT_TRUE(cash.FieldByName("Bank").TrySetAsString("twelve"));
  cash.Cancel();
}

}  // namespace
}  // namespace vtmtest
