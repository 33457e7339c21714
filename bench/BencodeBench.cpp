// Decode and encode throughput of bencode: a folder-type record as a sync
// root holds it, and a 1 MiB list of mixed values. Prints MB/s (10^6 bytes of
// bencode text per second) for each.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "sync/util/BencParser.h"
#include "sync/util/BencodedDict.h"
#include "sync/util/string/GrowBuffer.h"

namespace {

// Returns the bencode text as a string of its own. The encoder leaves its output in a heap block
// that this function must free, so the bytes are copied out first; building the string from
// pointer and size keeps zero bytes in the text.
std::string Encode(const BencodedDict& value) {
  GrowBuffer out;
  BencodedDict::Encode(&out, value);
  std::string text(static_cast<const char*>(out.data), static_cast<size_t>(out.size));
  std::free(out.data);
  return text;
}

void InsertText(BencodedDict* dict, const char* key, const std::string& text) {
  BencodedDict value;
  value.SetString(text.data(), text.size());
  dict->Insert(key, value);
}

void InsertInt64(BencodedDict* dict, const char* key, int64_t number) {
  BencodedDict value;
  value.SetInt64(number);
  dict->Insert(key, value);
}

BencodedDict FolderRecord() {
  BencodedDict record;
  record.MakeDictionary();
  record.InsertInt("type", 2);
  record.InsertInt("mode", 1);
  InsertText(&record, "owner", "j.lindqvist");
  record.InsertInt("disable_remove_from_all_devices", 0);
  record.InsertInt("version", 3);
  InsertInt64(&record, "created", 1703678400);
  InsertInt64(&record, "modified", 1735300215);
  InsertText(&record, "folder_id", "7Q2KX4MZJ5ANFTWOHXG3D6EBUPRLCYS2");
  InsertText(&record, "name", "Projekt \xC3\xA4rende 2024");
  InsertText(&record, "path", "C:\\Users\\j.lindqvist\\Talvero Vove\\Projekt \xC3\xA4rende 2024");
  BencodedDict peers;
  peers.MakeList();
  for (const char* peer : {"LAPTOP-4F2K9", "nas-basement", "WS-0193"}) {
    BencodedDict name;
    name.SetString(peer, std::strlen(peer));
    peers.AppendItem(name);
  }
  record.Insert("peers", peers);
  // 500 * 2^30 is 536,870,912,000, too large for 32 bits, so the shift has to be done on an
  // int64_t and the value stored through InsertInt64.
  InsertInt64(&record, "quota", int64_t{500} << 30);
  return record;
}

// Integers of every width, short and longer strings, small dictionaries and
// lists, in a fixed pseudo-random mix.
BencodedDict MixedList(size_t targetBytes) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    // Unsigned arithmetic wraps by definition, so the fixed seed gives a repeatable sequence.
    // Dropping the low 8 bits leaves values from 0 to 16,777,215.
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789_-.";
  auto text = [&](size_t length) {
    std::string s;
    // The - 1 leaves out the literal's terminating zero, so the index stays within the 39 letters.
    for (size_t i = 0; i < length; ++i) s += kLetters[next() % (sizeof(kLetters) - 1)];
    return s;
  };

  BencodedDict list;
  list.MakeList();
  // Starts at 2 for the list's own "l" and "e". Each case adds a rough encoded size, which only
  // decides when to stop; Measure works with the real length of the text.
  size_t approx = 2;
  while (approx < targetBytes) {
    BencodedDict item;
    switch (next() % 6) {
      case 0:
        item.SetInt64(static_cast<int64_t>(next() % 100));
        approx += 4;
        break;
      case 1:
        // Two 24-bit draws combine into a non-negative value below 2^48, so these integers often
        // need more than 32 bits.
        item.SetInt64((static_cast<int64_t>(next()) << 24) ^ next());
        approx += 18;
        break;
      case 2: {
        std::string s = text(4 + next() % 12);
        item.SetString(s.data(), s.size());
        approx += s.size() + 3;
        break;
      }
      case 3: {
        std::string s = text(40 + next() % 80);
        item.SetString(s.data(), s.size());
        approx += s.size() + 4;
        break;
      }
      case 4: {
        item.MakeDictionary();
        item.InsertInt("action", static_cast<int32_t>(next() % 8));
        std::string path = "\\\\fileserver\\team\\" + text(20);
        BencodedDict value;
        value.SetString(path.data(), path.size());
        item.Insert("path", value);
        item.InsertInt("last", 1);
        approx += 60;
        break;
      }
      default: {
        item.MakeList();
        for (int i = 0; i < 4; ++i) {
          BencodedDict number;
          number.SetInt32(static_cast<int32_t>(next() % 5000));
          item.AppendItem(number);
        }
        // Four numbers up to 4999 take at most 6 bytes each ("i4999e"), plus 2 for the list's "l"
        // and "e": 26.
        approx += 26;
        break;
      }
    }
    list.AppendItem(item);
  }
  return list;
}

// Runs the body until at least minSeconds have passed; returns MB/s.
template <typename Body>
double Throughput(size_t bytesPerRun, double minSeconds, Body body) {
  body();  // warm-up
  uint64_t runs = 0;
  double start = Now();
  double elapsed = 0;
  // The clock is read after each run, so a run that overshoots minSeconds counts in both runs and
  // elapsed. For example, 200 runs of 1,048,576 bytes in 2.0 s give about 104.9 MB/s.
  do {
    body();
    ++runs;
    elapsed = Now() - start;
  } while (elapsed < minSeconds);
  return static_cast<double>(bytesPerRun) * static_cast<double>(runs) / elapsed / 1e6;
}

bool Measure(const char* name, const BencodedDict& value, double minSeconds) {
  const std::string text = Encode(value);
  // The parser gets a buffer apart from text, so text stays the reference for the round trip and
  // the sizes.
  std::vector<char> input(text.begin(), text.end());

  // Sanity: the text decodes back to itself.
  BencodedDict check;
  BencParser checkParser(input.data(), input.data() + input.size());
  if (!check.Parse(&checkParser) || Encode(check) != text) {
    std::printf("%s: round trip failed\n", name);
    return false;
  }

  bool ok = true;
  // Canonical text never triggers the tokenizer's in-place repair, so the
  // same input serves every run.
  double decode = Throughput(text.size(), minSeconds, [&] {
    BencodedDict decoded;
    BencParser parser(input.data(), input.data() + input.size());
    // Parse stands left of && so that it still runs after an earlier failure; the other way round,
    // later runs would skip the work being timed.
    ok = decoded.Parse(&parser) && ok;
  });
  double encode = Throughput(text.size(), minSeconds, [&] {
    GrowBuffer out;
    BencodedDict::Encode(&out, value);
    ok = out.size == text.size() && ok;
    // Every run allocates its own output, so freeing it belongs to the measured time.
    std::free(out.data);
  });
  std::printf("%-20s %9llu bytes  decode %8.1f MB/s  encode %8.1f MB/s\n", name,
              static_cast<unsigned long long>(text.size()), decode, encode);
  return ok;
}

}  // namespace

int main() {
  std::printf("bencode throughput (%d-bit)\n", static_cast<int>(sizeof(void*) * 8));
  bool ok = Measure("folder-type record", FolderRecord(), 1.0);
  // Measure comes first so that the second benchmark runs and prints even when the first one
  // failed.
  ok = Measure("1 MiB mixed list", MixedList(size_t{1} << 20), 2.0) && ok;
  return ok ? 0 : 1;
}
