// The tokenizer interface of the bencode decoder: cuts a byte range into
// tokens, one call at a time.
#pragma once

#include <cstdint>

enum class BencToken : int {
  Error = 0,
  Integer = 1,  // text: the bytes after the 'i' that make up the number
  String = 2,   // text: the string's bytes
  ListStart = 3,
  DictStart = 4,
  End = 5,
  EndOfInput = 6,
};

class IBencParser {
 public:
  virtual ~IBencParser() = default;

  // Returns the next token; for Integer and String, *start and *length give
  // its text inside the input (length is 0 for the other tokens).
  virtual BencToken NextToken(const char** start, uint64_t* length) = 0;
};
