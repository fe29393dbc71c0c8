// An engine started on the stand-in runtime with real windows, a manual engine clock and
// optional diagnostics, plus the main window's side of the media switch: the relay of
// the stopped-state and media-changed messages back into the engine.
#pragma once

#include "engine/VlcBackend.h"

#include "EngineWindows.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace enginetest {

// Answers of a runtime without any extension, so that tests do not depend on marker
// files beside the test program.
RuntimeProbes NoExtensions();

// Starts the engine with the native output and attaches the prepared instance.
bool StartEngine(VlcBackend& engine, EngineWindows& windows, std::wstring& error);

// An environment variable set for one scope (a switch of the engine or a fault of the
// stand-in) and removed when the scope ends.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const wchar_t* value) : Name(name) { SetEnvironmentVariableW(name, value); }
    ~ScopedEnv() { SetEnvironmentVariableW(Name, nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const wchar_t* Name;
};

// The engine clock of the tests: moves only when a test moves it.
struct ManualClock {
    static std::atomic<std::uint64_t> Value;
    static std::uint64_t Read() { return Value.load(); }
};

// The stand-in's media clock (libvlccore's vlc_tick_now), taken over by a test.
struct StandinClock {
    static void Freeze();
    static void Advance(std::int64_t us);
    static void Thaw();
};

class PlayingEngine {
public:
    explicit PlayingEngine(bool diagnostics = false);
    ~PlayingEngine();
    PlayingEngine(const PlayingEngine&) = delete;
    PlayingEngine& operator=(const PlayingEngine&) = delete;

    bool Started() const { return StartedOk; }
    // Dispatches messages, relaying them as the main window does, until `done` holds.
    bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000);
    // Opens `path` and waits until the media is confirmed and playing.
    bool OpenAndPlay(const std::wstring& path);
    // The main window's 300 ms poll: the clock moves on, then tracks and position.
    void Poll(std::uint64_t stepMs = 300);
    // Closes the log and returns the lines that contain `text`.
    std::vector<std::wstring> LogLines(const std::wstring& text);
    std::uint64_t Confirmations() const { return ConfirmedCount; }

    EngineWindows Windows;
    VlcBackend Engine;

private:
    void Relay();

    DiagnosticsSession Session;
    std::wstring LogPath;
    bool StartedOk = false;
    size_t Relayed = 0;
    std::uint64_t ConfirmedCount = 0;
};

}  // namespace enginetest
