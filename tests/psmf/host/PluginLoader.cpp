/*
 * Loads a plug-in DLL, checks its API version and records what its entry function declares through
 * a variadic callback. Load must succeed before Describe or Activate, because both call the stored
 * entry pointer unchecked. Each of them puts a fresh Pass on the stack and hands it over as the
 * opaque pointer, which is how SetCallback finds the description to fill, the mode and the call to
 * fail.
 */
#include "PluginLoader.h"

#include <vlc_plugin.h>

#include <cstdarg>

namespace psmftest {

namespace {

// The two char members matter just for their addresses: being distinct, they let a module target
// be told from a config target. The call count starts at zero for each run.
struct Pass {
    ModuleDescription* out;
    int failAt;
    bool activating;
    int calls = 0;
    char module = 0;  // the module_t * and vlc_param * handed out point here
    char config = 0;
};

// Keeps the first mismatch and lets the run go on, so later declarations are still recorded.
void ExpectTarget(Pass* pass, void* target, void* expected, int property) {
    if (target != expected && pass->out->targetError.empty())
        pass->out->targetError = "property " + std::to_string(property) + " sent to the wrong target";
}

// The property decides how many arguments follow and of which types, so each branch must read them
// in the order and with the types the plug-in passed.
int SetCallback(void* opaque, void* target, int property, ...) {
    auto* pass = static_cast<Pass*>(opaque);
    ModuleDescription& out = *pass->out;
    out.properties.push_back(property);
    // The property is recorded before the failure: with failAt 3, three properties are listed but
    // just the first two had their values stored. A failAt of 0 never matches, since the count is
    // at least 1 here.
    if (++pass->calls == pass->failAt) return -1;

    va_list ap;
    va_start(ap, property);
    void* module = &pass->module;
    // Targets are not checked in this mode, and other properties succeed with their arguments
    // unread.
    if (pass->activating) {
        // The core's second pass: only the callbacks, never an out-pointer.
        if (property == VLC_MODULE_CB_OPEN) {
            out.openName = va_arg(ap, const char*);
            out.open = reinterpret_cast<int (*)(vlc_object_t*)>(va_arg(ap, void*));
        } else if (property == VLC_MODULE_CB_CLOSE) {
            out.closeName = va_arg(ap, const char*);
            out.close = va_arg(ap, void (*)(vlc_object_t*));
        }
        va_end(ap);
        return 0;
    }
    switch (property) {
        case VLC_MODULE_CREATE:
            // No module exists yet, so the target must be null. The handle written here is the one
            // later module properties must name as their target.
            ExpectTarget(pass, target, nullptr, property);
            *va_arg(ap, module_t**) = static_cast<module_t*>(module);
            break;
        case VLC_CONFIG_CREATE:
            ExpectTarget(pass, target, nullptr, property);
            out.configType = va_arg(ap, int);
            *va_arg(ap, void**) = &pass->config;
            break;
        case VLC_CONFIG_VALUE:
            // A value belongs to the config item, so its target is the handle given out by
            // VLC_CONFIG_CREATE, not the module.
            ExpectTarget(pass, target, &pass->config, property);
            out.configValue = va_arg(ap, int64_t);
            break;
        case VLC_MODULE_NAME:
        case VLC_MODULE_SHORTNAME:
        case VLC_MODULE_DESCRIPTION:
        case VLC_MODULE_CAPABILITY: {
            ExpectTarget(pass, target, module, property);
            // These four carry one string each. The conditional below selects the member to
            // assign, with capability as the remaining case, and the text is copied into it.
            const char* text = va_arg(ap, const char*);
            (property == VLC_MODULE_NAME          ? out.name
             : property == VLC_MODULE_SHORTNAME   ? out.shortName
             : property == VLC_MODULE_DESCRIPTION ? out.description
                                                  : out.capability) = text;
            break;
        }
        case VLC_MODULE_SCORE:
            ExpectTarget(pass, target, module, property);
            out.score = va_arg(ap, int);
            break;
        case VLC_MODULE_CB_OPEN:
            ExpectTarget(pass, target, module, property);
            out.openName = va_arg(ap, const char*);
            out.open = reinterpret_cast<int (*)(vlc_object_t*)>(va_arg(ap, void*));
            break;
        case VLC_MODULE_CB_CLOSE:
            ExpectTarget(pass, target, module, property);
            out.closeName = va_arg(ap, const char*);
            out.close = va_arg(ap, void (*)(vlc_object_t*));
            break;
        case VLC_MODULE_SHORTCUT: {
            ExpectTarget(pass, target, module, property);
            // The count comes before the array and must be read first. Names are appended, so
            // repeated declarations add up.
            size_t count = va_arg(ap, size_t);
            const char* const* names = va_arg(ap, const char* const*);
            for (size_t i = 0; i < count; ++i) out.shortcuts.push_back(names[i]);
            break;
        }
        default:
            va_end(ap);
            return -1;  // as the core does with a property it does not know
    }
    va_end(ap);
    return 0;
}

}  // namespace

bool PluginLoader::Load(const std::wstring& path, std::string& error) {
    // If a later check fails, the DLL stays loaded and its handle stays set.
    Dll = LoadLibraryW(path.c_str());
    if (Dll == nullptr) {
        error = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return false;
    }
    if (Export("vlc_entry_api_version") != VLC_API_VERSION_STRING) {
        error = "API version \"" + Export("vlc_entry_api_version") + "\" refused";
        return false;
    }
    // Nothing verifies the signature behind this cast; it has to match the entry function's real
    // parameters.
    Entry = reinterpret_cast<decltype(Entry)>(reinterpret_cast<void*>(GetProcAddress(Dll, "vlc_entry")));
    if (Entry == nullptr) {
        error = "no vlc_entry export";
        return false;
    }
    return true;
}

std::string PluginLoader::Export(const char* name) const {
    // The lookup result is tested before the call, so a missing export can be queried without
    // harm.
    auto* fn = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(Dll, name)));
    return fn != nullptr ? fn() : "";
}

// The description is not cleared first: running twice into the same one appends to its properties
// and shortcuts. The result is whatever the entry function returns.
int PluginLoader::Describe(ModuleDescription& out, int failAt) const {
    Pass pass{&out, failAt, false};
    return Entry(SetCallback, &pass);
}

int PluginLoader::Activate(ModuleDescription& out) const {
    // Zero turns failure injection off for this run.
    Pass pass{&out, 0, true};
    return Entry(SetCallback, &pass);
}

}  // namespace psmftest
