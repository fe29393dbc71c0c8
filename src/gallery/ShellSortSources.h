// The shell objects the sort index service reads, each behind a small seam: a file's
// property store and the key of a canonical property name, and the folder views of the open
// File Explorer windows. The system sources make the real calls (under Wine they fail, and
// the service falls back as it would on Windows); tests hand in stores and views of their
// own. Called on the sort index worker's thread, inside its single-threaded apartment.
#pragma once

#include <windows.h>
#include <propsys.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <string>
#include <vector>

class ShellPropertySource {
public:
    virtual ~ShellPropertySource() = default;
    // The property store of the file at path (best effort), or a failure.
    virtual HRESULT OpenStore(const std::wstring& path, Microsoft::WRL::ComPtr<IPropertyStore>& store) = 0;
    // The key of a canonical name such as "System.Media.DateEncoded".
    virtual HRESULT KeyFromName(const wchar_t* name, PROPERTYKEY& key) = 0;
};

class ShellWindowCollection {
public:
    virtual ~ShellWindowCollection() = default;
    // The folder views of the open File Explorer windows in the collection's order (windows
    // without one are skipped); false when the collection itself cannot be had.
    virtual bool FolderViews(std::vector<Microsoft::WRL::ComPtr<IFolderView>>& views) = 0;
};

// SHGetPropertyStoreFromParsingName and PSGetPropertyKeyFromName.
ShellPropertySource& SystemShellPropertySource();
// CoCreateInstance of ShellWindows, then each window's top-level browser's active view.
ShellWindowCollection& SystemShellWindowCollection();
