#include "common/EnvironmentSwitches.h"

#include <windows.h>

#include <string_view>

bool EnvFlagIsOne(const wchar_t* name) {
    wchar_t value[8] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 8);
    // A value of 8 or more units does not fit: the call reports the size needed.
    return length != 0 && length < 8 && value[0] == L'1';
}

bool EnvValueIsExactlyOne(const wchar_t* name) {
    wchar_t value[4] = {};
    return GetEnvironmentVariableW(name, value, 4) == 1 && value[0] == L'1';
}

int GetAuxIoIsolationMode() {
    static const int mode = [] {
        wchar_t value[4] = {};
        const DWORD length = GetEnvironmentVariableW(L"Z9_IVARE_RAV_IR_ARIROVEVE", value, 4);
        if (length != 1) return 0;
        return value[0] >= L'1' && value[0] <= L'3' ? value[0] - L'0' : 0;
    }();
    return mode;
}

int GetResumeAbMode() {
    static const int mode = [] {
        wchar_t value[32] = {};
        const DWORD length = GetEnvironmentVariableW(L"Q9_VIDEO_RESUME_AB", value, 32);
        // 32 units or more do not fit: the call reports the size needed.
        if (length == 0 || length >= 32) return 0;
        const std::wstring_view text(value, length);
        if (text == L"resume") return 1;
        if (text == L"beginning") return 2;
        return 0;
    }();
    return mode;
}
