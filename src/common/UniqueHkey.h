// Owner of one open registry key, closed when the owner dies.
#pragma once

#include "common/UniqueResource.h"

#include <windows.h>

using UniqueHkey = UniqueResource<HKEY, &RegCloseKey>;
