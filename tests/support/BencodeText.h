// Bencode text in and out of values, for tests.
#pragma once

#include <cstdlib>
#include <string>

#include "support/GuardedBytes.h"
#include "sync/util/BencParser.h"
#include "sync/util/BencodedDict.h"
#include "sync/util/string/GrowBuffer.h"

inline std::string EncodeToString(const BencodedDict& value) {
  GrowBuffer out;
  BencodedDict::Encode(&out, value);
  std::string text;
  if (out.data != nullptr)
    text.assign(static_cast<const char*>(out.data), static_cast<size_t>(out.size));
  std::free(out.data);
  return text;
}

// Decodes text placed right before an inaccessible page, so that a read past
// its end faults.
inline bool DecodeGuarded(const std::string& text, BencodedDict* value) {
  GuardedBytes bytes(text);
  if (!bytes.ok()) return false;
  BencParser parser(bytes.begin(), bytes.end());
  return value->Parse(&parser);
}
