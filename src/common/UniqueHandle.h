// Owner of one kernel handle (a mutex, a file, a thread), closed when the owner dies;
// null and INVALID_HANDLE_VALUE both mean none.
#pragma once

#include "common/UniqueResource.h"

#include <windows.h>

inline bool IsUsableHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

using UniqueHandle = UniqueResource<HANDLE, &CloseHandle, &IsUsableHandle>;
