/*
 * Supplies the live shell objects behind the two seams as function-local statics, each built on
 * first use and shared by later callers. Neither class holds state, so each call asks the shell
 * afresh, and trouble comes back as a failed HRESULT or false. CoCreateInstance needs COM
 * initialised on the calling thread.
 */
#include "gallery/ShellSortSources.h"

#include <exdisp.h>
#include <shlguid.h>
#include <shlobj.h>

using Microsoft::WRL::ComPtr;

namespace {

class SystemPropertySource final : public ShellPropertySource {
public:
    HRESULT OpenStore(const std::wstring& path, ComPtr<IPropertyStore>& store) override {
        return SHGetPropertyStoreFromParsingName(path.c_str(), nullptr, GPS_BESTEFFORT, IID_PPV_ARGS(&store));
    }
    HRESULT KeyFromName(const wchar_t* name, PROPERTYKEY& key) override { return PSGetPropertyKeyFromName(name, &key); }
};

class SystemWindowCollection final : public ShellWindowCollection {
public:
    bool FolderViews(std::vector<ComPtr<IFolderView>>& views) override {
        ComPtr<IShellWindows> windows;
        if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&windows)))) return false;
        long count = 0;
        if (FAILED(windows->get_Count(&count))) return false;
        for (long index = 0; index < count; ++index) {
            VARIANT at;
            VariantInit(&at);
            // A VT_I4 variant owns nothing, so no VariantClear is needed.
            at.vt = VT_I4;
            at.lVal = index;
            ComPtr<IDispatch> window;
            // Windows can close after the count was taken, so a null window is skipped even when
            // the call succeeds.
            if (FAILED(windows->Item(at, &window)) || !window) continue;
            ComPtr<IServiceProvider> provider;
            ComPtr<IShellBrowser> browser;
            ComPtr<IShellView> view;
            ComPtr<IFolderView> folderView;
            // Each step needs the pointer from the one before; the first failure drops this window
            // and the loop goes on.
            if (FAILED(window.As(&provider)) ||
                FAILED(provider->QueryService(SID_STopLevelBrowser, IID_PPV_ARGS(&browser))) ||
                FAILED(browser->QueryActiveShellView(&view)) || !view || FAILED(view.As(&folderView))) {
                continue;
            }
            views.push_back(std::move(folderView));
        }
        // True even when no view was added: no open windows is not a failure.
        return true;
    }
};

}  // namespace

ShellPropertySource& SystemShellPropertySource() {
    static SystemPropertySource source;
    return source;
}

ShellWindowCollection& SystemShellWindowCollection() {
    static SystemWindowCollection collection;
    return collection;
}
