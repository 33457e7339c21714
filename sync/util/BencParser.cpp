#include "sync/util/BencParser.h"

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// An integer written with ':' in place of its 'e' is cut to this many bytes
// when the input is long enough, the byte after them becoming its 'e'.
constexpr uint64_t kRepairedIntegerLength = 13;

}  // namespace

BencToken BencParser::NextToken(const char** start, uint64_t* length) {
  *length = 0;
  if (broken_) return BencToken::Error;
  if (cur_ == end_) return BencToken::EndOfInput;

  char ch = *cur_++;

  if (IsDigit(ch)) {
    // A string: decimal length, ':', the bytes. The length saturates just
    // above what the tokenizer accepts, so no count of digits can overflow.
    uint64_t declared = static_cast<uint64_t>(ch - '0');
    while (cur_ != end_ && IsDigit(*cur_)) {
      if (declared <= kMaxStringLength)
        declared = declared * 10 + static_cast<uint64_t>(*cur_ - '0');
      ++cur_;
    }
    if (cur_ == end_ || *cur_ != ':') return BencToken::Error;
    ++cur_;
    uint64_t remaining = static_cast<uint64_t>(end_ - cur_);
    if (declared > kMaxStringLength || declared > remaining) {
      broken_ = true;
      return BencToken::Error;
    }
    *start = cur_;
    *length = declared;
    cur_ += declared;
    return BencToken::String;
  }

  switch (ch) {
    case 'i': {
      char* p = cur_;
      char* q = p;
      if (q != end_ && *q == '-') ++q;
      while (q != end_ && IsDigit(*q)) ++q;
      *start = p;
      if (q == end_) {
        // Runs to the end of the input: nothing more to consume.
        *length = static_cast<uint64_t>(q - p);
        cur_ = q;
      } else if (*q == 'e') {
        *length = static_cast<uint64_t>(q - p);
        cur_ = q + 1;
      } else if (*q == ':') {
        if (static_cast<uint64_t>(end_ - p) > kRepairedIntegerLength) {
          char* cut = p + kRepairedIntegerLength;
          *length = kRepairedIntegerLength;
          *cut = 'e';
          cur_ = cut + 1;
        } else {
          *length = static_cast<uint64_t>(q - p);
          *q = 'e';
          cur_ = q + 1;
        }
      } else {
        // Missing 'e': the next token starts at q.
        *length = static_cast<uint64_t>(q - p);
        cur_ = q;
      }
      return BencToken::Integer;
    }
    case 'l':
      return BencToken::ListStart;
    case 'd':
      return BencToken::DictStart;
    case 'e':
      return BencToken::End;
    default:
      return BencToken::Error;
  }
}
