#include "shellext/menu/PlaceholderIcon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shellext/common/Logger.h"
#include "shellext/menu/GdiplusSession.h"
#include "shellext/menu/IconCache.h"
#include "shellext/menu/ShellIconBitmap.h"
#include "sync/util/ScopedLock.h"
#include "tests/support/IconPixels.h"
#include "tests/support/LogFixture.h"
#include "tests/support/VoveSetting.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using namespace iconpixels;

namespace {

constexpr wchar_t kLogFileName[] = L"\\PlaceholderIconTest.log";

GpBitmapPtr BitmapOf(const std::vector<uint32_t>& argb) {
  GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromScan0(static_cast<INT>(argb.size()), 1, 0, PixelFormat32bppARGB, nullptr,
                                &bitmap) != Ok) {
    return nullptr;
  }
  for (size_t x = 0; x < argb.size(); ++x)
    GdipBitmapSetPixel(bitmap, static_cast<INT>(x), 0, argb[x]);
  return GpBitmapPtr(bitmap);
}

size_t CacheSize() {
  ScopedLock lock(&IconCacheLock);
  return IconCache::Size();
}

GpBitmap* Cached(const std::wstring& key) {
  ScopedLock lock(&IconCacheLock);
  return IconCache::Find(key);
}

Pixels Compose(const std::wstring& path, bool large) {
  PlaceholderFacts facts(path);
  UniqueIcon icon(ComposePlaceholderIcon(facts, large));
  return Read(icon.get());
}

// Three folders: a sync folder, a selective-sync one (where a placeholder
// with no transfer shows no circle) and one outside any sync folder.
class PlaceholderIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plain_ = scratch_ / L"Plain";
    selective_ = scratch_ / L"Selective";
    outside_ = scratch_ / L"Outside";
    ASSERT_TRUE(WriteSyncRoot(plain_, false));
    ASSERT_TRUE(WriteSyncRoot(selective_, true));
    ASSERT_TRUE(ScratchFolder::MakeFolders(outside_));
  }
  void TearDown() override {
    ScopedLock lock(&IconCacheLock);
    IconCache::Clear();
  }

  // A placeholder for name (the real file's) with that progress.
  std::wstring Placeholder(const std::wstring& folder, const std::wstring& name, int progress,
                           bool isFolder = false) {
    const std::wstring path = folder + L"\\" + name + L".tvls";
    EXPECT_TRUE(WritePlaceholder(path, progress, isFolder));
    return path;
  }

  GdiplusUser gdiplus_;
  ScratchFolder scratch_;
  std::wstring plain_, selective_, outside_;
};

// Every colour channel c becomes trunc(c x 0.25 + 191.25); alpha stays.
TEST_F(PlaceholderIconTest, FadeMovesColoursTowardsLightGreyAndKeepsAlpha) {
  GpBitmapPtr bitmap = BitmapOf({0xFF000000, 0x00000000, 0x80808080, 0xFFFFFFFF, 0x40102030});
  ASSERT_NE(bitmap, nullptr);
  FadeBitmap(bitmap.get());
  const Pixels pixels = Read(bitmap.get());
  EXPECT_EQ(pixels.At(0, 0), 0xFFBFBFBFu);  // black, opaque: 191, 191, 191, 255
  EXPECT_EQ(pixels.At(1, 0) >> 24, 0u);     // transparent stays transparent
  EXPECT_EQ(pixels.At(2, 0), 0x80DFDFDFu);  // 128 gives 223
  EXPECT_EQ(pixels.At(3, 0), 0xFFFFFFFFu);  // 255 stays
  EXPECT_EQ(pixels.At(4, 0), 0x40C3C7CBu);  // 16, 32, 48 give 195, 199, 203
  FadeBitmap(nullptr);
}

TEST(PlaceholderIconKeyTest, KeysAreTheTextFromTheLastDotAndTheStatus) {
  const struct {
    const wchar_t* path;
    bool large;
    const wchar_t* key;
  } extensionKeys[] = {
      {L"C:\\S\\report.docx", true, L".docxL"},
      {L"C:\\S\\report.docx", false, L".docxS"},
      {L"C:\\S\\Report.DOCX", false, L".DOCXS"},
      {L"C:\\S\\archive.tar.gz", false, L".gzS"},
      {L"C:\\S\\Photos.qms2fldr", true, L".qms2fldrL"},
      // The last dot, whatever component holds it.
      {L"C:\\a.b\\README", true, L".b\\READMEL"},
      {L"C:\\S\\README", false, L".S"},
      {L"", true, L".L"},
  };
  for (const auto& c : extensionKeys) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MakeIconKeyFromExtension(c.path, c.large), c.key);
  }
  EXPECT_EQ(MakeIconKeyFromStatus(45, false), L"45S");
  EXPECT_EQ(MakeIconKeyFromStatus(0, true), L"0L");
  EXPECT_EQ(MakeIconKeyFromStatus(100, true), L"100L");
  EXPECT_EQ(MakeIconKeyFromStatus(-1, false), L"-1S");
}

TEST(WindowsVersionTest, AnswersAsTheReportedVersion) {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)));
  for (int minor = 0; minor <= 4; ++minor) {
    SCOPED_TRACE(minor);
    const bool expected =
        version.dwMajorVersion > 6 ||
        (version.dwMajorVersion == 6 && version.dwMinorVersion >= static_cast<DWORD>(minor));
    EXPECT_EQ(IsWindowsVersionOrGreater(minor), expected);
  }
}

// With no transfer in a selective-sync folder the icon is the shell's icon
// of the real type, faded, and nothing else: the small one the system's
// small icon, the large one the jumbo list's.
TEST_F(PlaceholderIconTest, NoTransferInSelectiveFolderIsTheFadedShellIcon) {
  for (const wchar_t* name : {L"report.docx", L"notes.txt", L"setup.exe", L"README"}) {
    SCOPED_TRACE(name);
    const std::wstring path = Placeholder(selective_, name, -1);
    const std::wstring base = selective_ + L"\\" + name;
    const Pixels small = Compose(path, false);
    const Pixels large = Compose(path, true);
    EXPECT_EQ(small.width, static_cast<UINT>(GetSystemMetrics(SM_CXSMICON)));
    EXPECT_EQ(large.width, 256u);
    EXPECT_EQ(Visible(small), Visible(Faded(ShellSmallIcon(base, false))));
    EXPECT_EQ(Visible(large), Visible(Faded(ShellJumboIcon(base, false))));
    EXPECT_NE(Cached(MakeIconKeyFromExtension(base, false)), nullptr);
    EXPECT_NE(Cached(MakeIconKeyFromExtension(base, true)), nullptr);
  }
  // No circle was made.
  EXPECT_EQ(Cached(L"-1S"), nullptr);
  EXPECT_EQ(Cached(L"0S"), nullptr);
}

// The circle over the faded icon: outside the disc the faded icon as it is,
// on the ring and the arc their opaque colours, inside the ring the faded
// icon under the translucent white disc.
TEST_F(PlaceholderIconTest, ProgressDrawsTheCircleOverTheFadedIcon) {
  const std::wstring base = plain_ + L"\\report.docx";
  const std::wstring path = Placeholder(plain_, L"report.docx", 45);
  for (bool large : {false, true}) {
    SCOPED_TRACE(large);
    const Pixels composed = Compose(path, large);
    const Pixels faded = Faded(large ? ShellJumboIcon(base, false) : ShellSmallIcon(base, false));
    ASSERT_EQ(composed.width, faded.width);
    ASSERT_EQ(composed.height, composed.width);
    // The small size is the system's: 16 pixels at 100 percent, 20 or 24 at
    // 125 or 150 percent.
    const Geometry g = GeometryOf(static_cast<int>(composed.width));
    const Spot right = OnPath(g, 0), left = OnPath(g, 180);
    EXPECT_EQ(composed.At(right.x, right.y), kArc);  // 45 percent reaches past the right
    EXPECT_EQ(composed.At(left.x, left.y), kRing);
    for (Spot off : {Spot{0, 0}, Spot{g.discAt - 1, g.size / 2}, Spot{g.size - 1, g.size - 1}}) {
      EXPECT_EQ(Visible(composed).At(off.x, off.y), Visible(faded).At(off.x, off.y));
    }
    // White at alpha 150 over the faded pixel.
    const int centre = g.ringAt + g.ringSize / 2;
    const uint32_t under = faded.At(centre, centre);
    const uint32_t over = composed.At(centre, centre);
    if ((under >> 24) == 0xFF) {
      EXPECT_EQ(over >> 24, 0xFFu);
      for (int shift = 0; shift < 24; shift += 8) {
        const double expected = (150 * 255 + 105 * ((under >> shift) & 0xFF)) / 255.0;
        EXPECT_NEAR(static_cast<double>((over >> shift) & 0xFF), expected, 2.0);
      }
    } else if ((under >> 24) == 0) {
      EXPECT_EQ(over, kDisc);
    }
  }
  EXPECT_NE(Cached(L"45S"), nullptr);
  EXPECT_NE(Cached(L"45L"), nullptr);
}

// No transfer outside a selective-sync folder (or outside any sync folder,
// whose record cannot be read) is the empty circle of progress 0.
TEST_F(PlaceholderIconTest, NoTransferWithoutSelectiveSyncIsTheEmptyCircle) {
  const Pixels zero = Compose(Placeholder(plain_, L"zero.docx", 0), false);
  ASSERT_GT(zero.width, 0u);
  EXPECT_EQ(Compose(Placeholder(plain_, L"idle.docx", -1), false), zero);
  EXPECT_EQ(Compose(Placeholder(outside_, L"idle.docx", -1), false), zero);
  EXPECT_NE(Compose(Placeholder(selective_, L"idle.docx", -1), false), zero);
  EXPECT_EQ(Cached(L"-1S"), nullptr);
  EXPECT_NE(Cached(L"0S"), nullptr);
}

// The facts of one Extract serve all its sizes: status and folder flag are
// read once, so both icons show one state even when the markers change in
// between. New facts read the markers again.
TEST_F(PlaceholderIconTest, FactsAreReadOnceForAllSizes) {
  const std::wstring path = Placeholder(plain_, L"idle.docx", -1);
  PlaceholderFacts facts(path);
  UniqueIcon small(ComposePlaceholderIcon(facts, false));
  ASSERT_NE(small, nullptr);
  ASSERT_NE(Cached(L"0S"), nullptr);  // the empty circle: not selective

  ASSERT_TRUE(WriteSyncRoot(plain_, true));
  UniqueIcon large(ComposePlaceholderIcon(facts, true));
  ASSERT_NE(large, nullptr);
  EXPECT_NE(Cached(L"0L"), nullptr);
  ASSERT_TRUE(WritePlaceholder(path, 45));
  EXPECT_EQ(Read(UniqueIcon(ComposePlaceholderIcon(facts, false)).get()), Read(small.get()));
  EXPECT_EQ(Cached(L"45S"), nullptr);

  PlaceholderFacts fresh(path);
  EXPECT_EQ(fresh.Status().progress, 45);
  EXPECT_NE(Read(UniqueIcon(ComposePlaceholderIcon(fresh, false)).get()), Read(small.get()));
  EXPECT_NE(Cached(L"45S"), nullptr);
  ASSERT_TRUE(WritePlaceholder(path, -1));
  PlaceholderFacts selective(path);
  EXPECT_TRUE(selective.IsSelectiveFolder());
  EXPECT_EQ(selective.BaseName(), plain_ + L"\\idle.docx");
}

// A placeholder folder: the shell's folder icon, under its own keys.
TEST_F(PlaceholderIconTest, FolderPlaceholderGetsTheFolderIcon) {
  const std::wstring path = Placeholder(selective_, L"Photos", -1, true);
  const std::wstring base = selective_ + L"\\Photos.qms2fldr";
  const Pixels small = Compose(path, false);
  EXPECT_EQ(Visible(small), Visible(Faded(ShellSmallIcon(base, true))));
  EXPECT_NE(Visible(small), Visible(Faded(ShellSmallIcon(base, false))));
  EXPECT_NE(Cached(L".qms2fldrS"), nullptr);
  EXPECT_NE(Compose(path, true).width, 0u);
  EXPECT_NE(Cached(L".qms2fldrL"), nullptr);
}

bool IsWindows60Or61() { return IsWindowsVersionOrGreater(0) && !IsWindowsVersionOrGreater(2); }

TEST_F(PlaceholderIconTest, LargeFolderOnWindows60And61IsTheStockFolderIcon) {
  if (!IsWindows60Or61())
    GTEST_SKIP() << "the stock folder icon is used on Windows 6.0 and 6.1 only";
  const Pixels large = Compose(Placeholder(selective_, L"Photos", -1, true), true);
  EXPECT_EQ(large.width, 256u);
  EXPECT_EQ(Visible(large), Visible(Faded(StockFolderIcon())));
  if (UnderWine()) {
    std::printf("note: Wine reports Windows 6.1, and its stock folder icon is its document icon\n");
  }
}

TEST_F(PlaceholderIconTest, LargeFolderFromWindows62IsTheJumboFolderIcon) {
  if (IsWindows60Or61()) {
    GTEST_SKIP() << "this system reports Windows 6.0 or 6.1 (Wine reports 6.1), where the large "
                    "folder icon is the stock one";
  }
  const std::wstring base = selective_ + L"\\Photos.qms2fldr";
  const Pixels large = Compose(Placeholder(selective_, L"Photos", -1, true), true);
  EXPECT_EQ(Visible(large), Visible(Faded(ShellJumboIcon(base, true))));
}

// Only the placeholder's own extension goes; the key then comes from the
// last dot of the rest, here in a folder's name.
TEST_F(PlaceholderIconTest, NameWithoutExtensionInDottedFolderKeysOnTheFolderDot) {
  const std::wstring folder = selective_ + L"\\a.b";
  ASSERT_TRUE(ScratchFolder::MakeFolders(folder));
  const Pixels small = Compose(Placeholder(folder, L"README", -1), false);
  EXPECT_EQ(Visible(small), Visible(Faded(ShellSmallIcon(folder + L"\\README", false))));
  EXPECT_NE(Cached(L".b\\READMES"), nullptr);
  EXPECT_EQ(CacheSize(), 1u);
  // The extension test ignores letter case; the real type keeps its own.
  Compose(Placeholder(selective_, L"Report.DOCX", -1), false);
  const std::wstring upper = selective_ + L"\\Other.DOCX.TVLS";
  ASSERT_TRUE(WritePlaceholder(upper, -1));
  Compose(upper, false);
  EXPECT_NE(Cached(L".DOCXS"), nullptr);
  EXPECT_EQ(CacheSize(), 2u);
}

// The cache serves a second composition of the same type, size and
// progress: the same bitmaps stay (no second shell call) and no second
// circle is drawn (one log line).
class PlaceholderIconLogTest : public PlaceholderIconTest {
 protected:
  void SetUp() override {
    PlaceholderIconTest::SetUp();
    logPath_ = logfixture::LogFolder() + kLogFileName;
    DeleteFileW(logPath_.c_str());
    ASSERT_TRUE(logSwitch_.Set(1));
    CreateLoggerInstance(kLogFileName);
  }
  void TearDown() override {
    DestroyLoggerInstance(false);
    DeleteFileW(logPath_.c_str());
    PlaceholderIconTest::TearDown();
  }
  int Lines(const std::wstring& message) {
    const logfixture::LogText text = logfixture::ParseLog(logfixture::ReadAll(logPath_));
    EXPECT_TRUE(text.ok) << text.problem;
    int count = 0;
    for (const std::wstring& line : text.lines) count += logfixture::MessageOf(line) == message;
    return count;
  }

  VoveSetting logSwitch_{L"ShellExtLog"};
  std::wstring logPath_;
};

TEST_F(PlaceholderIconLogTest, SecondCompositionReusesBothEntries) {
  const std::wstring path = Placeholder(plain_, L"report.docx", 45);
  const Pixels first = Compose(path, false);
  GpBitmap* type = Cached(L".docxS");
  GpBitmap* circle = Cached(L"45S");
  ASSERT_NE(type, nullptr);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(Lines(L"Drawing circle with 45 status"), 1);

  const std::wstring other = Placeholder(plain_, L"other.docx", 45);
  EXPECT_EQ(Compose(other, false), first);
  EXPECT_EQ(Compose(path, false), first);
  EXPECT_EQ(Cached(L".docxS"), type);
  EXPECT_EQ(Cached(L"45S"), circle);
  EXPECT_EQ(CacheSize(), 2u);
  EXPECT_EQ(Lines(L"Drawing circle with 45 status"), 1);

  // The other size has entries of its own.
  Compose(path, true);
  EXPECT_EQ(Lines(L"Drawing circle with 45 status"), 2);
  EXPECT_EQ(CacheSize(), 4u);
}

TEST_F(PlaceholderIconLogTest, NoTransferLogsTheEmptyCircleOrNothing) {
  Compose(Placeholder(selective_, L"a.docx", -1), false);
  EXPECT_EQ(Lines(L"Drawing circle with -1 status"), 0);
  EXPECT_EQ(Lines(L"Drawing circle with 0 status"), 0);
  Compose(Placeholder(plain_, L"a.docx", -1), false);
  EXPECT_EQ(Lines(L"Drawing circle with 0 status"), 1);
}

}  // namespace
