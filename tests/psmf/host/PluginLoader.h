// Test equipment: loads a libVLC 4 plug-in DLL as libVLC's module bank does. It checks
// the API version, runs vlc_entry with a describing callback that records every
// declaration (and can make the kth one fail), and runs it again with an activating
// callback that answers only the open and close callbacks and writes no out-pointer.
#pragma once

#include <vlc_common.h>

#include <windows.h>

#include <string>
#include <vector>

namespace psmftest {

struct ModuleDescription {
    std::vector<int> properties;  // in call order
    std::string name, shortName, description, capability;
    int score = 1;
    int configType = -1;
    int64_t configValue = -1;
    std::string openName, closeName;
    int (*open)(vlc_object_t*) = nullptr;
    void (*close)(vlc_object_t*) = nullptr;
    std::vector<std::string> shortcuts;
    std::string targetError;  // a declaration sent to the wrong target
};

// The DLL stays loaded for the life of the process, as libVLC keeps its plug-ins.
class PluginLoader {
public:
    bool Load(const std::wstring& path, std::string& error);
    HMODULE Module() const { return Dll; }
    std::string Export(const char* name) const;  // result of a `const char *f(void)` export

    // Runs vlc_entry describing; failAt = k makes the kth set call return -1.
    int Describe(ModuleDescription& out, int failAt = 0) const;
    // Runs vlc_entry as the core does when it activates the module.
    int Activate(ModuleDescription& out) const;

private:
    HMODULE Dll = nullptr;
    int (*Entry)(int (*)(void*, void*, int, ...), void*) = nullptr;
};

}  // namespace psmftest
