// How the main window and the gallery compare paths without asking the file system: case
// folded unit by unit, separators unified, "." and "name\.." dropped. Pure; any thread.
#pragma once

#include <string>

// Same length and every unit equal after towlower; two empty strings are equal.
bool EqualsIgnoreCase(const std::wstring& a, const std::wstring& b);
// Both non-empty and equal once in lexical normal form ('/' as '\', repeated separators
// collapsed, "." dropped, ".." resolved, a trailing separator kept), case ignored.
bool SamePathNormalized(const std::wstring& a, const std::wstring& b);
// b is not empty and not SamePathNormalized with a.
bool DifferentPathNormalized(const std::wstring& a, const std::wstring& b);
