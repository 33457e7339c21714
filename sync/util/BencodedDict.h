// The in-memory bencode value: nothing, an integer, a byte string, a list of
// values or a dictionary from byte-string keys to values. Marker records read
// from disk are decoded into it and pipe commands are built in it.
//
// A value owns its payload and everything inside it; copies are deep. Every
// walk over nested values (destruction, copy, decoding, encoding) iterates,
// so no nesting depth can exhaust the stack.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sync/util/IBencParser.h"

struct GrowBuffer;

enum class BencKind : uint8_t {
  None = 0,
  Int32 = 1,  // stored sign-extended, so the payload reads as a 64-bit integer
  Int64 = 2,
  String = 3,
  List = 4,
  Dictionary = 5,
  RawInteger = 0xFE,  // 64 bits kept as they are, encoded like an integer
  Marker = 0xFD,      // the kind alone; encoded as nothing
};

// Key order of dictionaries: the keys compared as C strings (unsigned bytes,
// up to the first NUL of either), so keys that agree up to a NUL are the same
// key, and a proper prefix sorts first.
struct CStrLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
  }
};

class BencodedDict;
// Frees a heap byte string of a String value.
void DeleteString(std::string* text);

class BencodedDict {
 public:
  using List = std::vector<BencodedDict>;
  using Dict = std::map<std::string, BencodedDict, CStrLess>;

  BencodedDict() noexcept = default;
  // Deep copy.
  BencodedDict(const BencodedDict& source);
  BencodedDict& operator=(const BencodedDict& source) {
    CopyFrom(source);
    return *this;
  }
  // The source is left None.
  BencodedDict(BencodedDict&& source) noexcept : payload_(source.payload_), kind_(source.kind_) {
    source.payload_ = 0;
    source.kind_ = BencKind::None;
  }
  BencodedDict& operator=(BencodedDict&& source) noexcept {
    MoveAssign(source);
    return *this;
  }
  ~BencodedDict() { Reset(); }

  BencKind kind() const { return kind_; }
  // The integer of Int32, Int64 and RawInteger values.
  int64_t payload() const { return payload_; }
  bool IsContainer() const { return kind_ == BencKind::List || kind_ == BencKind::Dictionary; }

  // Frees the payload by kind and makes the value None (an integer's payload
  // bits stay).
  void Reset() noexcept;
  // Makes an empty Dictionary. Meant for a value that holds nothing: it frees
  // nothing first.
  void MakeDictionary();
  // Makes an empty List, freeing what the value held.
  void MakeList();
  // Takes the source's payload and kind; the source becomes None. Moving a
  // value into itself leaves it None.
  void MoveAssign(BencodedDict& source) noexcept;
  // Replaces the value by a deep copy of the source.
  void CopyFrom(const BencodedDict& source);
  void SetInt32(int32_t value);
  void SetInt64(int64_t value);
  // Makes a String holding a copy of the bytes.
  void SetString(const void* bytes, size_t length);
  // Frees a List's or Dictionary's content and leaves a null payload.
  void DestroyList() noexcept;
  void DestroyDict() noexcept;

  // The payload objects, or null when the value is of another kind or holds
  // nothing.
  const std::string* GetString() const;
  List* GetList();
  const List* GetList() const;
  Dict* GetDict();
  const Dict* GetDict() const;

  // Moves the item in at the end of a List (the item becomes None); returns
  // the stored item, or null when this value is no List.
  BencodedDict* AppendItem(BencodedDict& item);

  // The value stored under key (null is the empty key), or null when this is
  // no Dictionary or lacks the key.
  BencodedDict* Find(const char* key);
  const BencodedDict* Find(const char* key) const;
  BencodedDict* FindKey(const std::string& key);
  const BencodedDict* FindKey(const std::string& key) const;
  // Stores value under key unless the key is present already. The value is
  // always taken (left None); returns the value stored under the key (the new
  // or the existing one), or null when this value is no Dictionary.
  BencodedDict* Insert(const char* key, BencodedDict& value);
  BencodedDict* InsertInt(const char* key, int32_t value);

  // The low 32 bits of the integer under key; 0 when it is missing or no
  // integer.
  int32_t GetInt(const char* key) const;
  // The whole 64-bit integer under "qms_status"; 0 otherwise.
  int64_t GetStatus() const;
  // A String's UTF-8 bytes as UTF-16 (the ANSI code page when UTF-8 yields
  // nothing); empty for every other kind.
  std::wstring GetText() const;

  // Decoding. The token's value replaces this value; false (value unchanged)
  // for a token that carries none. A length of all ones means up to the NUL.
  bool FromToken(BencToken token, const char* start, uint64_t length);
  // Reads one top-level List or Dictionary; bytes after it are never read.
  // On false the value is None.
  bool Parse(IBencParser* parser);
  // Fill this List or Dictionary until it ends (descend null) or a nested
  // container starts (descend points to it); false on malformed input.
  bool ParseListItems(IBencParser* parser, BencodedDict** descend);
  bool ParseDictItems(IBencParser* parser, BencodedDict** descend);

  // Appends the bencode text of value to out (1-byte elements).
  static void Encode(GrowBuffer* out, const BencodedDict& value);

 private:
  void CopyString(const BencodedDict& source);
  void CopyList(const BencodedDict& source);
  void CopyDict(const BencodedDict& source);
  // Takes over a container built elsewhere, freeing what this value held.
  void Install(BencKind kind, int64_t payload) noexcept;
  // Frees a List or Dictionary payload and all below it, without recursion
  // and without allocating.
  static void DestroyTree(BencKind kind, int64_t payload) noexcept;
  // Makes the None target a deep copy of source, without recursion.
  static void CopyTree(const BencodedDict& source, BencodedDict* target);

  int64_t payload_ = 0;
  BencKind kind_ = BencKind::None;
};
