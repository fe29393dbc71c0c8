// The shared window and GDI helpers under Wine: window-class registration under both rules for a
// class that exists already, and the scoped selection into a real memory DC.
#include "common/ScopedGdiSelection.h"
#include "common/UniqueGdiObject.h"
#include "common/UniqueResource.h"
#include "common/WindowClassRegistration.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// The default procedure is enough here, as the tests only register classes and create a window of
// them.
WNDCLASSEXW TestClass(const wchar_t* name) {
    return WindowClassRecord(name, DefWindowProcW, GetModuleHandleW(nullptr));
}

TEST(WindowClassRegistration, ASecondRegistrationFollowsTheCallersRule) {
    const struct {
        const wchar_t* Name;
        // The same second registration is refused under one rule and accepted under the other; the
        // first must succeed under both.
        AlreadyRegistered Rule;
        bool SecondSucceeds;
    } cases[] = {
        {L"Z9TestClassFails", AlreadyRegistered::Fails, false},
        {L"Z9TestClassCounts", AlreadyRegistered::CountsAsSuccess, true},
    };
    for (const auto& c : cases) {
        const WNDCLASSEXW windowClass = TestClass(c.Name);
        EXPECT_TRUE(RegisterWindowClass(windowClass, c.Rule)) << c.Name;
        // Clears the error, so that the code checked below can only come from the second
        // registration.
        SetLastError(0);
        EXPECT_EQ(RegisterWindowClass(windowClass, c.Rule), c.SecondSucceeds) << c.Name;
        if (!c.SecondSucceeds) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS)) << c.Name;
        }
        // Either way the class is the first registration's, and usable.
        HWND window =
            CreateWindowExW(0, c.Name, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, windowClass.hInstance, nullptr);
        EXPECT_NE(window, nullptr) << c.Name;
        DestroyWindow(window);
        // The window has to be destroyed first, because a class with an open window cannot be
        // unregistered. Removing it also leaves the name free if the tests are repeated in one
        // process.
        EXPECT_TRUE(UnregisterClassW(c.Name, windowClass.hInstance)) << c.Name;
    }
}

TEST(WindowClassRegistration, OnlyAnExistingClassCountsAsSuccess) {
    WNDCLASSEXW broken = TestClass(L"Z9TestClassBroken");
    broken.cbSize = 0;  // refused for its record, not because the class exists
    // Both rules must refuse this record: counting an existing class as success must not hide
    // other failures.
    for (AlreadyRegistered rule : {AlreadyRegistered::Fails, AlreadyRegistered::CountsAsSuccess}) {
        EXPECT_FALSE(RegisterWindowClass(broken, rule));
        EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    }
}

using UniqueDc = UniqueResource<HDC, &DeleteDC>;

TEST(ScopedGdiSelection, PutsTheDcsOwnObjectBackAndLeavesARefusedSelectionAlone) {
    UniqueDc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    // A new memory DC already holds a small default bitmap. It is remembered here because it is
    // what the selection has to put back.
    const HGDIOBJ original = GetCurrentObject(dc.Get(), OBJ_BITMAP);
    ASSERT_NE(original, nullptr);
    // Declared after the DC and so destroyed before it; it must be out of the DC by then, since a
    // selected bitmap cannot be deleted properly.
    UniqueGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc.Get(), 4, 4));
    ASSERT_TRUE(bitmap);
    {
        const ScopedGdiSelection selected(dc.Get(), bitmap.Get());
        EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BITMAP), bitmap.Get());
    }
    EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BITMAP), original);
    {
        // Selecting null fails and replaces nothing, so the end of this scope has nothing to
        // restore and must leave the DC's object as it was.
        const ScopedGdiSelection refused(dc.Get(), nullptr);
        EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BITMAP), original);
    }
    EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_BITMAP), original);
    // Deselected, the bitmap can be deleted.
    EXPECT_TRUE(DeleteObject(bitmap.Release()));
}

}  // namespace
