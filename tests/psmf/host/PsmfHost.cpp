/*
 * Drives the plug-in from outside: the host part loads it and registers its callbacks once, and
 * each session writes a file, wraps it in a source stream and calls the plug-in's open on a
 * demuxer object it fills in by hand. Start must have succeeded before a session is opened. The
 * log and the scripted demuxer's state are shared by all sessions, and constructing a session
 * resets most of it.
 */
#include "PsmfHost.h"

#include "psmfhost.h"

#include <vlc_demux.h>

#include <cstdarg>

namespace psmftest {

namespace {

PluginLoader loader;
ModuleDescription description;

// Lines of any other level keep a prefix, so that a test looking for a line by its
// start also checks that it is logged at debug level.
void CaptureLog(void*, int type, const char* module, const char* text) {
    if (std::string(module) != "psmf") return;
    PsmfHost::Log().push_back(type == VLC_MSG_DBG ? std::string(text) : "[level " + std::to_string(type) + "] " + text);
}

}  // namespace

bool PsmfHost::Start(std::string& error) {
    static bool started = false;
    static std::string startError;
    // Only the first call does the work; later calls repeat its outcome, a failure included.
    if (!started) {
        started = true;
        if (!loader.Load(z9test::ProgramFolder() + L"\\libmoviestream_plugin.dll", startError) ||
            !AllocationTracker::Install(loader.Module(), startError)) {
        } else if (loader.Describe(description) != 0 || description.open == nullptr || description.close == nullptr) {
            startError = "vlc_entry did not describe the module";
        } else {
            psmfhost_SetLogSink(CaptureLog, nullptr);
            psmfhost_RegisterDemux("psmf", description.open, description.close);
            ScriptedPsDemuxer::Register();
        }
    }
    error = startError;
    return startError.empty();
}

const PluginLoader& PsmfHost::Loader() { return loader; }
const ModuleDescription& PsmfHost::Description() { return description; }

std::vector<std::string>& PsmfHost::Log() {
    static std::vector<std::string> lines;
    return lines;
}

PsmfSession::PsmfSession(const std::string& fileBytes) : Path(Folder.File(L"movie.pmf")) {
    z9test::WriteFileBytes(Path, fileBytes);
    // Anything a test scripts must therefore be set after the session is constructed and before
    // Open.
    ScriptedPsDemuxer::script = {};
    ScriptedPsDemuxer::controls.clear();
    ScriptedPsDemuxer::sendResults.clear();
    PsmfHost::Log().clear();
}

PsmfSession::~PsmfSession() { Close(); }

int PsmfSession::Open() {
    SourceStream = OpenSourceStream(Path, &source);
    if (SourceStream == nullptr) return VLC_EGENERIC;
    psmfhost_SetPeekLimit(SourceStream, peekLimit);
    // This object is not made by demux_New, so deleting it neither runs the plug-in's close nor
    // deletes the source; Close does both itself.
    Object = vlc_stream_CommonNew(nullptr, nullptr);
    Object->s = SourceStream;
    Object->out = out.Out();
    int result = PsmfHost::Description().open(VLC_OBJECT(Object));
    Opened = result == VLC_SUCCESS;
    return result;
}

void PsmfSession::Close() {
    // The plug-in closes first, while its demuxer and source still exist. Cleared members make a
    // second call, such as the destructor's, do nothing.
    if (Opened) PsmfHost::Description().close(VLC_OBJECT(Object));
    Opened = false;
    if (Object != nullptr) vlc_stream_Delete(Object);
    if (SourceStream != nullptr) vlc_stream_Delete(SourceStream);
    Object = nullptr;
    SourceStream = nullptr;
}

int PsmfSession::DemuxAll() {
    // The cap ends the loop for a demuxer that never finishes. The call that ends the stream is
    // not counted.
    int calls = 0;
    while (calls < 1000000 && demux_Demux(Object) == VLC_DEMUXER_SUCCESS) ++calls;
    return calls;
}

int PsmfSession::Control(int query, ...) {
    va_list args;
    va_start(args, query);
    int result = demux_vaControl(Object, query, args);
    va_end(args);
    return result;
}

}  // namespace psmftest
