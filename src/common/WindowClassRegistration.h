// Window classes of this program: the record every class starts from, and its
// registration under a stated rule for a class that is already registered (some classes
// must be new to this process, others are shared by every instance of their window and
// may be registered again). Any thread that creates windows may call them.
#pragma once

#include <windows.h>

enum class AlreadyRegistered {
    Fails,            // a second registration is an error
    CountsAsSuccess,  // ERROR_CLASS_ALREADY_EXISTS is the class being there
};

// The class's size, procedure, module and name set, every other field zero; the caller
// adds its style, cursor, icons and background.
WNDCLASSEXW WindowClassRecord(const wchar_t* name, WNDPROC procedure, HINSTANCE instance);

// True when the class is registered now; false, with the last error left as set, otherwise.
bool RegisterWindowClass(const WNDCLASSEXW& windowClass, AlreadyRegistered rule);
