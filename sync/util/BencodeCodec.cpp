// Bencode text to BencodedDict values and back: the iterative decoder over an
// IBencParser and the encoder into a GrowBuffer.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sync/util/BencodedDict.h"
#include "sync/util/string/GrowBuffer.h"
#include "sync/util/string/strfmt.h"

namespace {

// The number that an optional '-' and the digits at the start of the token
// text spell, saturated to the 64-bit range. Reads at most length bytes (the
// token text is not NUL-terminated); all ones stops at the first non-digit.
int64_t DecimalPrefix(const char* text, uint64_t length) {
  uint64_t at = 0;
  bool negative = false;
  if (at < length && text[at] == '-') {
    negative = true;
    ++at;
  }
  // A negative number may reach 2^63, one more than a positive one.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at) {
    uint64_t digit = static_cast<uint64_t>(text[at] - '0');
    // The test comes before the multiplication, so nothing wraps. With the positive limit
    // 9223372036854775807 and digit 8, any magnitude above 922337203685477579 saturates. Once at
    // the limit, further digits keep it there.
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  // 2^63 does not fit in int64_t, so it cannot be cast and negated like the others.
  return magnitude == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(magnitude);
}

// Decoder stack of the containers still being filled, on the heap.
class PendingStack {
 public:
  PendingStack() = default;
  PendingStack(const PendingStack&) = delete;
  PendingStack& operator=(const PendingStack&) = delete;
  ~PendingStack() { std::free(items_); }

  // False when memory runs out; the stack then still holds and owns its old block, because a
  // failed realloc leaves it alone. Capacity goes from 0 to 16, then doubles.
  bool Push(BencodedDict* value) {
    if (count_ == capacity_) {
      size_t grown = capacity_ * 2;
      if (grown < count_ + 1) grown = count_ + 1;
      if (grown < 16) grown = 16;
      if (grown > SIZE_MAX / sizeof(BencodedDict*)) return false;
      void* block = std::realloc(items_, grown * sizeof(BencodedDict*));
      if (block == nullptr) return false;
      items_ = static_cast<BencodedDict**>(block);
      capacity_ = grown;
    }
    items_[count_++] = value;
    return true;
  }
  // Pop and Top need a non-empty stack; Parse checks Empty first.
  void Pop() { --count_; }
  bool Empty() const { return count_ == 0; }
  BencodedDict* Top() const { return items_[count_ - 1]; }

 private:
  BencodedDict** items_ = nullptr;
  size_t capacity_ = 0;
  size_t count_ = 0;
};

void AppendByte(GrowBuffer* out, char byte) { out->Append(&byte, 1, 1); }

// count is the formatter's result. The test keeps a negative one from turning into a huge unsigned
// length.
void AppendCount(GrowBuffer* out, const char* scratch, int32_t count) {
  if (count > 0) out->Append(scratch, static_cast<uint64_t>(count), 1);
}

}  // namespace

// Builds the value aside and moves it in at the end, so a token that starts no value returns false
// and leaves this object as it was. A container token yields an empty container, whose items Parse
// fills in later.
bool BencodedDict::FromToken(BencToken token, const char* start, uint64_t length) {
  BencodedDict made;
  switch (token) {
    case BencToken::Integer:
      made.SetInt64(DecimalPrefix(start, length));
      break;
    case BencToken::String:
      // A length of all ones marks NUL-terminated text; with any other length the string may
      // contain NULs.
      made.SetString(start,
                     length == UINT64_MAX ? std::strlen(start) : static_cast<size_t>(length));
      break;
    case BencToken::ListStart:
      made.MakeList();
      break;
    case BencToken::DictStart:
      made.MakeDictionary();
      break;
    default:
      return false;
  }
  MoveAssign(made);
  return true;
}

// Only a list or dictionary is accepted at the top. For "d1:ali1eee" the dictionary is pushed, key
// "a" opens a list, which is pushed and takes 1; its 'e' pops it, and the last 'e' pops the
// dictionary. Input after that closing 'e' is not read.
bool BencodedDict::Parse(IBencParser* parser) {
  Reset();
  const char* start = nullptr;
  uint64_t length = 0;
  BencToken token = parser->NextToken(&start, &length);
  if (token != BencToken::ListStart && token != BencToken::DictStart) return false;
  FromToken(token, start, length);

  PendingStack pending;
  bool ok = pending.Push(this);
  try {
    while (ok && !pending.Empty()) {
      BencodedDict* top = pending.Top();
      BencodedDict* descend = nullptr;
      // The parser's position is the only record of progress, so a container that returns to the
      // top simply goes on with the next token.
      ok = top->kind_ == BencKind::List ? top->ParseListItems(parser, &descend)
                                        : top->ParseDictItems(parser, &descend);
      if (!ok) break;
      if (descend != nullptr) {
        // The pointer leads into the parent's own storage. It stays good because only the top
        // container gains items, so the parent does not change until this child is popped.
        ok = pending.Push(descend);
      } else {
        // Success without a child means the container has met its 'e'.
        pending.Pop();
      }
    }
  } catch (...) {
    // No half-built value survives, whatever failed.
    Reset();
    throw;
  }
  if (!ok) Reset();
  return ok;
}

bool BencodedDict::ParseListItems(IBencParser* parser, BencodedDict** descend) {
  *descend = nullptr;
  List* list = GetList();
  if (list == nullptr) return false;
  for (;;) {
    const char* start = nullptr;
    uint64_t length = 0;
    BencToken token = parser->NextToken(&start, &length);
    switch (token) {
      case BencToken::End:
        return true;
      case BencToken::Integer:
      case BencToken::String:
      case BencToken::ListStart:
      case BencToken::DictStart: {
        list->emplace_back();
        BencodedDict& item = list->back();
        item.FromToken(token, start, length);
        // Control must go back to Parse here: the tokens that follow belong to the new container,
        // not to this list.
        if (item.IsContainer()) {
          *descend = &item;
          return true;
        }
        break;
      }
      // Input that ends before the list's 'e' fails here too.
      default:
        return false;
    }
  }
}

bool BencodedDict::ParseDictItems(IBencParser* parser, BencodedDict** descend) {
  *descend = nullptr;
  Dict* dict = GetDict();
  if (dict == nullptr) return false;
  const char* keyStart = nullptr;
  uint64_t keyLength = 0;
  // A key or the closing 'e' is due here, both on first entry and after a nested value is
  // complete.
  BencToken token = parser->NextToken(&keyStart, &keyLength);
  for (;;) {
    if (token == BencToken::End) return true;
    if (token != BencToken::String) return false;

    const char* valueStart = nullptr;
    uint64_t valueLength = 0;
    BencToken valueToken = parser->NextToken(&valueStart, &valueLength);
    // A key needs a value: "d1:ae" fails before the key is inserted.
    if (valueToken == BencToken::Error || valueToken == BencToken::End ||
        valueToken == BencToken::EndOfInput) {
      return false;
    }

    // The key's bytes are copied only after the value token was fetched, so a parser must keep a
    // token's text intact across the next call. Key order is not checked.
    auto placed = dict->try_emplace(std::string(keyStart, static_cast<size_t>(keyLength)));
    if (!placed.second) return false;  // duplicate key
    BencodedDict& value = placed.first->second;
    value.FromToken(valueToken, valueStart, valueLength);
    if (value.IsContainer()) {
      *descend = &value;
      return true;
    }
    token = parser->NextToken(&keyStart, &keyLength);
  }
}

// Iterates over an explicit stack of open containers, so that nesting depth
// costs heap, not stack.
void BencodedDict::Encode(GrowBuffer* out, const BencodedDict& value) {
  // Exactly one of list and dict is non-null, which tells which position field counts.
  struct Open {
    const List* list;
    size_t index;
    const Dict* dict;
    Dict::const_iterator next;
  };
  std::vector<Open> open;
  // Holds only integers and length prefixes; the longest, "i-9223372036854775808e", has 22
  // characters. String bytes go straight to out.
  char scratch[64];

  // Writes a leaf whole, or a container's opening byte (the container then
  // waits on the stack for its items).
  auto write = [&](const BencodedDict& item) {
    switch (item.kind_) {
      case BencKind::Int32:
      case BencKind::Int64:
      case BencKind::RawInteger:
        AppendCount(out, scratch, FormatToBuffer(scratch, sizeof(scratch), "i%Lde", item.payload_));
        break;
      case BencKind::String: {
        const std::string* text = item.GetString();
        int32_t size = text != nullptr ? static_cast<int32_t>(text->size()) : 0;
        AppendCount(out, scratch, FormatToBuffer(scratch, sizeof(scratch), "%d:", size));
        if (size > 0) out->Append(text->data(), static_cast<uint64_t>(size), 1);
        break;
      }
      case BencKind::List: {
        AppendByte(out, 'l');
        const List* list = item.GetList();
        // An empty container is closed at once, as "le", and never reaches the stack.
        if (list != nullptr && !list->empty()) {
          open.push_back(Open{list, 0, nullptr, Dict::const_iterator()});
        } else {
          AppendByte(out, 'e');
        }
        break;
      }
      case BencKind::Dictionary: {
        AppendByte(out, 'd');
        const Dict* dict = item.GetDict();
        if (dict != nullptr && !dict->empty()) {
          open.push_back(Open{nullptr, 0, dict, dict->begin()});
        } else {
          AppendByte(out, 'e');
        }
        break;
      }
      default:
        break;
    }
  };

  // A leaf leaves the stack empty and is finished here. A list of 1 and an empty list comes out as
  // "li1elee".
  write(value);
  while (!open.empty()) {
    // write() may grow the stack: take what is needed from the top first.
    Open& top = open.back();
    if (top.list != nullptr) {
      if (top.index == top.list->size()) {
        AppendByte(out, 'e');
        open.pop_back();
        continue;
      }
      // The index moves on before write, which may push and so invalidate top. item refers into
      // the value being encoded, not into the stack, and stays valid.
      const BencodedDict& item = (*top.list)[top.index++];
      write(item);
    } else {
      if (top.next == top.dict->end()) {
        AppendByte(out, 'e');
        open.pop_back();
        continue;
      }
      // Advanced first for the same reason; entries come out in the dictionary's iteration order.
      Dict::const_iterator entry = top.next++;
      const std::string& key = entry->first;
      AppendCount(
          out, scratch,
          FormatToBuffer(scratch, sizeof(scratch), "%u:", static_cast<uint32_t>(key.size())));
      if (!key.empty()) out->Append(key.data(), key.size(), 1);
      write(entry->second);
    }
  }
}
