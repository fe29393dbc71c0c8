// An engine started on the stand-in runtime with real windows, a manual engine clock and
// optional diagnostics, plus the main window's side of the media switch: the relay of
// the stopped-state and media-changed messages back into the engine.
#pragma once

#include "engine/VlcBackend.h"

#include "EngineWindows.h"
#include "ManualClock.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace enginetest {

// Answers of a runtime without any extension, so that tests do not depend on marker
// files beside the test program.
RuntimeProbes NoExtensions();

// The environment of a test engine: no extensions, and the given thread starter.
EngineEnvironment TestEnvironment(ThreadStarter start = &StartSystemThread);
// The same, with the video output making its system calls through outputPlatform.
EngineEnvironment TestEnvironment(VideoOutputPlatform& outputPlatform, ThreadStarter start = &StartSystemThread);

// Starts the engine and attaches the prepared instance.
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

// The stand-in's media clock (libvlccore's vlc_tick_now), taken over by a test.
struct StandinClock {
    static void Freeze();
    static void Advance(std::int64_t us);
    static void Thaw();
};

// A line the stand-in runtime logs now through the player's log callback.
void StandinLog(libvlc_media_player_t* player, int level, const char* module, const char* text);
// How many stand-in objects are alive: kind 0 instances, 1 players, 2 media.
long StandinLiveObjects(int kind);
// Waits, dispatching messages, until every timeline preview worker of the process has
// ended. A stopped worker gives its parser and its instance reference back on its own,
// after the release that stopped it returned, so a count of live objects waits for it.
bool PreviewWorkersEnded();

// The stand-in's test controls: failing the next calls of a libVLC function, holding a
// call, and the record of every libvlc_new (its options, one per line, and its thread).
void StandinFailNext(const char* call, int count);
void StandinHold(const char* point, bool held);
int StandinHeldCalls(const char* point);
std::string StandinCalls();  // the release calls since the last clear, space-separated
void StandinCallsClear();
int StandinNewCount();
DWORD StandinNewThread(int index);
std::string StandinNewOptions(int index);
void StandinNewClear();

// Keeps the threads the engine asks for until the test runs them, as workers that are
// still inside libvlc_new.
class HeldThreads {
public:
    ThreadStarter Starter();
    size_t Count() const { return Held.size(); }
    void RunFirst();
    void RunAll();
    ~HeldThreads() { RunAll(); }

private:
    std::vector<std::function<void()>> Held;
};

class PlayingEngine {
public:
    // `adjust` may change the test environment before the engine is made; without
    // `native` the engine starts on the player's own output.
    explicit PlayingEngine(bool diagnostics = false, const std::function<void(EngineEnvironment&)>& adjust = {},
                           bool native = true);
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
    // Worker threads the engine started (all of them real).
    int ThreadsStarted() const { return StartedThreads.load(); }

private:
    std::atomic<int> StartedThreads{0};  // before Engine, whose starter counts here

public:
    testsupport::ManualClock Clock;  // the engine's clock; moves only when a test moves it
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
