/*
 * Renders a file identity as decimal text; the narrow form converts the wide one.
 */
#include "sync/fs/util/SyncFileInfo.h"

#include "sync/util/TextConversion.h"
#include "sync/util/string/strfmt.h"

std::wstring SyncFileInfo::FileID::ToWString() const { return FormatW(L"%Lu:%Lu", high, low); }

std::string SyncFileInfo::FileID::ToString() const { return ToUtf8(ToWString().c_str()); }
