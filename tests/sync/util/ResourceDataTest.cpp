/*
 * Checks that a resource built into the running executable is found, exposed in place and readable
 * as a zip archive. ResourceData does its lookup on construction and is then asked for error,
 * address and size; the address is compared with the bounds of the loaded module to show that
 * nothing was copied. The same missing and empty cases run twice, first against ResourceData alone
 * and then through ZipReader, which has to take over the resource's error code. Expected contents
 * rest on the resource script, so the ids and texts here must change together with the packed
 * archive.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sync/util/ByteVector.h"
#include "sync/util/ResourceData.h"
#include "sync/util/ZipReader.h"

namespace {

// This program's own resources (ResourceDataTest.rc): "BIN" 111 is an
// archive packed from tests/sync/util/langarchive, "BIN" 112 is empty.
constexpr int kArchiveId = 111;
constexpr int kEmptyId = 112;

// Compared whole with the extracted bytes, so line order, bare \n endings and the final newline
// all count.
const char kEnglish[] =
    "Share\nSync to this device\nCancel receiving\nRemove from this device\n"
    "Remove from all devices\n";
// UTF-8 bytes written as escapes. Each \xA4 is followed by "t", which is no hex digit, so the
// escape ends there; a following letter from a to f would be absorbed into it.
const char kGerman[] =
    "Teilen\nAuf diesem Ger\xC3\xA4t synchronisieren\nEmpfang abbrechen\n"
    "Von diesem Ger\xC3\xA4t entfernen\nVon allen Ger\xC3\xA4ten entfernen\n";

HMODULE Self() { return GetModuleHandleW(nullptr); }

// Whether the block lies inside the loaded image of module.
bool InsideImage(HMODULE module, const void* data, uint64_t size) {
  // A module handle is the address at which the image is mapped, so the PE headers can be read
  // straight from it.
  auto base = reinterpret_cast<const uint8_t*>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  auto begin = static_cast<const uint8_t*>(data);
  // The end is exclusive, hence <=: with base 0x400000 and an image size of 0x5000, a block ending
  // exactly at 0x405000 still counts as inside.
  return begin >= base && begin + size <= base + nt->OptionalHeader.SizeOfImage;
}

TEST(ResourceDataTest, AFoundResourceIsTheLockedBlockInTheImage) {
  ResourceData resource(Self(), kArchiveId, L"BIN");
  EXPECT_EQ(resource.Error(), static_cast<uint32_t>(ResourceError::Ok));
  ASSERT_NE(resource.Data(), nullptr);
  // A separate lookup through the Win32 calls supplies the expected size, so it need not be
  // hard-coded.
  HRSRC found = FindResourceW(Self(), MAKEINTRESOURCEW(kArchiveId), L"BIN");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(resource.Size(), SizeofResource(Self(), found));
  // Not a copy: the bytes are the module's own.
  EXPECT_TRUE(InsideImage(Self(), resource.Data(), resource.Size()));
  // These four bytes are the signature of a zip local file header, which starts a non-empty
  // archive.
  EXPECT_EQ(std::string(static_cast<const char*>(resource.Data()), 4), "PK\x03\x04");
}

struct MissingCase {
  const char* what;
  int id;
  const wchar_t* type;
  ResourceError error;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.what; }

class ResourceDataMissingTest : public testing::TestWithParam<MissingCase> {};

TEST_P(ResourceDataMissingTest, DescribesNoBlock) {
  const MissingCase& c = GetParam();
  ResourceData resource(Self(), c.id, c.type);
  EXPECT_EQ(resource.Error(), static_cast<uint32_t>(c.error)) << c.what;
  EXPECT_EQ(resource.Data(), nullptr) << c.what;
  EXPECT_EQ(resource.Size(), 0u) << c.what;
}

// "no such type" uses an id that does exist under "BIN", so only the type can make that lookup
// fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceDataMissingTest,
    testing::Values(MissingCase{"no such id", 113, L"BIN", ResourceError::NotFound},
                    MissingCase{"no such type", kArchiveId, L"TXT", ResourceError::NotFound},
                    MissingCase{"empty", kEmptyId, L"BIN", ResourceError::Empty}));

TEST(ResourceDataTest, ReleaseForgetsTheBlockAndKeepsTheOutcome) {
  ResourceData resource(Self(), kArchiveId, L"BIN");
  ASSERT_NE(resource.Data(), nullptr);
  DataContainer& container = resource;
  container.Release();
  EXPECT_EQ(container.Data(), nullptr);
  EXPECT_EQ(container.Size(), 0u);
  EXPECT_EQ(container.Error(), static_cast<uint32_t>(ResourceError::Ok));
  container.Release();  // a second time, and then the destructor: harmless
  EXPECT_EQ(container.Data(), nullptr);
}

TEST(ResourceDataTest, ResourcesOfAnotherModuleAreLookedUpThere) {
  // kernel32 carries no "BIN" resources of ours.
  ResourceData resource(GetModuleHandleW(L"kernel32.dll"), kArchiveId, L"BIN");
  EXPECT_EQ(resource.Error(), static_cast<uint32_t>(ResourceError::NotFound));
}

// The way the localisation set-up reads the language archive.
TEST(ResourceDataZipTest, TheArchiveResourceReadsThroughTheZipReader) {
  ZipReader reader;
  {
    // The test's own pointer ends with this scope, before any entry is read, so the reader itself
    // must keep the block available.
    auto resource = std::make_shared<ResourceData>(Self(), kArchiveId, L"BIN");
    reader.Open(resource);
  }
  EXPECT_EQ(reader.Error(), 0u);
  EXPECT_EQ(reader.names, (std::vector<std::wstring>{L"english.txt", L"German!de.txt"}));
  ByteVector out;
  ASSERT_TRUE(reader.ReadFile(L"english.txt", out));
  EXPECT_EQ(std::string(out.begin(), out.end()), kEnglish);
  // A leading slash and different letter case still have to match "German!de.txt". The buffer
  // holds the English text at this point, so the read must replace the content and not append to
  // it.
  ASSERT_TRUE(reader.ReadFile(L"/GERMAN!DE.TXT", out));
  EXPECT_EQ(std::string(out.begin(), out.end()), kGerman);
  EXPECT_FALSE(reader.ReadFile(L"French!fr.txt", out));
  EXPECT_EQ(reader.Error(), static_cast<uint32_t>(ZipError::NotFound));
}

class ResourceDataZipFailureTest : public testing::TestWithParam<MissingCase> {};

TEST_P(ResourceDataZipFailureTest, TheResourceErrorPassesIntoTheReader) {
  const MissingCase& c = GetParam();
  ZipReader reader;
  reader.Open(std::make_shared<ResourceData>(Self(), c.id, c.type));
  EXPECT_EQ(reader.Error(), static_cast<uint32_t>(c.error)) << c.what;
  EXPECT_TRUE(reader.names.empty());
  ByteVector out{'x'};
  EXPECT_FALSE(reader.ReadFile(L"english.txt", out));
  // The failed read puts its own code in place of the one left by Open, so a caller that wants the
  // resource's error must fetch it before reading. The one byte in the buffer stays.
  EXPECT_EQ(reader.Error(), static_cast<uint32_t>(ZipError::NotFound));
  EXPECT_EQ(out.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceDataZipFailureTest,
    testing::Values(MissingCase{"no such id", 113, L"BIN", ResourceError::NotFound},
                    MissingCase{"empty", kEmptyId, L"BIN", ResourceError::Empty}));

}  // namespace
