#pragma once

// The extension of the path's last component: the text after its last '.',
// empty for a name ending in '.', null when the last component has no '.'
// (or for a null path).
const wchar_t* GetFileExtension(const wchar_t* path);
