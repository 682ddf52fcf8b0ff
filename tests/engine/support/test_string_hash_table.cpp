// Tests of the string hash table: growth points, keys, enumeration guard, copying, stream format.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "engine/support/string_hash_table.h"

using namespace wyx::support;

namespace {

// Serializes a table holding one pair, which gives a single stream record. The case-sensitive
// table keeps the key as spelled.
std::string Record(std::string_view k, std::string_view v) {
  TStringHashTable t(true, 1.0, 4);
  t.Put(k, v);
  return t.SaveToBytes();
}

// Builds the 4-byte little-endian length prefix of the stream format. Negatives pass through
// uint32_t, so Int32(-1) gives four 0xFF bytes.
std::string Int32(int32_t n) {
  const auto u = static_cast<uint32_t>(n);
  return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                     static_cast<char>(u >> 24)};
}

// Gathers the pairs into a std::map, so comparisons ignore enumeration order. The enumerator lives
// until the return, so the table is in its iterating state only during this call.
std::map<std::string, std::string> Pairs(const TStringHashTable& t) {
  std::map<std::string, std::string> m;
  auto e = t.GetEnumerator();
  TStringHashTable::TPair p;
  while (e->MoveNext()) {
    e->GetCurrent(p);
    m[p.Key] = p.Value;
  }
  return m;
}

}  // namespace

TEST(StringHashTableHash, RotatesAndXorsTheLowByte) {
  // Worked example: for "AB", 65 is rotated left by 5 to 2080 and XORed with 66, giving 2146.
  EXPECT_EQ(HashTextExact(""), 0u);
  EXPECT_EQ(HashTextExact("A"), 65u);
  EXPECT_EQ(HashTextExact("AB"), (65u << 5) ^ 66u);
  // Seven bytes push the first byte's bits round the top of the word.
  uint32_t h = 0;
  // Reference computation: rotate left by 5, then XOR in the next byte. Across seven bytes the
  // first one is rotated six times, 30 bits in all, so its top bits wrap round to the low end.
  for (unsigned char c : std::string("abcdefg")) h = ((h << 5) | (h >> 27)) ^ c;
  EXPECT_EQ(HashTextExact("abcdefg"), h);
  // Folding A..Z to lower case before hashing makes "PATH" hash like "path".
  EXPECT_EQ(HashTextIgnoreCase("PATH"), HashTextExact("path"));
  // Only A..Z fold: a non-ASCII upper-case letter hashes apart from its lower-case form.
  EXPECT_NE(HashTextIgnoreCase("\xC3\x84"), HashTextIgnoreCase("\xC3\xA4"));
}

TEST(StringHashTableGrowth, CapacityZeroGrowsTo32ThenDoublesAtThreshold) {
  // With capacity 0 there are no buckets and the threshold is 0 until the first Put.
  TStringHashTable t(false, 2.0, 0);
  EXPECT_FALSE(t.HasBuckets());
  EXPECT_EQ(t.BucketCount(), 0u);
  EXPECT_EQ(t.Threshold(), 0);
  t.Put("k0", "v0");
  // The first Put allocates 32 buckets, and the threshold becomes 32 × 2.0 = 64.
  EXPECT_EQ(t.BucketCount(), 32u);
  EXPECT_EQ(t.Threshold(), 64);
  // Keys k1..k63 bring Count exactly to the threshold of 64 without growth. Only the next distinct
  // key doubles the buckets to 64, with a threshold of 128.
  for (int i = 1; i < 64; ++i) t.Put("k" + std::to_string(i), "v" + std::to_string(i));
  EXPECT_EQ(t.Count(), 64);
  EXPECT_EQ(t.BucketCount(), 32u);
  t.Put("k64", "v64");  // the 65th distinct key
  EXPECT_EQ(t.BucketCount(), 64u);
  EXPECT_EQ(t.Threshold(), 128);
  for (int i = 0; i <= 64; ++i) {
    std::string v;
    // Upper-case "K" lookups still find the lower-case keys after the rehash, because this table
    // ignores case.
    ASSERT_TRUE(t.TryGetValue("K" + std::to_string(i), v)) << i;
    EXPECT_EQ(v, "v" + std::to_string(i));
  }
}

TEST(StringHashTableGrowth, ReplacingAtThresholdStillGrows) {
  // The threshold is 4 × 1.0 = 4, reached by the four puts.
  TStringHashTable t(false, 1.0, 4);
  for (int i = 0; i < 4; ++i) t.Put("k" + std::to_string(i), "x");
  ASSERT_EQ(t.Count(), t.Threshold());
  // Only an existing key is replaced here, yet with Count equal to Threshold the buckets still
  // double to 8, while Count stays 4.
  t.Put("k0", "y");
  EXPECT_EQ(t.BucketCount(), 8u);
  EXPECT_EQ(t.Count(), 4);
  std::string v;
  EXPECT_TRUE(t.TryGetValue("k0", v));
  EXPECT_EQ(v, "y");
}

TEST(StringHashTableGrowth, ThresholdRoundsHalvesToEven) {
  EXPECT_EQ(ComputeThreshold(5, 0.5), 2);   // 2.5
  EXPECT_EQ(ComputeThreshold(7, 0.5), 4);   // 3.5
  EXPECT_EQ(ComputeThreshold(3, 0.1), 0);   // 0.3
  EXPECT_EQ(ComputeThreshold(32, 2.0), 64);
  // The constructor applies the same half-to-even rule: 5 × 0.5 = 2.5 gives 2.
  TStringHashTable t(true, 0.5, 5);
  EXPECT_EQ(t.Threshold(), 2);
}

TEST(StringHashTableGrowth, BucketCountStopsAtTheCap) {
  // Exposes the protected GrowSize; the using-declaration inherits the table's constructors.
  struct Probe : TStringHashTable {
    using TStringHashTable::TStringHashTable;
    uint32_t Next(uint32_t n) const { return GrowSize(n); }
  } t(true, 1.0, 0);
  // 0 grows to 32. After that the count doubles until it reaches kMaxBucketCount, where it stays.
  // A count already above the cap comes back unchanged.
  EXPECT_EQ(t.Next(0), 32u);
  EXPECT_EQ(t.Next(32), 64u);
  EXPECT_EQ(t.Next(kMaxBucketCount / 2), kMaxBucketCount);
  EXPECT_EQ(t.Next(kMaxBucketCount), kMaxBucketCount);
  EXPECT_EQ(t.Next(3000000000u), 3000000000u);
}

TEST(StringHashTableConstruction, LoadFactorRange) {
  // 0.1 and 7.0 are both accepted. Values just outside that range, zero and negatives throw.
  // ADD_FAILURE fires only if the construction succeeds.
  EXPECT_NO_THROW(TStringHashTable(true, 0.1, 0));
  EXPECT_NO_THROW(TStringHashTable(true, 7.0, 0));
  for (double f : {0.09, 7.01, 0.0, -1.0}) {
    try {
      TStringHashTable t(true, f, 0);
      ADD_FAILURE() << f;
    } catch (const EArgumentOutOfRangeException& e) {
      EXPECT_STREQ(e.what(), "Argument out of range");
    }
  }
}

TEST(StringHashTableKeys, CaseInsensitiveKeepsFirstSpelling) {
  // The second Put differs only in case. It replaces the value, but the first spelling stays as
  // the stored key.
  TStringHashTable t(false, 2.0, 0);
  t.Put("Path", "1");
  t.Put("PATH", "2");
  EXPECT_EQ(t.Count(), 1);
  auto pairs = Pairs(t);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs.begin()->first, "Path");
  EXPECT_EQ(pairs.begin()->second, "2");
}

TEST(StringHashTableKeys, CaseSensitiveAndNonAsciiAreDistinct) {
  TStringHashTable exact(true, 2.0, 0);
  exact.Put("Path", "1");
  exact.Put("PATH", "2");
  EXPECT_EQ(exact.Count(), 2);
  TStringHashTable folded(false, 2.0, 0);
  // These are the UTF-8 bytes of upper- and lower-case A-umlaut. Folding covers only A..Z, so they
  // stay two keys.
  folded.Put("\xC3\x84x", "1");
  folded.Put("\xC3\xA4x", "2");
  EXPECT_EQ(folded.Count(), 2);
}

TEST(StringHashTableKeys, EmptyNameIsIgnored) {
  TStringHashTable t(false, 2.0, 0);
  // An empty key is silently ignored. TryGetValue on a miss clears its out value, while an empty
  // value is stored and found like any other.
  t.Put("", "x");
  EXPECT_EQ(t.Count(), 0);
  EXPECT_FALSE(t.ContainsKey(""));
  std::string v = "stale";
  EXPECT_FALSE(t.TryGetValue("", v));
  EXPECT_EQ(v, "");
  t.Put("a", "");
  EXPECT_TRUE(t.ContainsKey("A"));
  v = "stale";
  EXPECT_TRUE(t.TryGetValue("a", v));
  EXPECT_EQ(v, "");
}

TEST(StringHashTableEnumeration, ModificationWhileIteratingIsRefused) {
  TStringHashTable t(false, 2.0, 0);
  t.Put("a", "1");
  {
    // While an enumerator is alive, the table counts as iterating.
    auto e = t.GetEnumerator();
    EXPECT_TRUE(t.Iterating());
    try {
      // Adds, replacements and Clear all throw ENotSupportedException and leave Count unchanged.
      t.Put("b", "2");
      ADD_FAILURE();
    } catch (const ENotSupportedException& ex) {
      EXPECT_STREQ(ex.what(), "Can not modify a collection while iterating");
    }
    EXPECT_THROW(t.Put("a", "changed"), ENotSupportedException);
    EXPECT_THROW(t.Clear(), ENotSupportedException);
    EXPECT_EQ(t.Count(), 1);
    std::string v;
    EXPECT_TRUE(t.TryGetValue("a", v));  // reads still work
    EXPECT_EQ(v, "1");
  }
  // Destroying the only enumerator at the end of the block lifts the guard.
  EXPECT_FALSE(t.Iterating());
  t.Put("b", "2");
  EXPECT_EQ(t.Count(), 2);
}

TEST(StringHashTableEnumeration, TwoEnumeratorsKeepTheGuardUntilBothAreGone) {
  TStringHashTable t(false, 2.0, 0);
  t.Put("a", "1");
  // The guard lasts until the last enumerator is destroyed, not just the first.
  auto first = t.GetEnumerator();
  auto second = t.GetEnumerator();
  first.reset();
  EXPECT_THROW(t.Put("b", "2"), ENotSupportedException);
  second.reset();
  EXPECT_NO_THROW(t.Put("b", "2"));
}

TEST(StringHashTableEnumeration, VisitsEveryPairOnce) {
  TStringHashTable t(false, 2.0, 0);
  // 200 keys force several growths. All 200 must still be visited exactly once, and MoveNext stays
  // false after the end.
  for (int i = 0; i < 200; ++i) t.Put("n" + std::to_string(i), std::to_string(i));
  auto pairs = Pairs(t);
  EXPECT_EQ(pairs.size(), 200u);
  int n = 0;
  auto e = t.GetEnumerator();
  while (e->MoveNext()) ++n;
  EXPECT_EQ(n, 200);
  EXPECT_FALSE(e->MoveNext());
}

TEST(StringHashTableEnumeration, EmptyTableHasNothing) {
  TStringHashTable t(false, 2.0, 0);
  // A table without buckets yields nothing, and the first MoveNext is false.
  EXPECT_FALSE(t.GetEnumerator()->MoveNext());
}

TEST(StringHashTableClear, ReturnsToInitialCapacity) {
  // Capacity 16; the 100 keys force growth past it.
  TStringHashTable t(false, 2.0, 16);
  for (int i = 0; i < 100; ++i) t.Put("k" + std::to_string(i), "v");
  ASSERT_GT(t.BucketCount(), 16u);
  // Clear restores the initial bucket count and its threshold. A table made with capacity 0 goes
  // back to having no buckets and a threshold of 0.
  t.Clear();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.BucketCount(), 16u);
  EXPECT_TRUE(t.HasBuckets());
  EXPECT_EQ(t.Threshold(), TStringHashTable(false, 2.0, 16).Threshold());
  EXPECT_FALSE(t.ContainsKey("k1"));
  TStringHashTable z(false, 2.0, 0);
  z.Put("a", "b");
  z.Clear();
  EXPECT_FALSE(z.HasBuckets());
  EXPECT_EQ(z.Threshold(), 0);
}

TEST(StringHashTableFixed, FixedWithoutBucketsRefusesStores) {
  TStringHashTable t(false, 2.0, 0);
  // A fixed-size table with no buckets throws on the first Put.
  t.SetFixedSize(true);
  try {
    t.Put("a", "b");
    ADD_FAILURE();
  } catch (const ENotSupportedException& e) {
    EXPECT_STREQ(e.what(), "Hash table is fixed with size 0");
  }
  TStringHashTable f(false, 1.0, 2);
  f.SetFixedSize(true);
  // With two fixed buckets, puts past the threshold of 2 are still accepted. The bucket count
  // stays 2, so the 10 entries share longer chains.
  for (int i = 0; i < 10; ++i) f.Put("k" + std::to_string(i), "v");
  EXPECT_EQ(f.BucketCount(), 2u);
  EXPECT_EQ(f.Count(), 10);
}

TEST(StringHashTableAssign, CopiesPairsIntoTargetOfItsOwnCase) {
  TStringHashTable src(true, 2.0, 0);
  src.Put("a", "1");
  src.Put("A", "2");
  TStringHashTable dst(false, 2.0, 0);
  dst.Put("old", "x");
  // Assign drops the target's old pairs and puts each source pair under the target's own case
  // rule.
  dst.Assign(&src);
  EXPECT_EQ(dst.Count(), 1);  // the case-insensitive target merges a and A
  EXPECT_FALSE(dst.ContainsKey("old"));
  TStringHashTable exact(true, 2.0, 0);
  exact.Assign(&src);
  // A case-sensitive target keeps "a" and "A" apart, so its pairs match the source's.
  EXPECT_EQ(Pairs(exact), Pairs(src));
}

TEST(StringHashTableAssign, ConversionErrors) {
  TStringHashTable t(false, 2.0, 0);
  try {
    // A null source throws EConvertError.
    t.Assign(nullptr);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a nil to a TStringHashTable");
  }
  // A minimal TCustomHashTable whose ClassName appears in the error raised when a TStringHashTable
  // is assigned into it.
  struct Other : TCustomHashTable {
    Other() : TCustomHashTable(0, 1.0) {}
    const char* ClassName() const override { return "TOther"; }
  } other;
  try {
    other.Assign(&t);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TStringHashTable to a TOther");
  }
}

TEST(StringHashTableStream, RoundTripAndFormat) {
  TStringHashTable t(false, 2.0, 0);
  t.Put("Name", "Value");
  // Each record is the key's length and bytes, then the value's length and bytes. There is no
  // header and no count.
  EXPECT_EQ(t.SaveToBytes(), Int32(4) + "Name" + Int32(5) + "Value");
  for (int i = 0; i < 100; ++i) t.Put("k" + std::to_string(i), std::string(i, 'x'));
  // The explicit 3-byte length keeps the embedded NUL through the round trip.
  t.Put("nul", std::string("a\0b", 3));
  std::stringstream s;
  t.SaveToStream(s);
  TStringHashTable u(false, 2.0, 0);
  u.Put("stale", "1");
  // Loading replaces the earlier contents, so "stale" is gone. Loading empty bytes leaves an empty
  // table.
  u.LoadFromStream(s);
  EXPECT_EQ(Pairs(u), Pairs(t));
  TStringHashTable empty(false, 2.0, 0);
  empty.Put("stale", "1");
  empty.LoadFromBytes("");
  EXPECT_EQ(empty.Count(), 0);
}

TEST(StringHashTableStream, LaterRecordsReplaceAndEmptyKeysDrop) {
  TStringHashTable t(false, 2.0, 0);
  // "A" replaces the value of "a" in this case-insensitive table. The record with a zero key
  // length and the value "z" is dropped, so Count is 1.
  t.LoadFromBytes(Record("a", "1") + Record("A", "2") + Int32(0) + Int32(1) + "z");
  EXPECT_EQ(t.Count(), 1);
  std::string v;
  t.TryGetValue("a", v);
  EXPECT_EQ(v, "2");
}

TEST(StringHashTableStream, DamagedStreamsKeepRecordsReadSoFar) {
  const std::string good = Record("a", "1");
  const struct {
    const char* what;
    std::string tail;
  } cases[] = {
      {"cut inside a length", Int32(1).substr(0, 2)},
      {"cut inside a key", Int32(5) + "ab"},
      {"missing value length", Int32(1) + "k"},
      {"cut inside a value", Int32(1) + "k" + Int32(9) + "v"},
      {"negative key length", Int32(-1) + "xxxx"},
      {"negative value length", Int32(1) + "k" + Int32(-5)},
      {"huge key length", Int32(0x7fffffff) + "x"},
  };
  // Each damaged tail follows one good record. The load throws EHashStreamError, yet the "a" read
  // before the damage stays.
  for (const auto& c : cases) {
    TStringHashTable t(false, 2.0, 0);
    EXPECT_THROW(t.LoadFromBytes(good + c.tail), EHashStreamError) << c.what;
    EXPECT_EQ(t.Count(), 1) << c.what;
    EXPECT_TRUE(t.ContainsKey("a")) << c.what;
  }
}

TEST(StringHashTableFile, SaveAndLoadFile) {
  // The folder name includes the process id, so parallel runs do not share files.
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("sht_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "table.bin").string();
  TStringHashTable t(false, 2.0, 0);
  t.Put("a", "1");
  t.SaveToFile(file);
  TStringHashTable u(false, 2.0, 0);
  u.LoadFromFile(file);
  EXPECT_EQ(Pairs(u), Pairs(t));
  // After the save the folder holds only table.bin.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left
  // Loading a missing file and saving into a missing folder both throw EFileError.
  EXPECT_THROW(u.LoadFromFile((dir / "missing").string()), EFileError);
  EXPECT_THROW(t.SaveToFile((dir / "no" / "such" / "dir").string()), EFileError);
  std::filesystem::remove_all(dir);
}

TEST(StringHashTableEnumeration, OrderIsBucketByBucketEachChainFromItsHead) {
  auto order = [](const TStringHashTable& t) {
    std::string keys;
    auto e = t.GetEnumerator();
    while (e->MoveNext()) keys += e->CurrentKey();
    return keys;
  };
  // One bucket with load factor 7.0 gives a threshold of 7, so all three keys share bucket 0
  // without growth.
  TStringHashTable t(true, 7.0, 1);
  for (const char* k : {"a", "b", "c"}) t.Put(k, "");
  EXPECT_EQ(order(t), "cba");  // new nodes go to the head
  t.Rehash();                  // heads first onto the heads of buckets hash % 2: b | a c
  EXPECT_EQ(t.BucketCount(), 2u);
  // Worked example: single-byte hashes equal the byte, so 'a' (97) and 'c' (99) go to bucket 1 and
  // 'b' (98) to bucket 0. Moving c, b, a in turn to the heads gives bucket 0 "b" and bucket 1 "a
  // c".
  EXPECT_EQ(order(t), "bac");
}
