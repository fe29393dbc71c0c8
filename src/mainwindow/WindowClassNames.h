// Names of the main window's classes and of the single-instance guard, shared by the
// process entry, the second launch and the tests that stand in for a running player.
#pragma once

constexpr wchar_t kMainWindowClass[] = L"Z9IzevaVuvidaHost";
constexpr wchar_t kMainWindowTitle[] = L"Z9 Izeva Vuvida";
constexpr wchar_t kVideoSurfaceClass[] = L"Z9IzevaVuvidaD3D11Surface";
constexpr wchar_t kSingleInstanceMutexName[] = L"Local\\Z9IzevaVuvida.SingleInstance.v1";
