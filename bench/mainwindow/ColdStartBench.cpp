// Cold start of the player to a shown, painted main window, against a bare program that
// does what any faithful start must before its first paint (the same DLL imports, the
// welcome art's decode and its three renders into a layered child, one shown window), both
// started by CreateProcessW under the same Wine in the same run; the absolute times are
// reported beside the ratio. A window counts as painted once it is visible and its thread
// answers a message: UpdateWindow ran before the loop took its first message.
#include "BenchClock.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring BesideThis(const std::wstring& relative) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.resize(folder.find_last_of(L'\\') + 1);
    return folder + relative;
}

HWND FindShown(const wchar_t* windowClass, DWORD processId) {
    for (HWND window = FindWindowW(windowClass, nullptr); window;
         window = FindWindowExW(nullptr, window, windowClass, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId && IsWindowVisible(window)) return window;
    }
    return nullptr;
}

// Starts `program`, returns the nanoseconds to its painted window, then closes it and
// waits for its exit (not timed). Negative on failure.
double ColdStart(const std::wstring& program, const wchar_t* windowClass) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program + L"\"";
    const LONGLONG started = z9bench::Ticks();
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return -1;
    }
    HWND window = nullptr;
    DWORD_PTR answer = 0;
    const ULONGLONG end = GetTickCount64() + 30000;
    while (GetTickCount64() < end) {
        window = FindShown(windowClass, process.dwProcessId);
        if (window && SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &answer)) break;
        window = nullptr;
        Sleep(1);
    }
    const double elapsed = z9bench::NanosOf(started, z9bench::Ticks());
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    const bool exited = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    if (!exited) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return window && exited ? elapsed : -1;
}

}  // namespace

int main() {
    const std::wstring player = BesideThis(L"..\\..\\bin\\Z9IzevaVuvida.exe");
    const std::wstring bare = BesideThis(L"bare\\bench_bare_window.exe");
    std::vector<double> playerNs;
    std::vector<double> bareNs;
    std::string failure;
    ColdStart(player, L"Z9IzevaVuvidaHost");  // the first start makes the prefix's caches
    ColdStart(bare, L"Z9BareBenchWindow");
    for (int pair = 0; pair < z9bench::kMinPairs && failure.empty(); ++pair) {
        const double p = ColdStart(player, L"Z9IzevaVuvidaHost");
        const double b = ColdStart(bare, L"Z9BareBenchWindow");
        if (p < 0 || b < 0) failure = p < 0 ? "the player showed no window" : "the bare program showed no window";
        playerNs.push_back(p);
        bareNs.push_back(b);
    }
    z9bench::Summary summary;
    const z9bench::Paired result = z9bench::PairsFrom(playerNs, bareNs, failure);
    summary.Ratio("cold start to a painted main window vs a bare program with the same imports and art", result, 1.2);
    summary.Figure("cold start, median",
                   "player " + z9bench::Ms(result.ProductNs) + ", bare program " + z9bench::Ms(result.BareNs));
    return summary.Finish();
}
