#include "sync/fs/util/SecurityCapture.h"

// The capture is not part of the library yet: a snapshot asked for its
// security reports ERROR_CALL_NOT_IMPLEMENTED, and nothing is normalised.
uint32_t CaptureSecurity(HANDLE, SecurityTexts*, bool, bool) { return ERROR_CALL_NOT_IMPLEMENTED; }

bool NormalizeDaclSddl(std::wstring&) { return false; }
