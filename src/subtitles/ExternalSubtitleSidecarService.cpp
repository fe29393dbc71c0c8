/*
 * Passes each request through a one-entry slot in a shared State, where a newer one overwrites it;
 * the worker takes it out, loads without holding the lock and publishes into a second slot.
 * Generation ties the ends together: Request sets it to the new id and Cancel moves it on, so a
 * late load no longer matches and is discarded. The result is stored before the message is posted,
 * so the window can take it as soon as the message arrives. Replaced and dropped results are
 * destroyed after State::Mutex is released, which keeps freeing many cues out of the locked
 * sections.
 */
#include "subtitles/ExternalSubtitleSidecarService.h"

#include "subtitles/SubtitleFile.h"
#include "subtitles/SubtitleParsing.h"

#include "common/AppMessageIds.h"

#include <new>
#include <string_view>
#include <utility>

namespace {

using State = ExternalSubtitleSidecarService::State;

// In order of preference: with both film.srt and film.ass beside film.mkv, the second is tried
// only if the first yields no cues.
constexpr std::wstring_view kCandidateExtensions[] = {L".srt", L".vtt", L".ass", L".ssa"};

// Absent on any error of the query; a link is judged again by its target when it is read.
bool IsRegularFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The path is stored before the format check, so a failed result still names the file that was
// chosen.
void LoadExplicit(const std::wstring& path, const SubtitleFileLoader& load, SubtitleLoadResult& result) {
    result.SubtitlePath = path;
    SubtitleFormat format = SubtitleFormat::Srt;
    if (!SubtitleFormatFromPath(path, format)) return;
    result.Format = format;
    result.Ok = load(path, format, result.Cues);
}

// The first file beside the media, named like it, that yields cues.
void LoadBeside(const std::wstring& mediaPath, const SubtitleFileLoader& load, SubtitleLoadResult& result) {
    const std::size_t dot = FileExtensionOffset(mediaPath);
    if (dot == std::wstring_view::npos) return;
    for (const std::wstring_view extension : kCandidateExtensions) {
        std::wstring candidate = mediaPath.substr(0, dot);
        candidate += extension;
        // An automatic request for a path that itself ends in one of these extensions must not
        // load that file as its own subtitle.
        if (candidate == mediaPath || !IsRegularFile(candidate)) continue;
        SubtitleFormat format = SubtitleFormat::Srt;
        SubtitleFormatFromPath(candidate, format);
        if (load(candidate, format, result.Cues)) {
            result.SubtitlePath = std::move(candidate);
            result.Format = format;
            result.Ok = true;
            return;
        }
        // A failed load may leave cues behind; they must not mix with those of the next candidate.
        result.Cues.clear();
    }
}

// Stores the result if its request is still current, then posts the message outside the lock. If
// posting fails, the result is withdrawn again, since no message would lead anyone to it.
void Publish(State& state, std::unique_ptr<SubtitleLoadResult> result) {
    const std::uint64_t id = result->RequestId;
    HWND window = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.Mutex);
        if (state.Stop || id != state.Generation) return;
        std::swap(state.Result, result);  // an older result leaves with `result`, outside the lock
        window = state.NotifyWindow;
    }
    result.reset();
    if (window && PostMessageW(window, WM_APP_SUBTITLE_READY, static_cast<WPARAM>(id), 0)) return;
    // Declared before the lock, so it is destroyed after the lock is released.
    std::unique_ptr<SubtitleLoadResult> unannounced;
    std::lock_guard<std::mutex> lock(state.Mutex);
    // The slot is checked again because it may have been emptied or refilled while the lock was
    // free.
    if (state.Result && state.Result->RequestId == id) unannounced = std::move(state.Result);
}

}  // namespace

ExternalSubtitleSidecarService::ExternalSubtitleSidecarService()
    : ExternalSubtitleSidecarService(StartSystemThread, LoadSubtitleFile) {}

ExternalSubtitleSidecarService::ExternalSubtitleSidecarService(ThreadStarter start, SubtitleFileLoader load)
    : Start(std::move(start)), Load(std::make_shared<const SubtitleFileLoader>(std::move(load))) {}

ExternalSubtitleSidecarService::~ExternalSubtitleSidecarService() { Shutdown(); }

std::shared_ptr<State> ExternalSubtitleSidecarService::SharedState() {
    std::lock_guard<std::mutex> lock(ServiceLock);
    return Shared;
}

// Stores the request as the newest one and starts a worker if this State has none. Ids must differ
// between requests, because the id alone tells a current result from a stale one.
bool ExternalSubtitleSidecarService::Request(HWND window, std::uint64_t requestId, const std::wstring& path,
                                             bool isExplicit) {
    if (!window || !IsWindow(window) || requestId == 0 || path.empty()) return false;
    std::wstring ownPath;
    try {
        // Copied before locking, so the locked section below only swaps strings and cannot fail
        // halfway through for lack of memory.
        ownPath = path;
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::shared_ptr<State> state;
    {
        std::lock_guard<std::mutex> lock(ServiceLock);
        if (!Shared) Shared = MakeSharedState<State>();
        state = Shared;
    }
    if (!state) return false;
    std::unique_ptr<SubtitleLoadResult> replaced;
    bool startWorker = false;
    {
        std::lock_guard<std::mutex> lock(state->Mutex);
        if (state->Stop) return false;
        state->NotifyWindow = window;
        state->Generation = requestId;
        state->RequestId = requestId;
        state->RequestPath.swap(ownPath);
        state->Explicit = isExplicit;
        state->Pending = true;
        // A result nobody has taken belongs to an older request and goes with it.
        replaced = std::move(state->Result);
        // The flag is claimed under the lock and taken back below if the thread does not start.
        startWorker = !std::exchange(state->WorkerStarted, true);
    }
    replaced.reset();
    if (startWorker && !StartDetachedWorker(Start, state, [load = Load](State& shared) { Worker(shared, *load); })) {
        // No worker took the request: the next request starts one again.
        std::lock_guard<std::mutex> lock(state->Mutex);
        state->WorkerStarted = false;
        state->Pending = false;
        return false;
    }
    // A worker that is not waiting yet misses this call but loses nothing: it tests Pending before
    // it sleeps.
    state->Wake.notify_one();
    return true;
}

bool ExternalSubtitleSidecarService::RequestAuto(HWND window, std::uint64_t requestId, const std::wstring& mediaPath) {
    return Request(window, requestId, mediaPath, false);
}

bool ExternalSubtitleSidecarService::RequestExplicit(HWND window, std::uint64_t requestId,
                                                     const std::wstring& subtitlePath) {
    return Request(window, requestId, subtitlePath, true);
}

void ExternalSubtitleSidecarService::Cancel() {
    const std::shared_ptr<State> state = SharedState();
    if (!state) return;
    std::unique_ptr<SubtitleLoadResult> dropped;
    {
        std::lock_guard<std::mutex> lock(state->Mutex);
        // Makes a load in progress stale, because Publish compares its id with this value. The
        // next request overwrites the value with its own id.
        ++state->Generation;
        state->Pending = false;
        dropped = std::move(state->Result);
    }
    state->Wake.notify_one();
}

void ExternalSubtitleSidecarService::Shutdown() {
    std::shared_ptr<State> state;
    {
        std::lock_guard<std::mutex> lock(ServiceLock);
        // Detaches the State first, so a later request creates a new one with its own worker while
        // the old worker finishes with the old State.
        state = std::move(Shared);
    }
    if (!state) return;
    std::unique_ptr<SubtitleLoadResult> dropped;
    {
        std::lock_guard<std::mutex> lock(state->Mutex);
        // Ends a waiting worker, and makes Publish discard the result of one that is still
        // loading.
        state->Stop = true;
        state->Pending = false;
        state->NotifyWindow = nullptr;
        dropped = std::move(state->Result);
    }
    state->Wake.notify_one();
}

std::unique_ptr<SubtitleLoadResult> ExternalSubtitleSidecarService::TakeResult(std::uint64_t requestId) {
    const std::shared_ptr<State> state = SharedState();
    if (!state) return nullptr;
    std::lock_guard<std::mutex> lock(state->Mutex);
    if (!state->Result || state->Result->RequestId != requestId) return nullptr;
    // Moving empties the slot, so a second call with the same id gets nothing.
    return std::move(state->Result);
}

// Serves requests until Stop is set. The lock is held only to copy a request out, so a slow file
// does not block the UI thread's calls, and a request arriving meanwhile is picked up on the next
// round.
void ExternalSubtitleSidecarService::Worker(State& state, const SubtitleFileLoader& load) {
    for (;;) {
        std::uint64_t id = 0;
        std::wstring path;
        bool isExplicit = false;
        {
            std::unique_lock<std::mutex> lock(state.Mutex);
            state.Wake.wait(lock, [&state] { return state.Stop || state.Pending; });
            if (state.Stop) return;
            id = state.RequestId;
            path.swap(state.RequestPath);  // the worker's own copy; the next request brings its own
            isExplicit = state.Explicit;
            state.Pending = false;
        }
        std::unique_ptr<SubtitleLoadResult> result;
        try {
            result = std::make_unique<SubtitleLoadResult>();
        } catch (const std::bad_alloc&) {
            continue;  // nothing can carry an answer
        }
        result->RequestId = id;
        result->Explicit = isExplicit;
        try {
            if (isExplicit) {
                LoadExplicit(path, load, *result);
            } else {
                LoadBeside(path, load, *result);
            }
        } catch (...) {
            // A read or parse that ran out of memory (or a loader that threw) found nothing.
            result->Ok = false;
            result->Cues.clear();
        }
        // An automatic search that finds nothing stays silent; an explicit request is answered
        // even on failure, so the window can report it.
        if (!isExplicit && !result->Ok) continue;
        Publish(state, std::move(result));
    }
}
