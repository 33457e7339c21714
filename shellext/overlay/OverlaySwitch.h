#pragma once

// The per-user switch of all three overlays: REG_DWORD "EnableOverlay" under
// HKEY_CURRENT_USER "Software\Talvero\Vove", non-zero for on. The value is
// read afresh on every call, through a key handle kept for the process and
// opened again when the key was deleted; a missing key or value, or one that
// cannot be read into four bytes, means off.
bool IsOverlayEnabled();
