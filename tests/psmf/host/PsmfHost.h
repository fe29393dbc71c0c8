// Test equipment: the libVLC side of a PSMF plug-in test. PsmfHost loads the real
// plug-in DLL beside the test program once per process (with the allocation tracker
// and the scripted "ps" demuxer in place, and log capture); PsmfSession opens one
// generated file through the plug-in's Open as libVLC's input would.
#pragma once

#include "AllocationTracker.h"
#include "PluginLoader.h"
#include "RecordingEsOut.h"
#include "ScriptedPsDemuxer.h"
#include "SourceStream.h"

#include <TestFolders.h>

#include <string>
#include <vector>

namespace psmftest {

class PsmfHost {
public:
    static bool Start(std::string& error);
    static const PluginLoader& Loader();
    static const ModuleDescription& Description();
    static std::vector<std::string>& Log();  // debug lines of module "psmf", oldest first
};

class PsmfSession {
public:
    explicit PsmfSession(const std::string& fileBytes);
    ~PsmfSession();
    PsmfSession(const PsmfSession&) = delete;
    PsmfSession& operator=(const PsmfSession&) = delete;

    int Open();  // the plug-in's Open result; on success the session closes it
    void Close();
    int DemuxAll();  // Demux until end of stream; returns the number of calls
    int Control(int query, ...);
    demux_t* Demux() { return Object; }
    stream_t* Source() { return SourceStream; }

    RecordingEsOut out;
    SourceOptions source;
    size_t peekLimit = SIZE_MAX;

private:
    z9test::TempFolder Folder;
    std::wstring Path;
    stream_t* SourceStream = nullptr;
    demux_t* Object = nullptr;
    bool Opened = false;
};

}  // namespace psmftest
