// Owner of one GDI object (font, brush, bitmap, region), deleted with DeleteObject.
#pragma once

#include "common/UniqueResource.h"

#include <windows.h>

inline void DeleteGdiObject(HGDIOBJ object) { DeleteObject(object); }

template <typename T>
using UniqueGdiObject = UniqueResource<T, &DeleteGdiObject>;
