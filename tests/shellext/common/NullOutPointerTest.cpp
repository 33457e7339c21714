// Both built DLLs, loaded as a host loads them: every class object, and
// every object it makes, refuses a null out-pointer with E_POINTER. COM's
// contract says ppv is never null, but a host that breaks it must not crash
// in these DLLs (Explorer would go down with them).
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerDll.h"

namespace {

using serverdll::Export;

// The class identifiers {6B2E0D<index>-A7C4-0002-0702-3E81F5096B2D}.
CLSID ClassOf(unsigned index) {
  return {0x6B2E0D00u | index, 0xA7C4, 0x0002, {0x07, 0x02, 0x3E, 0x81, 0xF5, 0x09, 0x6B, 0x2D}};
}

struct ServerClass {
  const wchar_t* dll;  // relative to this program's folder
  unsigned index;
  const IID* objectInterface;  // what the class's objects offer
};

const ServerClass kClasses[] = {
    {MENUEXT_RELATIVE_PATH, 0, &IID_IContextMenu},
    {MENUEXT_RELATIVE_PATH, 1, &IID_IExtractIconW},
    {MENUEXT_RELATIVE_PATH, 5, &IID_IContextMenu},
    {MENUEXT_RELATIVE_PATH, 6, &IID_IExtractIconW},
    {OVERLAYEXT_RELATIVE_PATH, 2, &IID_IShellIconOverlayIdentifier},
    {OVERLAYEXT_RELATIVE_PATH, 3, &IID_IShellIconOverlayIdentifier},
    {OVERLAYEXT_RELATIVE_PATH, 4, &IID_IShellIconOverlayIdentifier},
};

TEST(NullOutPointerTest, ClassObjectsAndObjectsOfBothDllsRefuseIt) {
  ScratchFolder scratch;
  for (const ServerClass& c : kClasses) {
    const std::wstring built = serverdll::BuiltDll(c.dll);
    SCOPED_TRACE(testing::PrintToString(built) + ", class " + std::to_string(c.index));
    // A copy of the test's own, so that nothing beside the build's DLL is
    // read or held.
    const std::wstring copy = scratch / built.substr(built.rfind(L'\\') + 1);
    ASSERT_TRUE(CopyFileW(built.c_str(), copy.c_str(), FALSE)) << GetLastError();
    HMODULE module = LoadLibraryW(copy.c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto getClassObject = Export<GetClassObjectFunction>(module, "DllGetClassObject");
    ASSERT_NE(getClassObject, nullptr);

    const CLSID clsid = ClassOf(c.index);
    EXPECT_EQ(getClassObject(clsid, IID_IClassFactory, nullptr), E_POINTER);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(factory->CreateInstance(nullptr, *c.objectInterface, nullptr), E_POINTER);

    IUnknown* object = nullptr;
    ASSERT_EQ(
        factory->CreateInstance(nullptr, *c.objectInterface, reinterpret_cast<void**>(&object)),
        S_OK);
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(object->QueryInterface(*c.objectInterface, nullptr), E_POINTER);
    // Still one reference each: nothing was counted for the refused calls.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(factory->Release(), 0u);
    serverdll::Unload(module);
    EXPECT_TRUE(DeleteFileW(copy.c_str())) << GetLastError();
  }
}

}  // namespace
