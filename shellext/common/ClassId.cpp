/*
 * The text and the GUID of a class come from separate code but the same index and version
 * constants, so a change to one pattern must be made in the other too.
 */
#include "shellext/common/ClassId.h"

#include <strsafe.h>

#include "shellext/common/ProductVersion.h"

std::wstring MakeClassIdString(uint8_t index) {
  wchar_t buffer[130] = {};
  StringCbPrintfW(buffer, sizeof(buffer), L"{6B2E0D%02X-A7C4-%04X-%02X%02X-3E81F5096B2D}", index,
                  kVersionMajor, kVersionMinor, kVersionPatch);
  return buffer;
}

GUID MakeClassId(uint8_t index) {
  // The index fills the low byte, as %02X does in the text: index 5 gives 0x6B2E0D05.
  GUID id = {0x6B2E0D00u | index,
             0xA7C4,
             static_cast<unsigned short>(kVersionMajor),
             {static_cast<unsigned char>(kVersionMinor), static_cast<unsigned char>(kVersionPatch),
              0x3E, 0x81, 0xF5, 0x09, 0x6B, 0x2D}};
  return id;
}

const std::wstring ClassIdStrings[kClassIdCount] = {
    MakeClassIdString(0), MakeClassIdString(1), MakeClassIdString(2), MakeClassIdString(3),
    MakeClassIdString(4), MakeClassIdString(5), MakeClassIdString(6),
};
