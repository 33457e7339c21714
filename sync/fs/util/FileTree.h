// Operations on a folder tree: deleting a folder with everything in it,
// creating a folder with every missing parent, and deleting one file past
// its read-only mark. None takes a lock.
#pragma once

#include <windows.h>

#include <string>

// DeleteFileW; when that is refused with ERROR_ACCESS_DENIED, the attributes
// are written back without FILE_ATTRIBUTE_READONLY and the file deleted once
// more. On failure the thread's last error tells why.
bool DeleteFileClearingReadOnly(const std::wstring& path);

// Whether a folder of these attributes and reparse tag (the find data's
// dwReserved0) is a link to elsewhere: a junction or mount point, a
// directory symbolic link, or a reparse point whose tag the platform does
// not report (Wine lists Unix links with tag 0). Other reparse points
// (cloud placeholders, deduplicated folders) hold their own content.
bool IsFolderLink(DWORD attributes, DWORD reparseTag);

// Deletes the folder and everything in it, going on after every failure
// inside; true when the folder itself is gone, the thread's last error
// telling why it is not. A folder that is a link (IsFolderLink) is never
// entered: only the link is removed, so nothing outside the tree is
// touched. Deep trees need no deep call stack.
bool DeleteDirectoryTree(const std::wstring& folderPath);

// Creates every folder named on the path up to its last '\' (a component
// after it is not created: callers end the path with '\'). The root (drive,
// "\\server\share", "\\?\C:", "\\?\UNC\server\share") is never created;
// existing folders count as made. Stops at the first folder that can
// neither be made nor exists, keeping those made so far. A "cloud:" path
// has no folders: true at once.
bool CreateDirectories(const std::wstring& path);
