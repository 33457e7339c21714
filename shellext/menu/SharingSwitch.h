// Whether the context menu offers "Share with ...": REG_DWORD
// "ShellMenuFileSharingEnable" of "Software\Talvero\Vove" under
// RegistryRoot, 0 for no share item. It fails open: a missing key or value, a
// value of another type or size, or a failed read leave the item in.
#pragma once

bool IsShareItemWanted();
