// Path questions the gallery asks while it navigates, saves its preferences and settles a
// scan: ancestry of path keys, the This PC token, the Up button's parent, known folders and
// favourites whose folder has vanished. Pure except ProbeKnownFolderPath and
// IsStaleFavorite, which ask the system. Any thread.
#pragma once

#include <windows.h>
#include <shtypes.h>

#include <functional>
#include <string>

// The path of the This PC view: the drives and the known folders.
inline constexpr wchar_t kThisPcPath[] = L"::V9_EDORUVAV::";

// GetDriveTypeW, or a test's answer in its place (C: and Z: are the only drives under Wine).
using DriveTypeFunction = std::function<UINT(LPCWSTR root)>;

// Both are path keys (MakePathKey): the ancestor is not empty, shorter, a prefix of the key
// and ends at a separator of it (its own trailing one or the key's next unit).
bool IsAncestorKey(const std::wstring& ancestorKey, const std::wstring& key);
// Exactly the This PC token.
bool IsThisPcPath(const std::wstring& path);
// The folder the Up button opens: the lexical parent; This PC for a drive root ("C:\");
// empty for This PC itself and for a path without a parent.
std::wstring GalleryParentPath(const std::wstring& path);
// The known folder's path (SHGetKnownFolderPath); empty when the system has none.
std::wstring ProbeKnownFolderPath(REFKNOWNFOLDERID folder);
// True only for a path on a mounted fixed drive ("X:\...") that is no longer a folder.
// Network, removable and unmounted drives, and any other failure, keep the favourite.
bool IsStaleFavorite(const std::wstring& path, const DriveTypeFunction& driveType);
