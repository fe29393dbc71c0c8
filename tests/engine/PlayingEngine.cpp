#include "PlayingEngine.h"

#include "../diagnostics/LogFileText.h"

namespace enginetest {

std::atomic<std::uint64_t> ManualClock::Value{100000};

RuntimeProbes NoExtensions() {
    return RuntimeProbes{[] { return false; }, [] { return false; }, [] { return RuntimeProbeResult{}; },
                         [] { return false; }, [] { return RuntimeProbeResult{}; }, [] { return RuntimeProbeResult{}; }};
}

bool StartEngine(VlcBackend& engine, EngineWindows& windows, std::wstring& error) {
    if (!engine.Initialize(windows.Video(), false, false, error, true)) return false;
    const std::uint64_t id = engine.Startup->Id;
    if (!windows.PumpUntil([&] { return windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE) != nullptr; }))
        return false;
    return engine.AttachPreparedInstance(windows.Find(windows.Main(), WM_APP_VLC_STARTUP_DONE)->WParam == id ? id : 0,
                                         error);
}

namespace {

template <typename T>
T CoreExport(const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlccore.dll"), name)));
}

}  // namespace

void StandinClock::Freeze() { CoreExport<void (*)()>("standin_clock_freeze")(); }
void StandinClock::Advance(std::int64_t us) { CoreExport<void (*)(std::int64_t)>("standin_clock_advance")(us); }
void StandinClock::Thaw() { CoreExport<void (*)()>("standin_clock_thaw")(); }

PlayingEngine::PlayingEngine(bool diagnostics) : Engine(NoExtensions()) {
    Engine.Clock = &ManualClock::Read;
    if (diagnostics) {
        Session.ToggleFromHotkey();
        LogPath = Session.GetLogPath();
        Engine.Diagnostics = &Session;
    }
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    std::wstring error;
    StartedOk = StartEngine(Engine, Windows, error);
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", nullptr);
}

PlayingEngine::~PlayingEngine() {
    Engine.Teardown();
    Engine.Diagnostics = nullptr;
}

void PlayingEngine::Relay() {
    const std::vector<PostedMessage>& received = Windows.VideoMessages();
    for (; Relayed < received.size(); ++Relayed) {
        const PostedMessage m = received[Relayed];
        if (static_cast<std::uint64_t>(m.LParam) != Engine.SessionId.load()) continue;
        if (m.Message == WM_APP_VLC_STATE && m.WParam == libvlc_Stopped &&
            (Engine.PendingMedia != nullptr || Engine.SwitchWaitingForStop))
            Engine.PumpPendingMediaSwitch();
        if (m.Message == WM_APP_VLC_MEDIA_CHANGED && Engine.OnMediaChangedConfirmed(m.WParam)) ++ConfirmedCount;
    }
}

bool PlayingEngine::PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
    return Windows.PumpUntil(
        [&] {
            Relay();
            return done();
        },
        limitMs);
}

bool PlayingEngine::OpenAndPlay(const std::wstring& path) {
    if (!Engine.OpenMedia(path)) return false;
    return PumpUntil([&] {
        return Engine.PendingMedia == nullptr && !Engine.AwaitingMediaChanged &&
               Engine.AppliedMediaToken == Engine.CurrentMediaToken && Engine.GetPlayerState() == libvlc_Playing;
    });
}

void PlayingEngine::Poll(std::uint64_t stepMs) {
    ManualClock::Value += stepMs;
    Relay();
    Engine.PumpPendingMediaSwitch();
    Engine.RestoreTracks();
    Engine.RestorePosition();
}

std::vector<std::wstring> PlayingEngine::LogLines(const std::wstring& text) {
    Session.Close();
    std::vector<std::wstring> found;
    for (const std::wstring& line : z9test::ReadLogLines(LogPath)) {
        if (line.find(text) != std::wstring::npos) found.push_back(line);
    }
    return found;
}

}  // namespace enginetest
