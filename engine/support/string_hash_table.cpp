// String hash table: chaining with stored hashes, growth by load factor, the record stream.
#include "engine/support/string_hash_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "platform/win/files.h"
#include "platform/win/text.h"

namespace wyx::support {

namespace {

// A 32-bit rotate left by 5: the top five bits wrap to the bottom, so no input bit is shifted out.
inline uint32_t Rotl5(uint32_t h) { return (h << 5) | (h >> 27); }

}  // namespace

uint32_t HashTextExact(std::string_view text) {
  uint32_t h = 0;
  // Worked example for "ab": 0 gives 0x61, then rotl5(0x61) = 0xC20 and 0xC20 ^ 0x62 = 0xC42.
  for (unsigned char c : text) h = Rotl5(h) ^ c;
  return h;
}

uint32_t HashTextIgnoreCase(std::string_view text) {
  uint32_t h = 0;
  // Folding before mixing makes "ABC" and "abc" hash alike, in step with SameTextIgnoreCase.
  for (char c : text) h = Rotl5(h) ^ static_cast<unsigned char>(win::AsciiLower(c));
  return h;
}

bool SameTextExact(std::string_view a, std::string_view b) { return a == b; }

bool SameTextIgnoreCase(std::string_view a, std::string_view b) { return win::EqualsNoCase(a, b); }

int64_t ComputeThreshold(uint32_t bucketCount, double loadFactor) {
  // Halves go to the even neighbour, as the runtime's Round does.
  const double x = static_cast<double>(bucketCount) * loadFactor;
  // Example: 3 buckets at 0.5 gives 1.5; the floor 1 is odd, so the result is 2. 5 buckets at 0.5
  // gives 2.5; the floor 2 is even, so it stays 2.
  double r = std::floor(x);
  const double diff = x - r;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return static_cast<int64_t>(r);
}

// ---- TCustomHashTable ------------------------------------------------------------------------

TCustomHashTable::TCustomHashTable(uint32_t capacity, double loadFactor)
    : initialCapacity_(capacity), loadFactor_(loadFactor) {
  // Written as a negated range test so that a NaN load factor is also refused.
  if (!(loadFactor >= 0.1 && loadFactor <= 7.0)) throw EArgumentOutOfRangeException(kArgumentOutOfRange);
  bucketCount_ = capacity;
  threshold_ = ComputeThreshold(capacity, loadFactor);
  // With capacity 0 the threshold is also 0, so the first store calls Rehash and gets 32 buckets.
  if (capacity > 0) buckets_.reset(new Chain[capacity]);
}

TCustomHashTable::~TCustomHashTable() { FreeNodes(); }

void TCustomHashTable::FreeNodes() {
  if (!buckets_) return;
  // Stopping once count_ reaches 0 skips the trailing empty buckets. Removed is notified before
  // each node is deleted.
  for (uint32_t i = 0; i < bucketCount_ && count_ > 0; ++i) {
    Chain& chain = buckets_[i];
    while (!chain.empty()) {
      Node* node = chain.back().node;
      chain.pop_back();
      --count_;
      Notify(*node, THashNotification::Removed);
      delete node;
    }
  }
  buckets_.reset();
}

void TCustomHashTable::CheckNotIterating() const {
  if (iterating_ > 0) throw ENotSupportedException(kModifyWhileIterating);
}

uint32_t TCustomHashTable::GrowSize(uint32_t current) const {
  if (current == 0) return 32;
  // This early return also keeps current * 2 below 2^32 on the next line.
  if (current >= kMaxBucketCount) return current;
  return current * 2 > kMaxBucketCount ? kMaxBucketCount : current * 2;
}

void TCustomHashTable::PutHashed(std::string_view key, std::string_view value, uint32_t hash) {
  CheckNotIterating();
  // The growth check runs before the key lookup, so replacing an existing key can still trigger a
  // rehash. In a fixed-size table the chains simply get longer.
  if (count_ >= threshold_ && !fixedSize_) Rehash();
  // Reached only by a fixed-size table that never had buckets, such as one of capacity 0.
  if (!buckets_) throw ENotSupportedException(kFixedWithSizeZero);
  Chain& chain = buckets_[hash % bucketCount_];
  // Walks from the head, stored last, toward older nodes. Stored hashes are compared first, so
  // comparer_ runs only on a hash match.
  for (size_t i = chain.size(); i-- > 0;) {
    Node* node = chain[i].node;
    if (chain[i].hash == hash && comparer_(node->key, key)) {
      Notify(*node, THashNotification::ValueReplacing);
      node->value.assign(value.data(), value.size());
      Notify(*node, THashNotification::ValueReplaced);
      return;
    }
  }
  Node* node = new Node{hash, std::string(key), std::string(value)};
  // The new node becomes the chain's head, the first slot that Find and the enumerator visit.
  chain.push_back(Slot{hash, node});
  ++count_;
  Notify(*node, THashNotification::Added);
}

const std::string* TCustomHashTable::Find(std::string_view key, uint32_t hash) const {
  if (!buckets_) return nullptr;
  const Chain& chain = buckets_[hash % bucketCount_];
  for (size_t i = chain.size(); i-- > 0;)
    if (chain[i].hash == hash && comparer_(chain[i].node->key, key)) return &chain[i].node->value;
  return nullptr;
}

bool TCustomHashTable::TryGetHashed(std::string_view key, uint32_t hash, std::string& value) const {
  // Cleared even on a miss, so a caller never sees a stale value.
  value.clear();
  const std::string* found = Find(key, hash);
  if (!found) return false;
  value = *found;
  return true;
}

bool TCustomHashTable::ContainsHashed(std::string_view key, uint32_t hash) const {
  return Find(key, hash) != nullptr;
}

void TCustomHashTable::Rehash() {
  const uint32_t newCount = GrowSize(bucketCount_);
  // At kMaxBucketCount nothing changes and the threshold stays, so every later store calls Rehash
  // and returns here cheaply.
  if (newCount == bucketCount_) return;
  std::unique_ptr<Chain[]> fresh(new Chain[newCount]);
  threshold_ = ComputeThreshold(newCount, loadFactor_);
  if (buckets_) {
    for (uint32_t i = 0; i < bucketCount_; ++i) {
      const Chain& chain = buckets_[i];
      // Only the slots are copied; nodes keep their addresses and their stored hashes, so no key
      // is rehashed. Walking each old chain head-first while appending reverses it.
      for (size_t j = chain.size(); j-- > 0;) fresh[chain[j].hash % newCount].push_back(chain[j]);
    }
  }
  buckets_ = std::move(fresh);
  bucketCount_ = newCount;
}

void TCustomHashTable::Clear() {
  CheckNotIterating();
  FreeNodes();
  // Returns to the constructor's state: capacity 0 again means no bucket array and threshold 0.
  bucketCount_ = initialCapacity_;
  if (initialCapacity_ > 0) {
    buckets_.reset(new Chain[initialCapacity_]);
    threshold_ = ComputeThreshold(initialCapacity_, loadFactor_);
  } else {
    threshold_ = 0;
  }
  count_ = 0;
}

void TCustomHashTable::Assign(const TCustomHashTable* source) {
  if (!source) throw EConvertError(std::string("Cannot assign a nil to a ") + ClassName());
  // Double dispatch: the source's class decides whether it can fill this table.
  source->AssignTo(*this);
}

void TCustomHashTable::AssignTo(TCustomHashTable& target) const {
  throw EConvertError(std::string("Cannot assign a ") + ClassName() + " to a " + target.ClassName());
}

void TCustomHashTable::LoadFromFile(const std::string& fileName) {
  // Binary mode keeps the length fields byte for byte.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EFileError("Cannot open file \"" + fileName + "\"");
  LoadFromStream(in);
}

void TCustomHashTable::SaveToFile(const std::string& fileName) const {
  // Replaced whole, so a failure never leaves a half-written file.
  std::ostringstream out(std::ios::binary);
  // The whole stream is built in memory first, so a serialising failure leaves the target file
  // untouched.
  SaveToStream(out);
  if (!out || win::ReplaceHostFile(fileName, out.view(), 0600) != 0)
    throw EFileError("Cannot create file \"" + fileName + "\"");
}

// ---- TCustomStringHashTable / TStringHashTable ------------------------------------------------

TCustomStringHashTable::TCustomStringHashTable(bool caseSensitive, double loadFactor, uint32_t capacity)
    : TCustomHashTable(capacity, loadFactor),
      hash_(caseSensitive ? HashTextExact : HashTextIgnoreCase),
      caseSensitive_(caseSensitive) {
  // comparer_ belongs to the base class and cannot appear in this initialiser list, so it is set
  // here.
  comparer_ = caseSensitive ? SameTextExact : SameTextIgnoreCase;
}

TStringHashTable::TStringHashTable(bool caseSensitive, double loadFactor, uint32_t capacity)
    : TCustomStringHashTable(caseSensitive, loadFactor, capacity) {}

void TStringHashTable::Put(std::string_view name, std::string_view value) {
  // Empty names are dropped silently, which is also how LoadFromBytes skips records with empty
  // keys.
  if (name.empty()) return;
  PutHashed(name, value, hash_(name));
}

bool TStringHashTable::TryGetValue(std::string_view name, std::string& value) const {
  value.clear();
  if (name.empty()) return false;
  return TryGetHashed(name, hash_(name), value);
}

const std::string* TStringHashTable::FindValue(std::string_view name) const {
  if (name.empty()) return nullptr;
  return Find(name, hash_(name));
}

bool TStringHashTable::ContainsKey(std::string_view name) const {
  if (name.empty()) return false;
  return ContainsHashed(name, hash_(name));
}

std::unique_ptr<TStringHashTable::TPairEnumerator> TStringHashTable::GetEnumerator() const {
  return std::make_unique<TPairEnumerator>(*this);
}

void TStringHashTable::AssignTo(TCustomHashTable& target) const {
  // A target of another class falls through to the base, which raises the conversion error.
  auto* other = dynamic_cast<TStringHashTable*>(&target);
  if (!other) {
    TCustomStringHashTable::AssignTo(target);
    return;
  }
  if (other == this) return;  // clearing first would lose the pairs being copied
  // Puts go into the target's own hash and comparer. Two source keys differing only in case merge
  // in an ignore-case target, and the one enumerated later wins.
  other->Clear();
  // The enumerator binds the source, not the target, so the Puts into other are allowed.
  auto e = GetEnumerator();
  while (e->MoveNext()) other->Put(e->CurrentKey(), e->CurrentValue());
}

namespace {

void PutLength(std::string& out, size_t n) {
  // SaveToBytes limits n to INT32_MAX, so it fits the non-negative int32 range that LoadFromBytes
  // accepts.
  const uint32_t v = static_cast<uint32_t>(n);
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  // Little-endian: for example 258 is written as the bytes 02 01 00 00.
  out.append(b, 4);
}

}  // namespace

std::string TStringHashTable::SaveToBytes() const {
  std::string out;
  auto e = GetEnumerator();
  // The bound enumerator makes any store during the save raise. Example record: key "a" and value
  // "bc" become 01 00 00 00 61 02 00 00 00 62 63, 11 bytes.
  while (e->MoveNext()) {
    const std::string& k = e->CurrentKey();
    const std::string& v = e->CurrentValue();
    if (k.size() > INT32_MAX || v.size() > INT32_MAX)
      throw EHashStreamError("Text too long for a hash table stream");
    PutLength(out, k.size());
    out += k;
    PutLength(out, v.size());
    out += v;
  }
  return out;
}

void TStringHashTable::SaveToStream(std::ostream& stream) const {
  const std::string bytes = SaveToBytes();
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void TStringHashTable::LoadFromBytes(std::string_view bytes) {
  // Clear raises while an enumerator is bound, before any byte is read.
  Clear();
  size_t pos = 0;
  // Reads one length field and checks it against what is left; returns the length.
  auto readLength = [&](const char* what) -> size_t {
    // pos never exceeds bytes.size(), so this subtraction cannot wrap.
    if (bytes.size() - pos < 4)
      throw EHashStreamError("Hash table stream is cut short at byte " + std::to_string(pos));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    // A set top bit makes the int32 negative, for example bytes FF FF FF FF read as -1.
    if (n < 0)
      throw EHashStreamError(std::string("Hash table stream has a negative ") + what + " length at byte " +
                             std::to_string(pos));
    pos += 4;
    if (static_cast<size_t>(n) > bytes.size() - pos)
      throw EHashStreamError(std::string("Hash table stream has a ") + what + " length beyond its end at byte " +
                             std::to_string(pos - 4));
    return static_cast<size_t>(n);
  };
  // A key that ends exactly at the end of the stream still needs a value length, so its readLength
  // call raises "cut short".
  while (pos < bytes.size()) {
    const size_t keyLen = readLength("key");
    const std::string_view key = bytes.substr(pos, keyLen);
    pos += keyLen;
    const size_t valueLen = readLength("value");
    const std::string_view value = bytes.substr(pos, valueLen);
    pos += valueLen;
    // Records stored before a later error remain in the table, because nothing is rolled back.
    Put(key, value);
  }
}

void TStringHashTable::LoadFromStream(std::istream& stream) {
  // Reading the rest first bounds every allocation by the bytes the stream really holds.
  const std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  LoadFromBytes(bytes);
}

// ---- enumerators ------------------------------------------------------------------------------

THashEnumerator::THashEnumerator(const TCustomHashTable& table) : table_(table) { ++table_.iterating_; }

// iterating_ is mutable, so even a const table counts its enumerators.
THashEnumerator::~THashEnumerator() { --table_.iterating_; }

bool THashEnumerator::MoveNext() {
  if (current_) {
    current_ = nullptr;
    // bucketIndex_ already points past the current bucket, so bucketIndex_ - 1 is the chain being
    // walked. The walk steps from its head, stored last, toward index 0.
    if (slot_ > 0) current_ = table_.buckets_[bucketIndex_ - 1][--slot_].node;
  }
  // Also the first step, when no node is current yet. A bucket holding [A, B] yields B, then A.
  // Once past the end this keeps returning false.
  while (!current_ && bucketIndex_ < table_.bucketCount_) {
    const TCustomHashTable::Chain& chain = table_.buckets_[bucketIndex_++];
    if (!chain.empty()) {
      slot_ = chain.size() - 1;
      current_ = chain[slot_].node;
    }
  }
  return current_ != nullptr;
}

void TStringHashTable::TPairEnumerator::GetCurrent(TPair& pair) const {
  // Copies the strings, so the pair outlives later changes to the table.
  pair.Key = current_->key;
  pair.Value = current_->value;
}

}  // namespace wyx::support
