// String-to-string hash table with separate chaining, growth by load factor, enumeration and a
// length-prefixed stream format. Backs the script variable store and the dialog translations.
//
// The family has no lock of its own: a table shared between threads is guarded by its owner.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wyx::support {

// Raised on a store or Clear while an enumerator is bound ("Can not modify a collection while
// iterating") and on a store into a fixed table without buckets ("Hash table is fixed with size 0").
class ENotSupportedException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by the constructor for a load factor outside [0.1, 7.0] ("Argument out of range").
class EArgumentOutOfRangeException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The conversion error of Assign/AssignTo: "Cannot assign a <source> to a <target>".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stream that is not a well-formed sequence of records: a negative length, a length larger than
// the bytes left, or a record cut short by the end of the stream. The records read before the
// damaged one stay in the table.
class EHashStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// LoadFromFile / SaveToFile could not open or write the file (the message names it).
class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Texts resulting in the exceptions above, exactly as the program shows them.
inline constexpr const char* kModifyWhileIterating = "Can not modify a collection while iterating";
inline constexpr const char* kFixedWithSizeZero = "Hash table is fixed with size 0";
inline constexpr const char* kArgumentOutOfRange = "Argument out of range";

// Hashes over the text's bytes: h := rotl32(h, 5), then the low byte of h ^= c. An empty text
// hashes to 0. The ignore-case form folds only "A".."Z" to lower case before mixing.
uint32_t HashTextExact(std::string_view text);
uint32_t HashTextIgnoreCase(std::string_view text);

// Key comparers: byte equality, and equality ignoring the case of ASCII letters. Keys that differ
// only in the case of a non-ASCII letter are distinct keys (they also hash apart).
bool SameTextExact(std::string_view a, std::string_view b);
bool SameTextIgnoreCase(std::string_view a, std::string_view b);

// Banker's rounding of bucketCount x loadFactor: the threshold at which the next store grows.
int64_t ComputeThreshold(uint32_t bucketCount, double loadFactor);

// Bucket growth never goes past this many buckets; beyond it chains just get longer.
inline constexpr uint32_t kMaxBucketCount = 1u << 30;

class THashEnumerator;

// Notifications of TCustomHashTable::Notify.
enum class THashNotification { Added = 0, Removed = 1, ValueReplacing = 2, ValueReplaced = 3 };

// Buckets, counts, load factor, growth and the streaming skeleton. Keys and values are owned by
// the table as copies.
class TCustomHashTable {
 public:
  struct Node {
    uint32_t hash;  // computed once at insertion, reused by every rehash
    std::string key;
    std::string value;
  };
  // A bucket is its chain kept as an array with the head last: a walk compares the stored hashes
  // side by side and touches a node only on a hash match.
  struct Slot {
    uint32_t hash;
    Node* node;
  };
  using Chain = std::vector<Slot>;
  using KeyComparer = bool (*)(std::string_view, std::string_view);

  // Load factor must lie in [0.1, 7.0], else EArgumentOutOfRangeException. A bucket array is
  // allocated only for a capacity above 0; capacity 0 grows to 32 buckets on the first store.
  TCustomHashTable(uint32_t capacity, double loadFactor);
  virtual ~TCustomHashTable();  // frees every node and the bucket array
  TCustomHashTable(const TCustomHashTable&) = delete;
  TCustomHashTable& operator=(const TCustomHashTable&) = delete;

  // Store or replace. Grows first when Count >= Threshold (even when the key exists).
  // Raises ENotSupportedException while an enumerator exists or into a fixed table of size 0.
  void PutHashed(std::string_view key, std::string_view value, uint32_t hash);
  // The stored value, or nullptr. The pointer is valid until the next store, Clear or growth.
  const std::string* Find(std::string_view key, uint32_t hash) const;
  // Found flag; value is cleared first and set only when found.
  bool TryGetHashed(std::string_view key, uint32_t hash, std::string& value) const;
  bool ContainsHashed(std::string_view key, uint32_t hash) const;
  // Grows to GrowSize(BucketCount()) and relinks every node (chains may come out reversed).
  void Rehash();
  // Removes every pair and returns to the initial capacity. Refused while iterating.
  virtual void Clear();
  // Copies source into this table through source.AssignTo(*this); nullptr raises EConvertError.
  void Assign(const TCustomHashTable* source);
  // Host file paths. LoadFromFile raises EFileError when the file cannot be opened, and whatever
  // LoadFromStream raises. SaveToFile writes a temporary file beside the target and renames it,
  // so a failed save never leaves a half-written file.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;
  virtual void LoadFromStream(std::istream& stream) {}
  virtual void SaveToStream(std::ostream& stream) const {}

  int64_t Count() const { return count_; }
  uint32_t BucketCount() const { return bucketCount_; }
  uint32_t InitialCapacity() const { return initialCapacity_; }
  int64_t Threshold() const { return threshold_; }
  double LoadFactor() const { return loadFactor_; }
  bool FixedSize() const { return fixedSize_; }
  void SetFixedSize(bool fixed) { fixedSize_ = fixed; }
  bool HasBuckets() const { return buckets_ != nullptr; }
  // True while at least one enumerator is bound to the table.
  bool Iterating() const { return iterating_ > 0; }
  // Class name as used in the conversion error.
  virtual const char* ClassName() const { return "TCustomHashTable"; }

 protected:
  // Next bucket count: twice the current, 32 from 0, never past kMaxBucketCount.
  virtual uint32_t GrowSize(uint32_t current) const;
  // Base: raises EConvertError "Cannot assign a <this class> to a <target class>".
  virtual void AssignTo(TCustomHashTable& target) const;
  // Hook at the points where a node is added, removed or its value replaced. Empty here: the
  // table owns its texts by value, so no reference counts need taking.
  virtual void Notify(Node& node, THashNotification action) {}

  KeyComparer comparer_ = SameTextExact;

 private:
  friend class THashEnumerator;
  void CheckNotIterating() const;
  void FreeNodes();

  int64_t count_ = 0;
  uint32_t initialCapacity_;
  bool fixedSize_ = false;
  mutable int iterating_ = 0;  // a count: several enumerators may live at once
  double loadFactor_;
  int64_t threshold_ = 0;
  std::unique_ptr<Chain[]> buckets_;
  uint32_t bucketCount_ = 0;
};

// Adds the hash function and key comparer chosen by case sensitivity.
class TCustomStringHashTable : public TCustomHashTable {
 public:
  using HashFunction = uint32_t (*)(std::string_view);
  // caseSensitive: HashTextExact / SameTextExact; otherwise HashTextIgnoreCase / SameTextIgnoreCase.
  TCustomStringHashTable(bool caseSensitive, double loadFactor, uint32_t capacity);
  bool CaseSensitive() const { return caseSensitive_; }
  uint32_t HashOf(std::string_view key) const { return hash_(key); }
  bool SameKey(std::string_view a, std::string_view b) const { return comparer_(a, b); }
  const char* ClassName() const override { return "TCustomStringHashTable"; }

 protected:
  HashFunction hash_;

 private:
  bool caseSensitive_;
};

// The text-to-text table.
class TStringHashTable : public TCustomStringHashTable {
 public:
  struct TPair {
    std::string Key;
    std::string Value;
  };
  class TPairEnumerator;

  TStringHashTable(bool caseSensitive, double loadFactor, uint32_t capacity);

  // Ignores an empty name; otherwise PutHashed(name, value, hash(name)).
  void Put(std::string_view name, std::string_view value);
  // Found flag; value is cleared first and set only when found. An empty name is never found.
  bool TryGetValue(std::string_view name, std::string& value) const;
  // The stored value or nullptr (valid until the next store, Clear or growth).
  const std::string* FindValue(std::string_view name) const;
  // False for an empty name.
  bool ContainsKey(std::string_view name) const;
  // A new enumerator bound to this table; while it lives, stores and Clear raise. It must be
  // destroyed before the table.
  std::unique_ptr<TPairEnumerator> GetEnumerator() const;

  // Stream format, no header and no count, repeated to the end of the stream:
  //   int32 LE key length n, n key bytes, int32 LE value length m, m value bytes.
  // Loading clears the table first and Puts each record (later records replace earlier ones,
  // empty keys are dropped). A negative length, a length beyond the bytes left or a record cut
  // short raises EHashStreamError after keeping the records read so far; nothing larger than the
  // bytes left is ever allocated.
  void LoadFromStream(std::istream& stream) override;
  void SaveToStream(std::ostream& stream) const override;
  // The same two on memory, for callers that already hold the bytes.
  void LoadFromBytes(std::string_view bytes);
  std::string SaveToBytes() const;

  const char* ClassName() const override { return "TStringHashTable"; }

 protected:
  // Clears the target and Puts every pair in enumeration order; the target must be a
  // TStringHashTable (it keeps its own case sensitivity), else the conversion error.
  void AssignTo(TCustomHashTable& target) const override;
};

// A position in a table: bucket 0 to the last, each chain from its head.
class THashEnumerator {
 public:
  explicit THashEnumerator(const TCustomHashTable& table);
  virtual ~THashEnumerator();
  THashEnumerator(const THashEnumerator&) = delete;
  THashEnumerator& operator=(const THashEnumerator&) = delete;
  // Steps to the next node; true when a node is current.
  bool MoveNext();

 protected:
  const TCustomHashTable::Node* current_ = nullptr;

 private:
  const TCustomHashTable& table_;
  uint32_t bucketIndex_ = 0;  // the next bucket to enter
  size_t slot_ = 0;           // the current node's place in its bucket's chain
};

class TStringHashTable::TPairEnumerator : public THashEnumerator {
 public:
  using THashEnumerator::THashEnumerator;
  // Copies the current node's key and value into the pair.
  void GetCurrent(TPair& pair) const;
  const std::string& CurrentKey() const { return current_->key; }
  const std::string& CurrentValue() const { return current_->value; }
};

}  // namespace wyx::support
