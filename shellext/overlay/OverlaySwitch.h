#pragma once

// The per-user switch of all three overlays: REG_DWORD "EnableOverlay" under
// HKEY_CURRENT_USER "Software\Talvero\Vove", non-zero for on. Read afresh on
// every call; a missing key or value, or one that cannot be read into four
// bytes, means off.
bool IsOverlayEnabled();
