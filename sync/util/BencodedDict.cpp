#include "sync/util/BencodedDict.h"

#include <cstdlib>
#include <new>
#include <tuple>
#include <utility>

#include "sync/util/TextConversion.h"
#include "sync/util/string/strfmt.h"

namespace {

// The payload is 64 bits wide in both builds; pointers are kept
// zero-extended in it.
template <typename T>
T* PayloadAs(int64_t payload) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(static_cast<uint64_t>(payload)));
}

int64_t PayloadOf(const void* object) {
  return static_cast<int64_t>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)));
}

}  // namespace

void DeleteString(std::string* text) { delete text; }

BencodedDict::BencodedDict(const BencodedDict& source) { CopyFrom(source); }

void BencodedDict::Reset() noexcept {
  switch (kind_) {
    case BencKind::String:
      if (payload_ != 0) DeleteString(PayloadAs<std::string>(payload_));
      payload_ = 0;
      break;
    case BencKind::List:
      DestroyList();
      break;
    case BencKind::Dictionary:
      DestroyDict();
      break;
    default:
      break;
  }
  kind_ = BencKind::None;
}

void BencodedDict::DestroyList() noexcept {
  if (kind_ != BencKind::List || payload_ == 0) return;
  DestroyTree(kind_, payload_);
  payload_ = 0;
}

void BencodedDict::DestroyDict() noexcept {
  if (kind_ != BencKind::Dictionary || payload_ == 0) return;
  DestroyTree(kind_, payload_);
  payload_ = 0;
}

// Depth-first, by link reversal: when the walk steps down into a nested
// container, the parent's slot that held it is overwritten with the link to
// the parent's own parent. The slot is the parent's last list item or first
// dictionary entry, so climbing back finds it again, reads the link and drops
// the slot. Leaves are freed as they are met; a container is freed once empty.
void BencodedDict::DestroyTree(BencKind kind, int64_t payload) noexcept {
  BencKind parentKind = BencKind::None;
  int64_t parentPayload = 0;
  for (;;) {
    BencodedDict* nested = nullptr;
    if (kind == BencKind::List) {
      List* list = PayloadAs<List>(payload);
      while (!list->empty()) {
        BencodedDict& last = list->back();
        if (last.IsContainer() && last.payload_ != 0) {
          nested = &last;
          break;
        }
        list->pop_back();
      }
    } else {
      Dict* dict = PayloadAs<Dict>(payload);
      while (!dict->empty()) {
        BencodedDict& first = dict->begin()->second;
        if (first.IsContainer() && first.payload_ != 0) {
          nested = &first;
          break;
        }
        dict->erase(dict->begin());
      }
    }

    if (nested != nullptr) {
      BencKind childKind = nested->kind_;
      int64_t childPayload = nested->payload_;
      nested->kind_ = parentKind;
      nested->payload_ = parentPayload;
      parentKind = kind;
      parentPayload = payload;
      kind = childKind;
      payload = childPayload;
      continue;
    }

    if (kind == BencKind::List) {
      delete PayloadAs<List>(payload);
    } else {
      delete PayloadAs<Dict>(payload);
    }
    if (parentKind == BencKind::None) return;

    kind = parentKind;
    payload = parentPayload;
    BencodedDict* link;
    if (kind == BencKind::List) {
      link = &PayloadAs<List>(payload)->back();
    } else {
      link = &PayloadAs<Dict>(payload)->begin()->second;
    }
    parentKind = link->kind_;
    parentPayload = link->payload_;
    link->kind_ = BencKind::None;
    link->payload_ = 0;
    if (kind == BencKind::List) {
      PayloadAs<List>(payload)->pop_back();
    } else {
      Dict* dict = PayloadAs<Dict>(payload);
      dict->erase(dict->begin());
    }
  }
}

void BencodedDict::MakeDictionary() {
  Dict* dict = new Dict();
  payload_ = PayloadOf(dict);
  kind_ = BencKind::Dictionary;
}

void BencodedDict::MakeList() { Install(BencKind::List, PayloadOf(new List())); }

void BencodedDict::Install(BencKind kind, int64_t payload) noexcept {
  Reset();
  kind_ = kind;
  payload_ = payload;
}

void BencodedDict::MoveAssign(BencodedDict& source) noexcept {
  if (&source == this) {
    Reset();
    payload_ = 0;
    return;
  }
  // Detach the source first: it may lie inside what Reset frees.
  BencKind kind = source.kind_;
  int64_t payload = source.payload_;
  source.kind_ = BencKind::None;
  source.payload_ = 0;
  Install(kind, payload);
}

void BencodedDict::CopyFrom(const BencodedDict& source) {
  if (&source == this) return;
  // Each branch builds the copy before it frees what this value held, so the
  // source may even lie inside this value.
  switch (source.kind_) {
    case BencKind::Int32:
      SetInt32(static_cast<int32_t>(source.payload_));
      break;
    case BencKind::Int64:
      SetInt64(source.payload_);
      break;
    case BencKind::String:
      CopyString(source);
      break;
    case BencKind::List:
      CopyList(source);
      break;
    case BencKind::Dictionary:
      CopyDict(source);
      break;
    case BencKind::Marker:
      Install(BencKind::Marker, 0);
      break;
    case BencKind::RawInteger:
      Install(BencKind::RawInteger, source.payload_);
      break;
    default:
      Reset();
      break;
  }
}

void BencodedDict::CopyString(const BencodedDict& source) {
  const std::string* text = source.GetString();
  Install(BencKind::String, text != nullptr ? PayloadOf(new std::string(*text)) : 0);
}

void BencodedDict::CopyList(const BencodedDict& source) {
  BencodedDict copy;
  CopyTree(source, &copy);
  MoveAssign(copy);
}

void BencodedDict::CopyDict(const BencodedDict& source) {
  BencodedDict copy;
  CopyTree(source, &copy);
  MoveAssign(copy);
}

// Containers wait on an explicit stack until their turn; each one is filled
// completely (list storage reserved up front, map nodes never move), so the
// waiting targets' addresses stay valid. The target is a complete value at
// every step: if an allocation throws, its destructor frees what was built.
void BencodedDict::CopyTree(const BencodedDict& source, BencodedDict* target) {
  struct Pending {
    const BencodedDict* source;
    BencodedDict* target;
  };
  std::vector<Pending> pending;

  // Copies a leaf; a container gets its kind now and its content later.
  auto copyShallow = [&pending](const BencodedDict& from, BencodedDict* to) {
    switch (from.kind_) {
      case BencKind::Int32:
        to->payload_ = static_cast<int32_t>(from.payload_);
        to->kind_ = from.kind_;
        break;
      case BencKind::Int64:
      case BencKind::RawInteger:
        to->payload_ = from.payload_;
        to->kind_ = from.kind_;
        break;
      case BencKind::String:
        if (from.payload_ != 0)
          to->payload_ = PayloadOf(new std::string(*PayloadAs<std::string>(from.payload_)));
        to->kind_ = BencKind::String;
        break;
      case BencKind::Marker:
        to->kind_ = BencKind::Marker;
        break;
      case BencKind::List:
      case BencKind::Dictionary:
        to->kind_ = from.kind_;
        if (from.payload_ != 0) pending.push_back(Pending{&from, to});
        break;
      default:
        break;
    }
  };

  copyShallow(source, target);
  while (!pending.empty()) {
    Pending job = pending.back();
    pending.pop_back();
    if (job.source->kind_ == BencKind::List) {
      const List& from = *PayloadAs<List>(job.source->payload_);
      List* to = new List();
      job.target->payload_ = PayloadOf(to);
      to->reserve(from.size());
      for (const BencodedDict& item : from) {
        to->emplace_back();
        copyShallow(item, &to->back());
      }
    } else {
      const Dict& from = *PayloadAs<Dict>(job.source->payload_);
      Dict* to = new Dict();
      job.target->payload_ = PayloadOf(to);
      for (const auto& entry : from) {
        auto placed = to->emplace_hint(to->end(), std::piecewise_construct,
                                       std::forward_as_tuple(entry.first), std::forward_as_tuple());
        copyShallow(entry.second, &placed->second);
      }
    }
  }
}

void BencodedDict::SetInt32(int32_t value) {
  Reset();
  kind_ = BencKind::Int32;
  payload_ = value;
}

void BencodedDict::SetInt64(int64_t value) {
  Reset();
  kind_ = BencKind::Int64;
  payload_ = value;
}

void BencodedDict::SetString(const void* bytes, size_t length) {
  std::string* text =
      length != 0 ? new std::string(static_cast<const char*>(bytes), length) : new std::string();
  Install(BencKind::String, PayloadOf(text));
}

const std::string* BencodedDict::GetString() const {
  return kind_ == BencKind::String ? PayloadAs<std::string>(payload_) : nullptr;
}

BencodedDict::List* BencodedDict::GetList() {
  return kind_ == BencKind::List ? PayloadAs<List>(payload_) : nullptr;
}

const BencodedDict::List* BencodedDict::GetList() const {
  return kind_ == BencKind::List ? PayloadAs<List>(payload_) : nullptr;
}

BencodedDict::Dict* BencodedDict::GetDict() {
  return kind_ == BencKind::Dictionary ? PayloadAs<Dict>(payload_) : nullptr;
}

const BencodedDict::Dict* BencodedDict::GetDict() const {
  return kind_ == BencKind::Dictionary ? PayloadAs<Dict>(payload_) : nullptr;
}

BencodedDict* BencodedDict::AppendItem(BencodedDict& item) {
  // Taken before the list grows: the item may be one of its own entries.
  BencodedDict taken(std::move(item));
  List* list = GetList();
  if (list == nullptr) return nullptr;
  list->push_back(std::move(taken));
  return &list->back();
}

BencodedDict* BencodedDict::Find(const char* key) {
  return const_cast<BencodedDict*>(static_cast<const BencodedDict*>(this)->Find(key));
}

const BencodedDict* BencodedDict::Find(const char* key) const {
  if (GetDict() == nullptr) return nullptr;
  return FindKey(std::string(key != nullptr ? key : ""));
}

BencodedDict* BencodedDict::FindKey(const std::string& key) {
  return const_cast<BencodedDict*>(static_cast<const BencodedDict*>(this)->FindKey(key));
}

const BencodedDict* BencodedDict::FindKey(const std::string& key) const {
  const Dict* dict = GetDict();
  if (dict == nullptr) return nullptr;
  auto found = dict->find(key);
  return found != dict->end() ? &found->second : nullptr;
}

BencodedDict* BencodedDict::Insert(const char* key, BencodedDict& value) {
  std::string name(key != nullptr ? key : "");
  BencodedDict taken;
  taken.MoveAssign(value);
  Dict* dict = GetDict();
  if (dict == nullptr) return nullptr;
  // An existing entry wins; the taken value then dies with this scope.
  auto placed = dict->try_emplace(std::move(name), std::move(taken));
  return &placed.first->second;
}

BencodedDict* BencodedDict::InsertInt(const char* key, int32_t value) {
  BencodedDict number;
  number.SetInt32(value);
  return Insert(key, number);
}

int32_t BencodedDict::GetInt(const char* key) const {
  const BencodedDict* value = Find(key);
  if (value == nullptr || (value->kind_ != BencKind::Int32 && value->kind_ != BencKind::Int64))
    return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value->payload_)));
}

int64_t BencodedDict::GetStatus() const {
  const BencodedDict* value = Find("qms_status");
  if (value == nullptr || (value->kind_ != BencKind::Int32 && value->kind_ != BencKind::Int64))
    return 0;
  return value->payload_;
}

std::wstring BencodedDict::GetText() const {
  const std::string* bytes = GetString();
  if (bytes == nullptr) return std::wstring();
  std::wstring text;
  TakeWideString(text, ToWide(0, bytes->data(), bytes->size()));
  return text;
}
