// Instance, log, version and heap functions of the stand-in libVLC engine.
#include "StandinInternal.h"
#include "LibVlcLayoutChecks.h"

#include <windows.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

// Creates, counts and frees engine instances, delivers their log lines and answers the plain
// questions about version, clock and audio outputs. libvlc_new turns the options into an instance
// with one reference; libvlc_retain and libvlc_release move that count, and the last release
// detaches the log before the object goes. Log and the functions that set its target meet at the
// instance's LogLock. A failed libvlc_new leaves its reason in a message kept per thread, which
// libvlc_errmsg reads back.
extern "C" __declspec(dllimport) int64_t vlc_tick_now(void);

namespace standin {

// The fallback covers a variable that is unset, empty or longer than 31 characters. Text without a
// leading number is not covered: "abc" gives 0 even with a fallback of 5.
long EnvNumber(const char* name, long fallback) {
    char value[32];
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value) return fallback;
    return std::strtol(value, nullptr, 10);
}

void DelayCallback() {
    const long delay = EnvNumber("STANDIN_VLC_CALLBACK_DELAY_MS");
    if (delay > 0) Sleep(static_cast<DWORD>(delay));
}

char* HeapCopy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

int64_t NowUs() { return vlc_tick_now(); }

// The test keeps a negative wait out of the cast, where it would become a very long DWORD.
void SleepMs(int64_t ms) {
    if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

}  // namespace standin

void libvlc_instance_t::Log(int level, const char* module, const char* format, ...) {
    // The lock stays held through the callback, so a callback must not log, set or unset the log
    // on the same instance: the mutex is not recursive.
    std::lock_guard<std::mutex> guard(LogLock);
    if (!LogCallback && !LogFile) return;
    // Lives on this stack frame, so a callback may read the context only until it returns.
    const vlc_log_t context{module, __FILE__, 0, "generic", reinterpret_cast<uintptr_t>(this)};
    va_list args;
    va_start(args, format);
    // The setters clear the other target, so one at most is set and args is consumed once. The
    // callback gets the format and its arguments unformatted.
    if (LogCallback) {
        LogCallback(LogData, level, &context, format, args);
    } else {
        std::vfprintf(LogFile, format, args);
        std::fputc('\n', LogFile);
    }
    va_end(args);
}

namespace {
// Points at string literals, so nothing is freed, and a failure on one thread does not show on
// another. A later success does not clear it.
thread_local const char* LastError = nullptr;

bool FileHasText(const std::wstring& path, const char* text) {
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return false;
    std::string bytes;
    char chunk[4096];
    // The whole file is gathered before the search, so a text that straddles two 4096-byte chunks
    // is still found.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
    std::fclose(file);
    return bytes.find(text) != std::string::npos;
}

}  // namespace

// The plug-in beside this libvlc.dll, read once, as the shipped runtime knows its own.
bool standin::HasLiveVsrWindow() {
    static const bool live = [] {
        wchar_t module[MAX_PATH] = {};
        GetModuleFileNameW(GetModuleHandleW(L"libvlc.dll"), module, MAX_PATH);
        std::wstring folder(module);
        // Keeps the separator: "C:\app\libvlc.dll" becomes "C:\app\". Without a separator, npos +
        // 1 wraps to 0 and the folder is empty.
        folder.resize(folder.find_last_of(L"\\/") + 1);
        return FileHasText(folder + L"plugins\\video_output\\libdirect3d11_plugin.dll", "Q9_VSR_WINDOW_LIVE_V1");
    }();
    return live;
}

int standin::LiveVsrValue() {
    wchar_t value[4] = {};
    const DWORD length = GetEnvironmentVariableW(L"Q9_RTX_VSR_LIVE", value, 4);
    // The length is 1 for exactly one character, so "10", "01" and an unset variable all give 0.
    return length == 1 && value[0] == L'1' ? 1 : 0;
}

const char* libvlc_errmsg(void) { return LastError; }
void libvlc_clearerr(void) { LastError = nullptr; }

libvlc_instance_t* libvlc_new(int argc, const char* const* argv) {
    // Recorded before the hold and the checks, so a test can see a call that is still blocked or
    // is about to fail.
    standin::RecordNew(argc, argv);
    standin::WaitIfHeld("libvlc_new");
    if (standin::EnvNumber("STANDIN_VLC_FAIL_NEW") == 1 || standin::FailNow("libvlc_new") || argc < 0 ||
        (argc > 0 && !argv)) {
        LastError = "libVLC could not be initialized";
        return nullptr;
    }
    auto* instance = new libvlc_instance_t;
    for (int i = 0; i < argc; ++i) {
        if (!argv[i]) {
            delete instance;
            LastError = "invalid argument";
            return nullptr;
        }
        instance->Arguments.emplace_back(argv[i]);
    }
    return instance;
}

libvlc_instance_t* libvlc_retain(libvlc_instance_t* instance) {
    instance->References.fetch_add(1);
    return instance;
}

void libvlc_release(libvlc_instance_t* instance) {
    standin::RecordCall("release");
    // libVLC frees the instance only at its last reference, so only that call is held.
    if (instance->References.fetch_sub(1) == 1) {
        standin::WaitIfHeld("release");
        // Takes LogLock, so a line still being delivered finishes before the instance and its
        // mutex are destroyed. It also records a "log_unset" call, which therefore follows the
        // last "release".
        libvlc_log_unset(instance);
        delete instance;
    }
}

int libvlc_abi_version(void) { return LIBVLC_ABI_VERSION_INT; }

void libvlc_set_user_agent(libvlc_instance_t*, const char*, const char*) {}
void libvlc_set_app_id(libvlc_instance_t*, const char*, const char*, const char*) {}

const char* libvlc_get_version(void) { return "4.0.0-dev Otto Chriek (stand-in)"; }
const char* libvlc_get_compiler(void) { return "gcc version " __VERSION__; }
const char* libvlc_get_changeset(void) { return "stand-in"; }

void libvlc_free(void* ptr) { std::free(ptr); }

libvlc_time_t libvlc_clock(void) { return standin::NowUs(); }

void libvlc_log_get_context(const libvlc_log_t* ctx, const char** module, const char** file, unsigned* line) {
    if (module) *module = ctx ? ctx->Module : nullptr;
    if (file) *file = ctx ? ctx->File : nullptr;
    if (line) *line = ctx ? ctx->Line : 0;
}

void libvlc_log_get_object(const libvlc_log_t* ctx, const char** name, const char** header, uintptr_t* id) {
    if (name) *name = ctx && ctx->ObjectType ? ctx->ObjectType : "generic";
    if (header) *header = nullptr;
    if (id) *id = ctx ? ctx->ObjectId : 0;
}

void libvlc_log_unset(libvlc_instance_t* instance) {
    standin::RecordCall("log_unset");
    std::lock_guard<std::mutex> guard(instance->LogLock);
    instance->LogCallback = nullptr;
    instance->LogData = nullptr;
    instance->LogFile = nullptr;
}

void libvlc_log_set(libvlc_instance_t* instance, libvlc_log_cb cb, void* data) {
    std::lock_guard<std::mutex> guard(instance->LogLock);
    instance->LogCallback = cb;
    instance->LogData = data;
    instance->LogFile = nullptr;
}

// The instance only borrows the stream: log_unset drops the pointer without closing it.
void libvlc_log_set_file(libvlc_instance_t* instance, FILE* stream) {
    std::lock_guard<std::mutex> guard(instance->LogLock);
    instance->LogCallback = nullptr;
    instance->LogData = nullptr;
    instance->LogFile = stream;
}

namespace {

const char* const AudioOutputs[][2] = {
    {"mmdevice", "Windows Multimedia Device output"},
    {"wasapi", "Windows Audio Session API output"},
    {"waveout", "WaveOut audio output"},
    {"directsound", "DirectX audio output"},
    {"adummy", "Dummy audio output"},
};

}  // namespace

bool standin::KnownAudioOutput(const char* name) {
    for (const auto& output : AudioOutputs)
        if (name && std::strcmp(name, output[0]) == 0) return true;
    return false;
}

libvlc_audio_output_t* libvlc_audio_output_list_get(libvlc_instance_t*) {
    libvlc_audio_output_t* head = nullptr;
    // Runs from the last entry to the first and puts each in front, so the list comes out in table
    // order. The test before the decrement lets the unsigned index stop at 0.
    for (size_t i = std::size(AudioOutputs); i-- > 0;) {
        auto* item = static_cast<libvlc_audio_output_t*>(std::malloc(sizeof(libvlc_audio_output_t)));
        item->psz_name = standin::HeapCopy(AudioOutputs[i][0]);
        item->psz_description = standin::HeapCopy(AudioOutputs[i][1]);
        item->p_next = head;
        head = item;
    }
    return head;
}

void libvlc_audio_output_list_release(libvlc_audio_output_t* list) {
    while (list) {
        libvlc_audio_output_t* next = list->p_next;
        std::free(list->psz_name);
        std::free(list->psz_description);
        std::free(list);
        list = next;
    }
}

// Read-back of what libvlc_new recorded, for tests (GetProcAddress on libvlc.dll).
extern "C" __declspec(dllexport) const char* standin_instance_argument(libvlc_instance_t* instance, size_t index) {
    // The text belongs to the instance and ends with it. An index past the last option gives null,
    // so a test can count up until then.
    return index < instance->Arguments.size() ? instance->Arguments[index].c_str() : nullptr;
}
