// Reads a small file whole, bounded by a limit its caller names: the engine's runtime
// markers and the external subtitle files. Any thread may call it; it keeps no state.
#pragma once

#include <cstddef>
#include <string>

// The whole file as bytes; empty when it is missing, not a disk file, empty, over `limit`
// bytes or unreadable. Kind and size come from the opened handle (a link is measured by
// its target), and a file that grows past `limit` while it is read is refused.
std::string ReadSmallTextFile(const std::wstring& path, std::size_t limit);
