/*
 * Fills the common part of a window class record and registers the finished record, with the
 * caller choosing whether an existing class is acceptable.
 */
#include "common/WindowClassRegistration.h"

WNDCLASSEXW WindowClassRecord(const wchar_t* name, WNDPROC procedure, HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = name;
    return windowClass;
}

bool RegisterWindowClass(const WNDCLASSEXW& windowClass, AlreadyRegistered rule) {
    if (RegisterClassExW(&windowClass) != 0) return true;
    // GetLastError is read only after a failed registration, before another call can replace it.
    return rule == AlreadyRegistered::CountsAsSuccess && GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
