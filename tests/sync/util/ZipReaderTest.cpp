/*
 * Runs ZipReader over archives that ZipBuilder makes in memory and MemoryContainer hands over, and
 * checks names, contents, error codes and traces. The program supplies its own DebugTrace, so the
 * reader's messages land in one shared vector that the fixture drains around a read; a failing
 * lookup is thus judged by its exact sequence of messages as well as by its error. Parameterized
 * suites feed in bad containers and damaged entries, and a corruption suite cuts and alters a good
 * archive byte by byte. The last tests use the trace hook and threads to show that reads through
 * one reader exclude each other.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/MemoryContainer.h"
#include "support/ZipBuilder.h"
#include "sync/core/DebugTrace.h"
#include "sync/util/ByteVector.h"
#include "sync/util/ZipReader.h"

namespace {

struct Trace {
  uint32_t category;
  std::wstring text;
};

// Guards traces only. traceHook has no lock, so a test sets it before starting the threads that
// trace.
std::mutex traceMutex;
std::vector<Trace> traces;
// Called, outside traceMutex, on every trace (a hook into the reader while
// it holds its lock).
std::function<void()> traceHook;

// Swaps the vector out under the lock, so a trace is handed out once and two calls split the
// messages at the moment of the second call.
std::vector<Trace> TakeTraces() {
  std::lock_guard<std::mutex> guard(traceMutex);
  std::vector<Trace> taken;
  taken.swap(traces);
  return taken;
}

}  // namespace

// This program's own trace hook, in place of the shell extensions' silent
// one: it keeps what the reader traces, formatted.
void DebugTrace(uint32_t category, const wchar_t* format, ...) {
  std::wstring text;
  va_list args;
  va_start(args, format);
  // A small formatter that knows just the conversions %s, with a wide string, and %d, with an int.
  // Text outside them is copied as it stands.
  for (const wchar_t* p = format; *p != L'\0'; ++p) {
    if (*p != L'%') {
      text += *p;
      continue;
    }
    ++p;
    if (*p == L's') {
      text += va_arg(args, const wchar_t*);
    } else if (*p == L'd') {
      text += std::to_wstring(va_arg(args, int));
    } else {
      // The size of an unknown argument is not known, so the arguments after it could not be
      // fetched either and formatting stops. A format ending in a lone percent sign also comes
      // here, with p on the NUL; the break keeps the loop from stepping past it.
      text += L"<bad conversion>";
      break;
    }
  }
  va_end(args);
  {
    // The block ends the lock before the hook runs. A hook that parks its thread would otherwise
    // stop TakeTraces and the traces of other threads as well.
    std::lock_guard<std::mutex> guard(traceMutex);
    traces.push_back(Trace{category, text});
  }
  if (traceHook) traceHook();
}

namespace {

// Copies by range rather than up to a NUL, so comparisons cover zero bytes and the full length.
std::string Bytes(const ByteVector& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Twenty repeats of 43 bytes give 860 bytes with much repetition, which deflate shrinks clearly;
// kGerman is short and holds a two-byte UTF-8 letter.
const std::string kEnglish = Repeat("Share\nSync to this device\nCancel receiving\n", 20);
const std::string kGerman = "Teilen\nAuf diesem Ger\xC3\xA4t synchronisieren\n";

class ZipReaderTest : public testing::Test {
 protected:
  // The trace vector is global and outlives a test, so leftovers of an earlier one are dropped
  // here.
  void SetUp() override { TakeTraces(); }
  // A hook may capture a test's locals by reference; it must not stay set once they are gone.
  void TearDown() override { traceHook = nullptr; }

  // A failed ASSERT returns from this helper only, not from the calling test. The local container
  // pointer ends here, which leaves the reader to keep the container alive.
  void OpenBytes(const std::string& bytes, uint32_t error = 0) {
    auto container = std::make_shared<MemoryContainer>(bytes, error);
    ASSERT_TRUE(container->ok());
    reader_.Open(container);
  }

  // Reads name, expecting failure with this error and exactly these traces.
  void ExpectFailure(const std::wstring& name, ZipError error, std::vector<std::wstring> expected) {
    // The known content tells an untouched buffer from an emptied one after the failure.
    ByteVector out{'k', 'e', 'p', 't'};
    // Drops what opening or earlier reads traced, so the count below covers this one read.
    TakeTraces();
    EXPECT_FALSE(reader_.ReadFile(name, out)) << name;
    EXPECT_EQ(reader_.Error(), static_cast<uint32_t>(error)) << name;
    std::vector<Trace> got = TakeTraces();
    // Must be fatal: the loop indexes expected with got's positions, so unequal sizes would read
    // past its end.
    ASSERT_EQ(got.size(), expected.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].category, 0x800u);
      EXPECT_EQ(got[i].text, expected[i]);
    }
    // Only a failed data read empties the caller's buffer.
    EXPECT_EQ(Bytes(out), error == ZipError::EmptyRead ? "" : "kept") << name;
  }

  std::string Read(const std::wstring& name) {
    // The old content must be replaced, not appended to: an entry of size zero has to come back as
    // an empty string.
    ByteVector out{'o', 'l', 'd'};
    EXPECT_TRUE(reader_.ReadFile(name, out)) << name;
    EXPECT_EQ(reader_.Error(), 0u);
    return Bytes(out);
  }

  // Takes the name as the reader looks it up, after it dropped a leading slash. These tests expect
  // -100 where an open archive has no such entry, and -102 where no archive is open or the name is
  // too long.
  static std::wstring Locate(const std::wstring& lookup, int error) {
    return L"ZIP: Can't locate [" + lookup + L"] in zip, error " + std::to_wstring(error) + L".";
  }
  static std::wstring EmptyRead(const std::wstring& lookup) {
    return L"ZIP: Read [" + lookup + L"] from zip is empty.";
  }

  ZipReader reader_;
};

// --- Opening and listing ---------------------------------------------------

TEST_F(ZipReaderTest, OpenListsTheNamesInCentralDirectoryOrder) {
  ZipBuilder zip;
  // The French name is split into two literals because a hex escape takes in all hex digits that
  // follow: the 'a' of "ais" would become part of the escape before it.
  zip.Add("english.txt", kEnglish, true)
      .Add("German!de.txt", kGerman)
      .Add(
          "Fran\xC3\xA7"
          "ais!fr.txt",
          "Partager\n", true)
      .Add("sub/empty.txt", "")
      .Add("\xFF\xFE.bin", "x");  // no UTF-8: replacement characters
  OpenBytes(zip.Build());
  EXPECT_EQ(reader_.Error(), 0u);
  // The two invalid bytes of the last name each give their own replacement character, so the entry
  // is listed rather than dropped.
  EXPECT_EQ(reader_.names,
            (std::vector<std::wstring>{L"english.txt", L"German!de.txt", L"Fran\u00E7ais!fr.txt",
                                       L"sub/empty.txt", L"\uFFFD\uFFFD.bin"}));
}

TEST_F(ZipReaderTest, NamesThatDoNotFitTheListingBufferAreLeftOut) {
  // 259 bytes fit the 260-byte buffer with their NUL; 260 and more come
  // back cut and unterminated.
  ZipBuilder zip;
  std::string fits(259, 'a'), tooLong(260, 'b'), muchTooLong(1000, 'c');
  zip.Add(fits, "1").Add(tooLong, "2").Add(muchTooLong, "3").Add("after.txt", "4");
  OpenBytes(zip.Build());
  EXPECT_EQ(reader_.Error(), 0u);
  // An overlong name is skipped without ending the listing: after.txt, behind two of them, is
  // still there.
  EXPECT_EQ(reader_.names, (std::vector<std::wstring>{std::wstring(259, L'a'), L"after.txt"}));
  EXPECT_EQ(Read(L"after.txt"), "4");
}

// One container to open and the outcome: containerError is what the container reports, readerError
// what the reader must report after Open. A nonzero container error comes through unchanged even
// over good bytes, while a container without error but with unusable bytes gives 4.
struct OpenFailureCase {
  const char* what;
  std::string bytes;
  uint32_t containerError;
  uint32_t readerError;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of
// dumping the struct's bytes.
void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.what; }

class ZipReaderOpenFailureTest : public ZipReaderTest,
                                 public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(ZipReaderOpenFailureTest, NothingIsListedAndEveryReadFailsAtTheLocateStep) {
  const OpenFailureCase& c = GetParam();
  OpenBytes(c.bytes, c.containerError);
  EXPECT_EQ(reader_.Error(), c.readerError) << c.what;
  EXPECT_TRUE(reader_.names.empty()) << c.what;
  // The lookup fails with -102, as there is no archive to search, instead of repeating the error
  // of the open.
  ExpectFailure(L"english.txt", ZipError::NotFound, {Locate(L"english.txt", -102)});
  // The failed read has replaced the error left by Open: a missing resource reported 2 before and
  // now shows 1.
  EXPECT_EQ(reader_.Error(), 1u);
}

// A container's error (2: resource missing, 3: resource empty) passes into
// the reader; bytes that are no archive cannot be opened.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZipReaderOpenFailureTest,
    testing::Values(OpenFailureCase{"missing resource", "", 2, 2},
                    OpenFailureCase{"empty resource", "", 3, 3},
                    OpenFailureCase{"error over good bytes",
                                    ZipBuilder().Add("english.txt", "x").Build(), 2, 2},
                    OpenFailureCase{"no bytes", "", 0, 4},
                    OpenFailureCase{"text", "This is no archive at all.\n", 0, 4},
                    OpenFailureCase{"end record only, cut", std::string("PK\x05\x06\0\0", 6), 0,
                                    4}));

TEST_F(ZipReaderTest, AnArchiveWithoutEntriesOpensEmpty) {
  // Behind a stub: minizip takes an end record at offset 0 (a bare empty
  // archive) for none at all.
  OpenBytes(ZipBuilder().Prefix("stub").Build());
  EXPECT_EQ(reader_.Error(), 0u);
  EXPECT_TRUE(reader_.names.empty());
  // Error -100, not -102: the archive is open and was searched, it just holds nothing.
  ExpectFailure(L"english.txt", ZipError::NotFound, {Locate(L"english.txt", -100)});
}

TEST_F(ZipReaderTest, ReopeningForgetsTheEarlierArchive) {
  bool firstDestroyed = false;
  {
    auto first = std::make_shared<MemoryContainer>(
        ZipBuilder().Add("english.txt", kEnglish).Build(), 0, &firstDestroyed);
    // Once the block ends, the reader holds the only reference, so firstDestroyed shows exactly
    // when it lets go.
    reader_.Open(first);
  }
  ASSERT_FALSE(firstDestroyed);  // kept alive by the reader
  ASSERT_EQ(Read(L"english.txt"), kEnglish);

  OpenBytes(ZipBuilder().Add("German!de.txt", kGerman).Build());
  // Opening the second archive must release the first container, not merely stop using it.
  EXPECT_TRUE(firstDestroyed);
  EXPECT_EQ(reader_.names, std::vector<std::wstring>{L"German!de.txt"});
  EXPECT_EQ(Read(L"german!DE.txt"), kGerman);
  ExpectFailure(L"english.txt", ZipError::NotFound, {Locate(L"english.txt", -100)});

  // A failed open leaves no archive over the container it gave up.
  OpenBytes("", 2);
  EXPECT_TRUE(reader_.names.empty());
  ExpectFailure(L"German!de.txt", ZipError::NotFound, {Locate(L"German!de.txt", -102)});
}

TEST(ZipReaderLifetimeTest, TheReaderKeepsItsContainerUntilItGoes) {
  bool destroyed = false;
  // Held by pointer so that the reader can be destroyed in the middle of the test and the flag
  // checked afterwards.
  auto reader = std::make_unique<ZipReader>();
  reader->Open(
      std::make_shared<MemoryContainer>(ZipBuilder().Add("a", "1").Build(), 0, &destroyed));
  EXPECT_FALSE(destroyed);
  ByteVector out;
  EXPECT_TRUE(reader->ReadFile(L"a", out));
  reader.reset();
  EXPECT_TRUE(destroyed);
}

// --- Looking entries up ----------------------------------------------------

class ZipReaderLookupTest : public ZipReaderTest {
 protected:
  void SetUp() override {
    ZipReaderTest::SetUp();
    ZipBuilder zip;
    // The order matters: "first" has to stand before "second" for the duplicate test, and the name
    // of 255 bytes is the longest a lookup accepts.
    zip.Add("english.txt", kEnglish, true)
        .Add("Readme.txt", "first")
        .Add("README.TXT", "second")
        .Add("\xC3\x84rger.txt", "umlaut", true)  // "Ärger.txt"
        .Add(std::string(255, 'n'), "longest");
    OpenBytes(zip.Build());
    ASSERT_EQ(reader_.Error(), 0u);
  }
};

TEST_F(ZipReaderLookupTest, AsciiCaseAndOneLeadingSlashDoNotMatter) {
  for (const wchar_t* name : {L"english.txt", L"/english.txt", L"ENGLISH.TXT", L"/English.Txt"}) {
    EXPECT_EQ(Read(name), kEnglish) << name;
  }
  // Nothing was traced since SetUp drained the vector, so neither opening nor a successful read
  // writes a message.
  EXPECT_TRUE(TakeTraces().empty());
  // Only one slash is dropped.
  ExpectFailure(L"//english.txt", ZipError::NotFound, {Locate(L"/english.txt", -100)});
  // The whole name has to match; a prefix of an entry's name, or an empty name, finds nothing.
  ExpectFailure(L"english", ZipError::NotFound, {Locate(L"english", -100)});
  ExpectFailure(L"", ZipError::NotFound, {Locate(L"", -100)});
}

TEST_F(ZipReaderLookupTest, NamesDifferingInAsciiCaseGiveTheEarlierEntry) {
  EXPECT_EQ(Read(L"readme.txt"), "first");
  // This spelling equals the second entry's name exactly, yet the earlier entry wins: an exact
  // match has no precedence.
  EXPECT_EQ(Read(L"README.TXT"), "first");
}

TEST_F(ZipReaderLookupTest, LettersOutsideAsciiMustMatchExactly) {
  EXPECT_EQ(Read(L"\u00C4rger.txt"), "umlaut");
  // Only the ASCII letters fold: "RGER.TXT" matches "rger.txt", while the first letter is the same
  // in both names. The lower-case form of that letter below is a different name.
  EXPECT_EQ(Read(L"\u00C4RGER.TXT"), "umlaut");
  ExpectFailure(L"\u00E4rger.txt", ZipError::NotFound, {Locate(L"\u00E4rger.txt", -100)});
}

TEST_F(ZipReaderLookupTest, LookupNamesOf256BytesAreRefused) {
  // The limit is inclusive, and case folding still applies at full length.
  EXPECT_EQ(Read(std::wstring(255, L'N')), "longest");
  std::wstring tooLong(256, L'n');
  ExpectFailure(tooLong, ZipError::NotFound, {Locate(tooLong, -102)});
  // Counted in UTF-8 bytes: 128 two-byte letters.
  std::wstring wide(128, L'\u00E4');
  ExpectFailure(wide, ZipError::NotFound, {Locate(wide, -102)});
}

TEST_F(ZipReaderLookupTest, AFailedLookupLeavesTheCurrentEntryUsable) {
  ExpectFailure(L"missing.txt", ZipError::NotFound, {Locate(L"missing.txt", -100)});
  // The reads after a miss go to a later entry and then back to the first one, so a lookup may not
  // depend on where the previous search stopped.
  EXPECT_EQ(Read(L"README.txt"), "first");
  ExpectFailure(L"missing.txt", ZipError::NotFound, {Locate(L"missing.txt", -100)});
  EXPECT_EQ(Read(L"english.txt"), kEnglish);
}

// --- Reading ---------------------------------------------------------------

TEST_F(ZipReaderTest, EntriesOfSizeZeroReadAsEmpty) {
  ZipBuilder zip;
  zip.Add("stored.txt", "").Add("deflated.txt", "", true);
  OpenBytes(zip.Build());
  // Read also checks for success and error 0, which sets an entry that is truly empty apart from a
  // failed data read reported as EmptyRead.
  EXPECT_EQ(Read(L"stored.txt"), "");
  EXPECT_EQ(Read(L"deflated.txt"), "");
  EXPECT_TRUE(TakeTraces().empty());
}

TEST_F(ZipReaderTest, ArchivesBehindAStubAndWithExtraFieldsRead) {
  // A self-extractor's stub before the archive, and extra-field blocks as
  // archivers write them (time stamps, Unix ids).
  std::string extra;
  // Each extra-field block is a 16-bit id, a 16-bit length and that many bytes. The two blocks
  // here take 4 + 5 and 4 + 11, 24 bytes in all.
  ZipBuilder::Put16(extra, 0x5455);
  ZipBuilder::Put16(extra, 5);
  extra += std::string("\x03\x10\x20\x30\x40", 5);
  ZipBuilder::Put16(extra, 0x7875);
  ZipBuilder::Put16(extra, 11);
  // The explicit count keeps the zero bytes, at which a plain literal would end.
  extra += std::string("\x01\x04\xE8\x03\x00\x00\x04\xE8\x03\x00\x00", 11);
  ZipEntry english;
  english.name = "english.txt";
  english.data = kEnglish;
  english.deflate = true;
  english.extra = extra;
  // Copies the deflate flag and the extra field too; only name and data change.
  ZipEntry german = english;
  german.name = "German!de.txt";
  german.data = kGerman;
  OpenBytes(ZipBuilder().Prefix(std::string(300, 'S')).Add(english).Add(german).Build());
  ASSERT_EQ(reader_.Error(), 0u);
  EXPECT_EQ(reader_.names, (std::vector<std::wstring>{L"english.txt", L"German!de.txt"}));
  // Reads the later entry first, so the order of reading differs from the order in the archive.
  EXPECT_EQ(Read(L"german!de.txt"), kGerman);
  EXPECT_EQ(Read(L"english.txt"), kEnglish);
}

// --- Damaged archives ------------------------------------------------------

struct DamageCase {
  const char* what;
  ZipEntry entry;
  ZipError error;
  std::vector<std::wstring> traces;  // for the lookup name "e"
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

// Builds an entry named "e", the name the expected traces contain. The change runs last and so can
// override whatever was set before it.
ZipEntry Entry(const std::string& data, bool deflate, std::function<void(ZipEntry&)> change) {
  ZipEntry entry;
  entry.name = "e";
  entry.data = data;
  entry.deflate = deflate;
  change(entry);
  return entry;
}

// 36 bytes times 8 make 288, the true size against which the false sizes below are set: a claim of
// 300 is 12 bytes too many, a claim of 10 cuts off 278.
const std::string kText = Repeat("some text that deflate shrinks well ", 8);

std::vector<DamageCase> DamageCases() {
  const std::wstring info = L"ZIP: Can't get info from zip for [e], error -103.";
  const std::wstring open = L"ZIP: Can't open [e] from zip, error -103.";
  // minizip compares the CRC when the entry is closed, and only if all claimed bytes were read. An
  // entry claiming too much therefore traces just the empty read, while one claiming too little
  // reaches its claimed end and fails the CRC as well.
  const std::wstring crc = L"ZIP: Can't close [e] in zip, error -105.";
  const std::wstring empty = L"ZIP: Read [e] from zip is empty.";
  // clang-format off
  return {
      // The whole entry was read, but it is not what was stored.
      {"bad crc, stored", Entry(kText, false, [](ZipEntry& e) { e.fakeCrc = true; e.crc = 1; }),
       ZipError::EmptyRead, {crc, empty}},
      {"bad crc, deflated",
       Entry(kText, true, [](ZipEntry& e) { e.fakeCrc = true; e.crc = ZipBuilder::Crc("x"); }),
       ZipError::EmptyRead, {crc, empty}},
      {"bad crc, empty entry", Entry("", false, [](ZipEntry& e) { e.fakeCrc = true; e.crc = 5; }),
       ZipError::EmptyRead, {crc, empty}},
      // The entry holds fewer bytes than it claims: a short read must not
      // hand back a buffer of the claimed size.
      {"claims more, stored",
       Entry(kText, false,
             [](ZipEntry& e) { e.fakeUncompressed = true; e.uncompressedSize = 300; }),
       ZipError::EmptyRead, {empty}},
      {"claims more, deflated",
       Entry(kText, true,
             [](ZipEntry& e) { e.fakeUncompressed = true; e.uncompressedSize = 1000; }),
       ZipError::EmptyRead, {empty}},
      // The entry holds more than it claims: what is read is cut, and the
      // CRC of the whole entry does not match it.
      {"larger than it claims, stored",
       Entry(kText, false,
             [](ZipEntry& e) { e.fakeUncompressed = true; e.uncompressedSize = 10; }),
       ZipError::EmptyRead, {crc, empty}},
      {"larger than it claims, deflated",
       Entry(kText, true, [](ZipEntry& e) { e.fakeUncompressed = true; e.uncompressedSize = 10; }),
       ZipError::EmptyRead, {crc, empty}},
      // Claims no buffer should be sized from: past what minizip can read
      // in one count, past what its compressed bytes can inflate to, or
      // compressed bytes past the end of the archive.
      {"claims 2 GiB",
       Entry(kText, true,
             [](ZipEntry& e) { e.fakeUncompressed = true; e.uncompressedSize = 0x80000000u; }),
       ZipError::EntryUnreadable, {info}},
      {"claims 4 GiB less 2",
       Entry(kText, false,
             [](ZipEntry& e) { e.fakeUncompressed = true; e.uncompressedSize = 0xFFFFFFFEu; }),
       ZipError::EntryUnreadable, {info}},
      {"claims more than deflate can give",
       Entry("abc", true,
             [](ZipEntry& e) { e.fakeUncompressed = true; e.uncompressedSize = 100000000; }),
       ZipError::EntryUnreadable, {info}},
      {"claims something from nothing",
       Entry("", false, [](ZipEntry& e) { e.fakeUncompressed = true; e.uncompressedSize = 1; }),
       ZipError::EntryUnreadable, {info}},
      {"compressed bytes past the end",
       Entry(kText, true,
             [](ZipEntry& e) { e.fakeCompressed = true; e.compressedSize = 0x10000000u; }),
       ZipError::EntryUnreadable, {info}},
      // Compressed bytes cut short, or no deflate stream at all.
      {"compressed size too small",
       Entry(kText, true, [](ZipEntry& e) { e.fakeCompressed = true; e.compressedSize = 5; }),
       ZipError::EmptyRead, {empty}},
      {"not deflate data",
       Entry(kText, true,
             [](ZipEntry& e) {
               // Stands in for the compressed bytes. The first three bits, all set, announce a
               // final block of type 3, which deflate reserves, so inflating fails at once.
               e.rawPayload = true;
               e.payload = std::string(40, '\xFF');
             }),
       ZipError::EmptyRead, {empty}},
      {"unknown method", Entry(kText, false, [](ZipEntry& e) { e.method = 99; }),
       ZipError::EntryUnreadable, {open}},
  };
  // clang-format on
}

class ZipReaderDamageTest : public ZipReaderTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(ZipReaderDamageTest, ADamagedEntryFailsAndTheOthersStillRead) {
  const DamageCase& c = GetParam();
  ZipBuilder zip;
  // The damaged entry lies between two good ones, so reading the others shows that the failure
  // harms neither its predecessor nor its successor.
  zip.Add("before.txt", kEnglish, true).Add(c.entry).Add("after.txt", kGerman);
  OpenBytes(zip.Build());
  // Opening succeeds in all these cases; the damage shows only when the entry itself is read.
  ASSERT_EQ(reader_.Error(), 0u) << c.what;
  // Adds the case's name to failures reported inside ExpectFailure and Read, which do not know it.
  SCOPED_TRACE(c.what);
  ExpectFailure(L"e", c.error, c.traces);
  EXPECT_EQ(Read(L"before.txt"), kEnglish);
  EXPECT_EQ(Read(L"after.txt"), kGerman);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZipReaderDamageTest, testing::ValuesIn(DamageCases()));

TEST_F(ZipReaderTest, ADamagedLocalHeaderFailsToOpenTheEntry) {
  ZipBuilder zip;
  zip.Add("english.txt", kEnglish, true).Add("German!de.txt", kGerman);
  std::string bytes = zip.Build();
  bytes[zip.localOffsets()[1]] = 'X';  // its signature
  OpenBytes(bytes);
  // The central directory is intact, so the name is still found and its info read; the local
  // header is first needed when the entry is opened, hence this message rather than a locate
  // error.
  ExpectFailure(L"German!de.txt", ZipError::EntryUnreadable,
                {L"ZIP: Can't open [German!de.txt] from zip, error -103."});
  EXPECT_EQ(Read(L"english.txt"), kEnglish);
}

// Every cut and every changed byte of an archive: the reader stays inside
// the block (it ends at an inaccessible page) and whatever it reads
// successfully is the entry's true content.
class ZipReaderCorruptionTest : public ZipReaderTest {
 protected:
  void SetUp() override {
    ZipReaderTest::SetUp();
    ZipBuilder zip;
    zip.Add("english.txt", kEnglish, true).Add("German!de.txt", kGerman).Add("empty", "");
    good_ = zip.Build();
  }

  // Makes no demand that a read succeed, only that a success be truthful. A fresh reader for each
  // variant keeps state from one damaged archive out of the next.
  void Probe(const std::string& bytes, const std::string& what) {
    ZipReader reader;
    auto container = std::make_shared<MemoryContainer>(bytes);
    ASSERT_TRUE(container->ok());
    reader.Open(container);
    const std::pair<const wchar_t*, const std::string*> entries[] = {
        {L"english.txt", &kEnglish}, {L"German!de.txt", &kGerman}, {L"empty", &empty_}};
    for (const auto& entry : entries) {
      ByteVector out{'o', 'l', 'd'};
      if (reader.ReadFile(entry.first, out)) {
        EXPECT_EQ(Bytes(out), *entry.second) << what;
      } else {
        // A failure before the data is read leaves the buffer alone, a failed data read empties
        // it; a partial result is never acceptable.
        EXPECT_TRUE(Bytes(out) == "old" || out.empty()) << what;
      }
    }
  }

  std::string good_;
  const std::string empty_;
};

TEST_F(ZipReaderCorruptionTest, TruncatedArchives) {
  // Runs from the empty string to one byte short of the whole, so no probe gets the intact
  // archive.
  for (size_t length = 0; length < good_.size(); ++length) {
    Probe(good_.substr(0, length), "cut at " + std::to_string(length));
  }
}

TEST_F(ZipReaderCorruptionTest, EveryByteChanged) {
  for (size_t at = 0; at < good_.size(); ++at) {
    // Flips all bits, the lowest or the highest: 'P', 0x50, becomes 0xAF, 0x51 and 0xD0. No mask
    // is zero, so the byte does change each time.
    for (int mask : {0xFF, 0x01, 0x80}) {
      std::string bytes = good_;
      bytes[at] = static_cast<char>(bytes[at] ^ mask);
      Probe(bytes, "byte " + std::to_string(at) + " ^ " + std::to_string(mask));
    }
  }
}

// --- The lock --------------------------------------------------------------

TEST_F(ZipReaderTest, ConcurrentReadsThroughOneReaderEachGetTheirEntry) {
  ZipBuilder zip;
  zip.Add("english.txt", kEnglish, true).Add("German!de.txt", kGerman, true);
  OpenBytes(zip.Build());
  // The threads only count; the check is made once, after both have ended.
  std::atomic<int> wrong{0};
  auto reads = [&](const wchar_t* name, const std::string& expected) {
    // Many rounds make the two threads' reads overlap. A minizip handle has one current entry, so
    // without the lock one thread's lookup could move it between the other's lookup and read.
    for (int i = 0; i < 300; ++i) {
      ByteVector out;
      if (!reader_.ReadFile(name, out) || Bytes(out) != expected) ++wrong;
    }
  };
  std::thread first(reads, L"english.txt", kEnglish);
  std::thread second(reads, L"GERMAN!DE.TXT", kGerman);
  first.join();
  second.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ZipReaderTest, AReadWaitsWhileAnotherHoldsTheReader) {
  OpenBytes(ZipBuilder().Add("english.txt", kEnglish, true).Build());
  // Manual-reset events stay set, so it does not matter whether the wait or the SetEvent comes
  // first.
  HANDLE inside = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE resume = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(inside && resume);
  // The first read's trace runs inside the reader's lock: it parks there.
  std::atomic<bool> parked{false};
  traceHook = [&] {
    // Only the first trace parks; a later one passes straight through.
    if (parked.exchange(true)) return;
    SetEvent(inside);
    WaitForSingleObject(resume, INFINITE);
  };
  std::thread holder([&] {
    ByteVector out;
    // A missing name is used because a failed lookup is sure to trace, and so to reach the hook.
    reader_.ReadFile(L"missing.txt", out);
  });
  ASSERT_EQ(WaitForSingleObject(inside, 10000), WAIT_OBJECT_0);

  // Atomic because it is read while the waiter runs. ok and got are plain: they are read only
  // after the join.
  std::atomic<bool> done{false};
  bool ok = false;
  std::string got;
  std::thread waiter([&] {
    ByteVector out;
    ok = reader_.ReadFile(L"english.txt", out);
    got = Bytes(out);
    done = true;
  });
  // Gives the waiter time to get through if nothing holds it back. A slow machine cannot fail a
  // correct reader here, as done stays false until resume is set.
  Sleep(300);
  EXPECT_FALSE(done.load()) << "a read ran while another held the reader";
  // Must come before the joins: the holder waits for this event and the waiter for the holder's
  // lock.
  SetEvent(resume);
  holder.join();
  waiter.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(got, kEnglish);
  // Closed only after both threads have ended, since the hook uses the handles.
  CloseHandle(inside);
  CloseHandle(resume);
}

}  // namespace
