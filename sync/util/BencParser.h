// The bencode tokenizer over a caller's byte range.
//
// It accepts more than strict bencode, as records written by older engines
// need: leading zeros in lengths and integers, an empty or signed-zero
// integer, an integer whose 'e' is missing (the next token starts right
// after its digits) or replaced by ':' (the ':' is rewritten to 'e' in the
// input). Because of that repair the input must stay valid and writable while
// the parser is used. The parser does not own it.
#pragma once

#include <cstdint>

#include "sync/util/IBencParser.h"

class BencParser : public IBencParser {
 public:
  // Longest string the tokenizer hands out: lengths travel as signed 32-bit
  // counts through the rest of the codec.
  static constexpr uint64_t kMaxStringLength = 0x7FFFFFFF;

  // [start, end) is the input; a null start with end equal to it is empty.
  BencParser(char* start, char* end) : cur_(start), end_(end) {}
  ~BencParser() override = default;

  BencToken NextToken(const char** start, uint64_t* length) override;

 private:
  char* cur_;
  char* end_;
  // Set once a string declared more bytes than it may have; every later
  // call reports Error.
  bool broken_ = false;
};
