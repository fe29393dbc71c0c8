// The key by which the gallery and its workers compare and look up paths: the full path
// in lexical normal form, '\' separators, lower case. Any thread.
#pragma once

#include <string>

// Empty for an empty path; the same key for every spelling of one path that the system
// resolves alike (case, '/' or '\', "." and ".." elements, relative to the current folder).
std::wstring MakePathKey(const std::wstring& path);

// The path's lexical normal form, the disk untouched: '\' separators, runs of them as one,
// "." elements and name-".." pairs removed, ".." right after the root dropped; the root
// ("C:", "\\server", and its separator) kept as given; "." for an empty result.
std::wstring LexicalNormalPath(std::wstring path);
