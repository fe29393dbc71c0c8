#include "PlayingEngine.h"

#include "../diagnostics/LogFileText.h"

#include "common/AppMessageIds.h"

namespace enginetest {

// Fixed answers keep the tests independent of the machine's own graphics support. The probes are
// matched by position, so their order must follow the struct.
RuntimeProbes NoExtensions() {
    return RuntimeProbes{[] { return false; },
                         [] { return false; },
                         [] { return RuntimeProbeResult{}; },
                         [] { return false; },
                         [] { return RuntimeProbeResult{}; },
                         [] { return RuntimeProbeResult{}; }};
}

EngineEnvironment TestEnvironment(ThreadStarter start) {
    EngineEnvironment environment;
    environment.Probes = NoExtensions();
    environment.StartThread = std::move(start);
    return environment;
}

// Only the address is stored, so the platform object has to outlive every engine made from this
// environment.
EngineEnvironment TestEnvironment(VideoOutputPlatform& outputPlatform, ThreadStarter start) {
    EngineEnvironment environment = TestEnvironment(std::move(start));
    environment.OutputPlatform = &outputPlatform;
    return environment;
}

// Returns false when Initialize fails, when the completion message does not arrive in time or when
// attaching fails. The wait has to pump messages, because the end of startup is announced by one.
bool StartEngine(VlcBackend& engine, EngineWindows& windows, std::wstring& error) {
    if (!engine.Initialize(windows.Video(), false, false, error, true)) return false;
    const std::uint64_t id = engine.GetPlayerStatus().StartupTaskId;
    if (!windows.PumpUntil([&] { return windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE) != nullptr; }))
        return false;
    // The message must carry the id of the task just started. If it does not, 0 is passed in place
    // of the id.
    return engine.AttachPreparedInstance(windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE)->WParam == id ? id : 0,
                                         error);
}

namespace {

// Looks up a function in a module that is already loaded. T must match the export's real
// signature, as the compiler cannot check it.
template <typename T>
T Export(const wchar_t* module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(module), name)));
}

}  // namespace

void StandinClock::Freeze() { Export<void (*)()>(L"libvlccore.dll", "standin_clock_freeze")(); }
// Moves the runtime's clock in microseconds. The engine's own clock is separate and is stepped in
// milliseconds.
void StandinClock::Advance(std::int64_t us) {
    Export<void (*)(std::int64_t)>(L"libvlccore.dll", "standin_clock_advance")(us);
}
void StandinClock::Thaw() { Export<void (*)()>(L"libvlccore.dll", "standin_clock_thaw")(); }

void StandinLog(libvlc_media_player_t* player, int level, const char* module, const char* text) {
    Export<void (*)(libvlc_media_player_t*, int, const char*, const char*)>(L"libvlc.dll", "standin_player_log")(
        player, level, module, text);
}

long StandinLiveObjects(int kind) { return Export<long (*)(int)>(L"libvlc.dll", "standin_live_objects")(kind); }

void StandinFailNext(const char* call, int count) {
    Export<void (*)(const char*, int)>(L"libvlc.dll", "standin_fail_next")(call, count);
}
void StandinHold(const char* point, bool held) {
    Export<void (*)(const char*, int)>(L"libvlc.dll", "standin_hold")(point, held ? 1 : 0);
}
int StandinHeldCalls(const char* point) {
    return Export<int (*)(const char*)>(L"libvlc.dll", "standin_held_calls")(point);
}
std::string StandinCalls() {
    // The first call, without a buffer, returns the length, and the second fills the text. One
    // more byte is reserved for the terminator: 5 characters need a buffer of 6, and returning
    // c_str() drops the extra byte again.
    auto read = Export<size_t (*)(char*, size_t)>(L"libvlc.dll", "standin_calls");
    std::string text(read(nullptr, 0) + 1, '\0');
    read(text.data(), text.size());
    return text.c_str();
}
void StandinCallsClear() { Export<void (*)()>(L"libvlc.dll", "standin_calls_clear")(); }
int StandinNewCount() { return Export<int (*)()>(L"libvlc.dll", "standin_new_count")(); }
DWORD StandinNewThread(int index) { return Export<DWORD (*)(int)>(L"libvlc.dll", "standin_new_thread")(index); }
std::string StandinNewOptions(int index) {
    auto read = Export<size_t (*)(int, char*, size_t)>(L"libvlc.dll", "standin_new_options");
    std::string text(read(index, nullptr, 0) + 1, '\0');
    read(index, text.data(), text.size());
    return text.c_str();
}
void StandinNewClear() { Export<void (*)()>(L"libvlc.dll", "standin_new_clear")(); }
// Waits up to 2000 rounds of 10 ms, about 20 s, for the preview workers to end. Messages are
// dispatched in between so that the waiting thread does not block work sent to it. The count is
// read again at the end, because the loop may also have run out of rounds.
bool PreviewWorkersEnded() {
    for (int i = 0; i < 2000 && TimelinePreviewState::StoppingWorkers() != 0; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
    return TimelinePreviewState::StoppingWorkers() == 0;
}

// Reports success without starting a thread, so the engine carries on while the work waits for
// RunFirst or RunAll. The starter refers to this object, which must outlive it.
ThreadStarter HeldThreads::Starter() {
    return [this](std::function<void()> work) {
        Held.push_back(std::move(work));
        return true;
    };
}

// The work is taken out of the list before it runs, because it may start further threads and so
// append to Held. The list must not be empty.
void HeldThreads::RunFirst() {
    std::function<void()> work = std::move(Held.front());
    Held.erase(Held.begin());
    work();
}

// Also runs work that was added while earlier work was running.
void HeldThreads::RunAll() {
    while (!Held.empty()) RunFirst();
}

// The environment is built inside the initializer, since the engine needs it when it is
// constructed. The caller's adjust runs last and can replace any default set here, including the
// clock and the thread starter.
PlayingEngine::PlayingEngine(bool diagnostics, const std::function<void(EngineEnvironment&)>& adjust, bool native)
    : Engine([this, &adjust] {
          EngineEnvironment environment = TestEnvironment([this](std::function<void()> work) {
              ++StartedThreads;
              return StartSystemThread(std::move(work));
          });
          environment.Time = &Clock;
          if (adjust) adjust(environment);
          return environment;
      }()) {
    // Diagnostics are attached before the start, so the log covers startup too.
    if (diagnostics) {
        Session.ToggleFromHotkey();
        LogPath = Session.GetLogPath();
        Engine.SetDiagnostics(&Session);
    }
    // Must stay in scope across StartEngine, so that the engine starts with the chosen output
    // setting.
    ScopedEnv nativeOutput(L"Q9_VIDEO_NATIVE_OUTPUT", native ? L"1" : nullptr);
    std::wstring error;
    StartedOk = StartEngine(Engine, Windows, error);
}

PlayingEngine::~PlayingEngine() {
    // The engine is torn down while the session, windows and clock still exist, and diagnostics
    // are detached only afterwards.
    Engine.Teardown();
    Engine.SetDiagnostics(nullptr);
}

// Handles each received message once: Relayed keeps its position between calls.
void PlayingEngine::Relay() {
    const std::vector<PostedMessage>& received = Windows.VideoMessages();
    for (; Relayed < received.size(); ++Relayed) {
        // A copy, so that it stays valid even if an engine call below makes the list grow.
        const PostedMessage m = received[Relayed];
        // Messages of another engine session are skipped, so they can neither advance a switch nor
        // count as confirmations.
        if (static_cast<std::uint64_t>(m.LParam) != Engine.GetPlayerStatus().SessionId) continue;
        // The end of the previous media's stop is what lets a waiting switch go on. Confirmations
        // are counted only when the engine accepts their token.
        if (m.Message == WM_APP_VLC_STATE && m.WParam == libvlc_Stopped && Engine.IsMediaSwitchPending())
            Engine.PumpPendingMediaSwitch();
        if (m.Message == WM_APP_VLC_MEDIA_CHANGED && Engine.OnMediaChangedConfirmed(m.WParam)) ++ConfirmedCount;
    }
}

bool PlayingEngine::PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
    return Windows.PumpUntil(
        [&] {
            // Relaying first means the condition sees the engine after the latest messages.
            Relay();
            return done();
        },
        limitMs);
}

// An accepted open says nothing about playback, so this waits until the media is handed over,
// confirmed, applied under the current token and playing.
bool PlayingEngine::OpenAndPlay(const std::wstring& path) {
    if (!Engine.OpenMedia(path)) return false;
    return PumpUntil([&] {
        const MediaSwitchStatus media = Engine.GetSwitchStatus();
        return !media.MediaPending && !media.AwaitingMediaChanged &&
               media.AppliedMediaToken == media.CurrentMediaToken && Engine.GetPlayerState() == libvlc_Playing;
    });
}

// Does one round of periodic work by hand: time moves first, then messages are relayed, and only
// then do the switch and the restores run on the updated state.
void PlayingEngine::Poll(std::uint64_t stepMs) {
    Clock.Advance(stepMs);
    Relay();
    Engine.PumpPendingMediaSwitch();
    Engine.RestoreTracks();
    Engine.RestorePosition();
}

// Closes the session first so that the file is complete, which means later events are no longer
// logged. The text matches anywhere in a line.
std::vector<std::wstring> PlayingEngine::LogLines(const std::wstring& text) {
    Session.Close();
    std::vector<std::wstring> found;
    for (const std::wstring& line : z9test::ReadLogLines(LogPath)) {
        if (line.find(text) != std::wstring::npos) found.push_back(line);
    }
    return found;
}

}  // namespace enginetest
