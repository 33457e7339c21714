// Draws what the placeholder icon handler shows: for a few file types and a
// folder, the composed icon at 16, 32, 48 and 256 pixels for progress -1 (in
// a selective-sync folder: no circle), 0, 45 and 100. The 16- and 256-pixel
// icons are the handler's own compositions of real placeholders (its small
// and large icons); the 32- and 48-pixel ones are the same fade and circle
// drawn on the shell's 32- and 48-pixel icons of the type. Writes one PNG
// per icon and the combined sheet (rows: types; columns: sizes, each with
// the four progress values) into the output folder.
//
// Usage: PlaceholderIconSheet [output folder]   (default: the current one)
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <initguid.h>
#include <commoncontrols.h>

#include <gdiplus.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shellext/menu/GdiplusSession.h"
#include "shellext/menu/IconBitmaps.h"
#include "shellext/menu/IconCache.h"
#include "shellext/menu/PlaceholderIcon.h"
#include "shellext/menu/ProgressCircle.h"
#include "sync/util/GdiOwners.h"
#include "sync/util/ScopedLock.h"
#include "tests/support/ScratchFolder.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

struct Type {
  const wchar_t* name;  // the real file's name ("" for the folder)
  bool folder;
};

const Type kTypes[] = {
    {L"report.docx", false}, {L"notes.txt", false}, {L"photo.png", false},
    {L"setup.exe", false},   {L"Photos", true},
};
const int kSizes[] = {16, 32, 48, 256};
const int kProgress[] = {-1, 0, 45, 100};
constexpr int kGap = 8;

// The shell's icon of the type at 32 (SHIL_LARGE) or 48 (SHIL_EXTRALARGE)
// pixels.
GpBitmapPtr ShellListIcon(const std::wstring& path, bool folder, int size) {
  SHFILEINFOW info = {};
  if (!SHGetFileInfoW(path.c_str(), folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL,
                      &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES)) {
    return nullptr;
  }
  IImageList* list = nullptr;
  if (FAILED(SHGetImageList(size == 48 ? SHIL_EXTRALARGE : SHIL_LARGE, IID_IImageList,
                            reinterpret_cast<void**>(&list))) ||
      !list) {
    return nullptr;
  }
  HICON icon = nullptr;
  list->GetIcon(info.iIcon, ILD_NORMAL, &icon);
  list->Release();
  UniqueIcon owner(icon);
  return GpBitmapPtr(icon ? BitmapFromIcon(icon) : nullptr);
}

// The handler's drawing on a bitmap of another size: fade, then the circle
// from a transparent bitmap of the same size drawn over it.
GpBitmapPtr ComposeFromParts(GpBitmapPtr icon, int progress) {
  if (!icon) return nullptr;
  FadeBitmap(icon.get());
  if (progress < 0) return icon;
  UINT width = 0, height = 0;
  GdipGetImageWidth(icon.get(), &width);
  GdipGetImageHeight(icon.get(), &height);
  GpBitmap* circle = nullptr;
  if (GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, &circle) != Ok) {
    return icon;
  }
  GpBitmapPtr circleOwner(circle);
  DrawProgressCircle(circle, progress);
  GpGraphics* graphics = nullptr;
  if (GdipGetImageGraphicsContext(icon.get(), &graphics) == Ok) {
    GdipDrawImageRectI(graphics, circle, 0, 0, width, height);
    GdipDeleteGraphics(graphics);
  }
  return icon;
}

bool PngEncoder(CLSID* encoder) {
  UINT count = 0, bytes = 0;
  if (GdipGetImageEncodersSize(&count, &bytes) != Ok || !bytes) return false;
  std::vector<BYTE> buffer(bytes);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
  if (GdipGetImageEncoders(count, bytes, codecs) != Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (std::wstring(codecs[i].MimeType) == L"image/png") {
      *encoder = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::wstring output = L".";
  if (argc > 1) {
    wchar_t buffer[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, buffer, MAX_PATH);
    output = buffer;
  }
  ScratchFolder::MakeFolders(output);

  GdiplusUser gdiplus;
  CLSID png = {};
  if (!PngEncoder(&png)) {
    std::fprintf(stderr, "GDI+ has no PNG encoder\n");
    return 1;
  }

  // Two sync folders: a plain one and a selective-sync one, where a
  // placeholder with no transfer shows no circle.
  ScratchFolder scratch;
  const std::wstring plain = scratch / L"Plain";
  const std::wstring selective = scratch / L"Selective";
  bool built = ScratchFolder::WriteBytes(plain + L"\\.sync\\ID", "id") &&
               ScratchFolder::WriteBytes(selective + L"\\.sync\\ID", "id") &&
               ScratchFolder::WriteBytes(selective + L"\\.sync\\FolderType", "d4:modei1ee");

  int columns = 0;
  int width = 0;
  for (int size : kSizes) width += (size + kGap) * 4 + kGap;
  int height = kGap;
  for (int row = 0; row < static_cast<int>(sizeof(kTypes) / sizeof(kTypes[0])); ++row) {
    height += 256 + kGap;
  }
  GpBitmap* sheet = nullptr;
  GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, &sheet);
  GpBitmapPtr sheetOwner(sheet);
  GpGraphics* canvas = nullptr;
  GdipGetImageGraphicsContext(sheet, &canvas);
  GpGraphicsPtr canvasOwner(canvas);
  GdipGraphicsClear(canvas, 0xFFFFFFFF);

  int failures = built ? 0 : 1;
  int top = kGap;
  for (const Type& type : kTypes) {
    int left = kGap;
    for (int size : kSizes) {
      for (int progress : kProgress) {
        const std::wstring folder = progress < 0 ? selective : plain;
        const std::wstring real = type.name;
        const std::wstring placeholder = folder + L"\\" + real + L".tvls";
        const std::string status = std::string("d10:qms_statusi") + std::to_string(progress) +
                                   "e8:qms_typei" + (type.folder ? "2" : "1") + "ee";
        built = ScratchFolder::WriteBytes(placeholder, "") &&
                ScratchFolder::WriteBytes(placeholder + L":com.talvero.Vove", status);
        GpBitmapPtr icon;
        if (size == 16 || size == 256) {
          PlaceholderFacts facts(placeholder);
          UniqueIcon composed(ComposePlaceholderIcon(facts, size == 256));
          if (composed) icon.reset(BitmapFromIcon(composed.get()));
        } else {
          const std::wstring base = folder + L"\\" + real + (type.folder ? L".qms2fldr" : L"");
          icon = ComposeFromParts(ShellListIcon(base, type.folder, size), progress);
        }
        if (!built || !icon) {
          std::fprintf(stderr, "no icon for %ls at %d pixels, progress %d\n", type.name, size,
                       progress);
          ++failures;
        } else {
          UINT w = 0, h = 0;
          GdipGetImageWidth(icon.get(), &w);
          GdipGetImageHeight(icon.get(), &h);
          if (static_cast<int>(w) != size) {
            std::fprintf(stderr, "note: %ls: the shell's %d-pixel icon is %u x %u\n", type.name,
                         size, w, h);
          }
          GdipDrawImageRectI(canvas, icon.get(), left, top, size, size);
          wchar_t name[128];
          swprintf(name, 128, L"\\%ls-%d-%d.png", type.folder ? L"folder" : real.c_str(), size,
                   progress < 0 ? -1 : progress);
          GdipSaveImageToFile(icon.get(), (output + name).c_str(), &png, nullptr);
        }
        left += size + kGap;
        ++columns;
      }
      left += kGap;
    }
    top += 256 + kGap;
  }
  {
    // The handler's last object would empty the cache before GDI+ goes.
    ScopedLock lock(&IconCacheLock);
    IconCache::Clear();
  }
  const std::wstring sheetPath = output + L"\\placeholder-icons.png";
  if (GdipSaveImageToFile(sheet, sheetPath.c_str(), &png, nullptr) != Ok) {
    std::fprintf(stderr, "cannot write %ls\n", sheetPath.c_str());
    return 1;
  }
  std::printf("%d icons and %ls\n", columns, sheetPath.c_str());
  return failures ? 1 : 0;
}
