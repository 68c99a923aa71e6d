// A file time as the program's date: the Windows edge's one conversion, for
// GetFileDate and for the dates a directory listing carries.
#pragma once

#include <windows.h>

#include "services/date.h"

// The last-write time (UTC) as a local date to the whole second; kMinDate
// where it cannot be made one (a conversion fails, or the local date lies
// after 9999).
DateValue DateFromFileTime(const FILETIME& utc);
