// Test equipment for the gallery's windows: the test windows the gallery tests place their
// controls in, and for the layout a top-level window holding a gallery window with the
// gallery's controls, of the classes, ids and styles the gallery creates them with. Used by
// the gallery's tests and the layout's benchmark on their UI thread.
#pragma once

#include "common/WindowClassRegistration.h"
#include "gallery/GalleryLayout.h"

#include <windows.h>

#include <commctrl.h>

// Registers a test's window class, or finds it registered already.
inline void RegisterTestWindowClass(const wchar_t* className, WNDPROC procedure) {
    RegisterWindowClass(WindowClassRecord(className, procedure, GetModuleHandleW(nullptr)),
                        AlreadyRegistered::CountsAsSuccess);
}

// A top-level window of a registered class at 0, 0 whose procedure finds `owner` (may be
// null) in GWLP_USERDATA.
inline HWND CreateOwnedTestWindow(const wchar_t* className, const wchar_t* title, DWORD style, int width, int height,
                                  void* owner) {
    HWND window = CreateWindowExW(0, className, title, style, 0, 0, width, height, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    return window;
}

// A child window of `parent` with the control id `id` (0: none).
inline HWND CreateTestChild(HWND parent, const wchar_t* className, DWORD style, int x, int y, int width, int height,
                            int id = 0) {
    return CreateWindowExW(0, className, L"", style, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

inline LRESULT CALLBACK GalleryFixtureProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// A top-level window holding a gallery window with the gallery's nineteen controls, less the
// sort popup, which the layout never places.
class GalleryWindows {
public:
    GalleryWindows() {
        INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_TREEVIEW_CLASSES};
        InitCommonControlsEx(&init);
        constexpr wchar_t kClass[] = L"Z9GalleryLayoutTestWindow";
        RegisterTestWindowClass(kClass, &GalleryFixtureProcedure);
        Top = CreateOwnedTestWindow(kClass, L"layout", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 2000, 1200, nullptr);
        Controls.Window =
            CreateTestChild(Top, kClass, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 800, 600);
        const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
        Controls.Back = Make(L"BUTTON", button, 7201, 30, 30);
        Controls.Forward = Make(L"BUTTON", button, 7202, 30, 30);
        Controls.Up = Make(L"BUTTON", button, 7203, 30, 30);
        Controls.Menu = Make(L"BUTTON", button, 7206, 30, 30);
        Controls.FavoritesFilter = Make(L"BUTTON", button, 7205, 30, 30);
        Controls.RecentFilter = Make(L"BUTTON", button, 7220, 30, 30);
        Controls.Sidebar = Make(L"BUTTON", button, 7213, 30, 30);
        Controls.Close = Make(L"BUTTON", button, 7204, 30, 30);
        Controls.PathEdit = Make(L"EDIT", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 7207, 200, 30);
        Controls.SearchEdit = Make(L"EDIT", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 7208, 120, 30);
        Controls.ShowFolders = Make(L"BUTTON", button, 7216, 30, 30);
        Controls.ShowLibrary = Make(L"BUTTON", button, 7217, 30, 30);
        Controls.Sort = Make(L"BUTTON", button, 7209, 30, 30);
        Controls.SelectAll = Make(L"BUTTON", button, 7214, 30, 30);
        Controls.SizeSlider = Make(TRACKBAR_CLASSW, WS_CHILD | WS_VISIBLE | TBS_NOTICKS, 7210, 150, 30);
        Controls.Tree = Make(
            WC_TREEVIEWW,
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
            7211, 250, 250);
        Controls.List =
            Make(WC_LISTVIEWW,
                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_ICON | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE | LVS_NOLABELWRAP,
                 7212, 200, 250);
        Controls.Splitter = Make(L"STATIC", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_NOTIFY, 0, 8, 200);
    }
    ~GalleryWindows() { DestroyWindow(Top); }

    HWND Make(const wchar_t* className, DWORD style, int id, int width, int height) {
        return CreateTestChild(Controls.Window, className, style, 0, 0, width, height, id);
    }

    HWND Top = nullptr;
    GalleryControls Controls;
};

// The main window's stand-in for a gallery test or bench: a DefWindowProc top-level window at 0, 0 of
// its own class (an arrow cursor), destroyed with the object.
class TestOwnerWindow {
public:
    TestOwnerWindow(const wchar_t* className, const wchar_t* title, DWORD style, int width, int height) {
        WNDCLASSEXW record = WindowClassRecord(className, &GalleryFixtureProcedure, GetModuleHandleW(nullptr));
        record.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        RegisterWindowClass(record, AlreadyRegistered::CountsAsSuccess);  // else no window, and the test fails
        Window = CreateOwnedTestWindow(className, title, style, width, height, nullptr);
    }
    ~TestOwnerWindow() { DestroyWindow(Window); }
    TestOwnerWindow(const TestOwnerWindow&) = delete;
    TestOwnerWindow& operator=(const TestOwnerWindow&) = delete;
    HWND Window = nullptr;
};
