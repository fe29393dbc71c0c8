#include "StandinPlayback.h"

#include "engine/RuntimeEnvironment.h"

#include "StandinMedia.h"

namespace z9test {

StandinPlayback::StandinPlayback() {
    Instance = libvlc_new(0, nullptr);
    PlayerHandle = Instance != nullptr ? libvlc_media_player_new(Instance, nullptr, nullptr) : nullptr;
}

StandinPlayback::~StandinPlayback() {
    if (PlayerHandle != nullptr) libvlc_media_player_release(PlayerHandle);
    if (Media != nullptr) libvlc_media_release(Media);
    if (Instance != nullptr) libvlc_release(Instance);
}

bool StandinPlayback::Attach(D3D11VideoOutput& output, std::wstring& message) {
    return output.AttachToPlayer(PlayerHandle, message);
}

bool StandinPlayback::Play(const std::string& lines) {
    if (PlayerHandle == nullptr) return false;
    Stop();
    // A new name for each call, clip1 then clip2, so an earlier media's file is not overwritten.
    const std::wstring path = Folder.File(L"clip" + std::to_wstring(++MediaCount) + L".standin");
    if (!standin::WriteStandinMedia(path, lines)) return false;
    // Drops only this object's reference; the player holds its own until the next media is set.
    if (Media != nullptr) libvlc_media_release(Media);
    Media = libvlc_media_new_path(WideToUtf8(path).c_str());
    libvlc_media_player_set_media(PlayerHandle, Media);
    return libvlc_media_player_play(PlayerHandle) == 0;
}

void StandinPlayback::Stop() {
    // A player that has never played has nothing to stop, and waiting for Stopped could use up the
    // whole limit.
    if (PlayerHandle == nullptr || libvlc_media_player_get_state(PlayerHandle) == libvlc_NothingSpecial) return;
    libvlc_media_player_stop_async(PlayerHandle);
    PumpUntil([&] { return libvlc_media_player_get_state(PlayerHandle) == libvlc_Stopped; }, 5000);
}

bool AttachedCallbacks(libvlc_media_player_t* player, OutputCallbacks& callbacks) {
    using Read = bool (*)(libvlc_media_player_t*, void**);
    const auto read =
        reinterpret_cast<Read>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), "standin_output_callbacks"));
    // Eight callbacks in the order assigned below, then the opaque pointer. On failure the
    // caller's struct is left untouched.
    void* out[9] = {};
    if (read == nullptr || !read(player, out)) return false;
    callbacks.Setup = reinterpret_cast<libvlc_video_output_setup_cb>(out[0]);
    callbacks.Cleanup = reinterpret_cast<libvlc_video_output_cleanup_cb>(out[1]);
    callbacks.Window = reinterpret_cast<libvlc_video_output_set_window_cb>(out[2]);
    callbacks.Update = reinterpret_cast<libvlc_video_update_output_cb>(out[3]);
    callbacks.Swap = reinterpret_cast<libvlc_video_swap_cb>(out[4]);
    callbacks.MakeCurrent = reinterpret_cast<libvlc_video_makeCurrent_cb>(out[5]);
    callbacks.Metadata = reinterpret_cast<libvlc_video_frameMetadata_cb>(out[6]);
    callbacks.SelectPlane = reinterpret_cast<libvlc_video_output_select_plane_cb>(out[7]);
    callbacks.Opaque = out[8];
    return true;
}

bool PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
    const ULONGLONG end = GetTickCount64() + limitMs;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Checked after the queue is drained and before the deadline, so done is tested at least
        // once even with a limit of 0.
        if (done()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(5);
    }
}

SizeReports StandinSizeReports() {
    using Reports = long (*)(long*, unsigned long long*);
    const auto read =
        reinterpret_cast<Reports>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), "standin_size_reports"));
    SizeReports reports;
    // Without the export, all counts and sizes stay 0.
    if (read == nullptr) return reports;
    unsigned long long last = 0;
    reports.Count = read(&reports.Overlaps, &last);
    // Width and height share one 64-bit value: 0x0000028000000168 gives 640 by 360.
    reports.Width = static_cast<unsigned>(last >> 32);
    reports.Height = static_cast<unsigned>(last & 0xFFFFFFFFu);
    return reports;
}

namespace {

// GetModuleHandleW does not load the library, so libvlccore.dll must already be in the process
// when a clock function is called.
FARPROC CoreExport(const char* name) { return GetProcAddress(GetModuleHandleW(L"libvlccore.dll"), name); }

}  // namespace

void FreezeStandinClock() { reinterpret_cast<void (*)()>(CoreExport("standin_clock_freeze"))(); }

void AdvanceStandinClock(std::int64_t us) {
    reinterpret_cast<void (*)(std::int64_t)>(CoreExport("standin_clock_advance"))(us);
}

void ThawStandinClock() { reinterpret_cast<void (*)()>(CoreExport("standin_clock_thaw"))(); }

}  // namespace z9test
