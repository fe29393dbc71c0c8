/*
 * Drives the Windows transport controls through raw COM tables. Initialize obtains the controls
 * for a window, registers a reference-counted handler and then switches the buttons on; Update
 * sends title and state, using cached values to skip repeats. A press travels from the handler's
 * Invoke through OnButtonPressed and MediaButtonAction to a posted window message. The only state
 * the two sides share is CallbackState, whose window pointer is atomic and is cleared first in
 * Shutdown.
 */
#include "mainwindow/PlayerSystemMediaControls.h"

#include "common/AppMessageIds.h"

#include <winstring.h>

#include <new>
#include <utility>

namespace {

// {94ea2b94-e9cc-49e0-c0ff-ee64ca8f5b90}: the runtime may call an agile delegate from any thread.
constexpr IID kIidAgileObject = {0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};

// The ButtonPressed delegate: holds the callback state weakly, so a press after
// Shutdown finds no state or a null window.
struct ButtonHandler {
    smtc::ButtonPressedHandler Interface;  // first: the interface pointer is the object
    // Starts at one for the creator, which Initialize gives back after registering the handler.
    std::atomic<ULONG> References{1};
    std::weak_ptr<PlayerSystemMediaControls::CallbackState> State;

    // Answers for IUnknown, the delegate itself and the agile marker with the same pointer, and
    // takes a reference for the caller as COM requires. Any other interface yields a null pointer
    // and E_NOINTERFACE.
    static HRESULT STDMETHODCALLTYPE QueryInterface(smtc::ButtonPressedHandler* self, REFIID iid, void** out) {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, smtc::kIidButtonPressedHandler) ||
            IsEqualIID(iid, kIidAgileObject)) {
            AddRef(self);
            *out = self;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    static ULONG STDMETHODCALLTYPE AddRef(smtc::ButtonPressedHandler* self) {
        return ++reinterpret_cast<ButtonHandler*>(self)->References;
    }
    static ULONG STDMETHODCALLTYPE Release(smtc::ButtonPressedHandler* self) {
        auto* handler = reinterpret_cast<ButtonHandler*>(self);
        // Uses the result of the atomic decrement itself; reading the counter again could let two
        // threads both see zero and delete twice.
        const ULONG left = --handler->References;
        if (left == 0) delete handler;
        return left;
    }
    static HRESULT STDMETHODCALLTYPE Invoke(smtc::ButtonPressedHandler* self, smtc::Controls*,
                                            smtc::ButtonPressedArgs* args) {
        // The outcome of the press is not reported: the runtime gets S_OK even if the message
        // could not be posted.
        PlayerSystemMediaControls::OnButtonPressed(reinterpret_cast<ButtonHandler*>(self)->State, args);
        return S_OK;
    }
};

constexpr smtc::ButtonPressedHandlerVtbl kButtonHandlerVtbl = {&ButtonHandler::QueryInterface, &ButtonHandler::AddRef,
                                                               &ButtonHandler::Release, &ButtonHandler::Invoke};

// An owned HSTRING of `text`; null for an empty text, which the runtime reads as "".
class OwnedHstring {
public:
    // Records a failure instead of throwing, so callers must test Ok before using the string; a
    // null value alone may just mean an empty text.
    explicit OwnedHstring(const std::wstring& text) {
        if (!text.empty() && FAILED(WindowsCreateString(text.c_str(), static_cast<UINT32>(text.size()), &Value))) {
            Failed = true;
        }
    }
    ~OwnedHstring() {
        if (Value) WindowsDeleteString(Value);
    }
    // A copy would hold the same handle and delete it a second time.
    OwnedHstring(const OwnedHstring&) = delete;
    OwnedHstring& operator=(const OwnedHstring&) = delete;
    HSTRING Get() const { return Value; }
    bool Ok() const { return !Failed; }

private:
    HSTRING Value = nullptr;
    bool Failed = false;
};

// The last path component, extension kept.
std::wstring FileTitle(const std::wstring& path) {
    // Accepts both separators: "C:\films\a.mkv" gives "a.mkv", a bare name is returned whole, and
    // a path ending in a separator gives an empty title.
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The results are the codes DispatchTransportAction switches on: 2 play, 3 pause, 4 stop, 5
// previous, 6 next, 7 back, 8 forward. The toggle, 1, does not come from here.
std::int32_t MediaButtonAction(std::int32_t button) {
    switch (static_cast<smtc::Button>(button)) {
        case smtc::Button::Play:
            return 2;
        case smtc::Button::Pause:
            return 3;
        case smtc::Button::Stop:
            return 4;
        case smtc::Button::FastForward:
            return 8;
        case smtc::Button::Rewind:
            return 7;
        case smtc::Button::Next:
            return 6;
        case smtc::Button::Previous:
            return 5;
        default:
            return 0;
    }
}

PlayerSystemMediaControls::PlayerSystemMediaControls(ActivationFactoryGetter activate) : Activate(activate) {}

// Unregisters the handler and clears the shared window before the members are destroyed.
PlayerSystemMediaControls::~PlayerSystemMediaControls() { Shutdown(); }

bool PlayerSystemMediaControls::Initialize(HWND window) {
    // A repeated call must release the earlier registration first, or its token would be
    // overwritten and the old handler could no longer be removed.
    Shutdown();
    if (!window || !IsWindow(window) || !Activate) return false;

    // The reference string borrows both this header and the class name's characters, so the header
    // must live as long as className is used. The length leaves out the terminating null.
    HSTRING_HEADER header{};
    HSTRING className = nullptr;
    if (FAILED(WindowsCreateStringReference(smtc::kRuntimeClassName, ARRAYSIZE(smtc::kRuntimeClassName) - 1, &header,
                                            &className))) {
        return false;
    }
    smtc::AbiRef<smtc::Interop> interop;
    if (FAILED(Activate(className, smtc::kIidInterop, reinterpret_cast<void**>(interop.Put()))) || !interop) {
        return false;
    }
    smtc::AbiRef<smtc::Controls> controls;
    if (FAILED(interop.Get()->Vtbl->GetForWindow(interop.Get(), window, smtc::kIidControls,
                                                 reinterpret_cast<void**>(controls.Put()))) ||
        !controls) {
        return false;
    }

    auto state = std::make_shared<CallbackState>();
    // Filled in before registration, because a press may arrive on another thread as soon as the
    // handler is added.
    state->Window.store(window);
    auto* handler = new (std::nothrow) ButtonHandler{{&kButtonHandlerVtbl}};
    if (!handler) return false;
    handler->State = state;
    EventRegistrationToken token{};
    const HRESULT added = controls.Get()->Vtbl->add_ButtonPressed(controls.Get(), &handler->Interface, &token);
    ButtonHandler::Release(&handler->Interface);  // the controls hold their own reference
    // No member has been set yet, so every return up to here leaves the object unbound.
    if (FAILED(added)) return false;

    // The members are set before the buttons are enabled, so that Shutdown can find the controls
    // and the token if one of the calls below fails.
    Callback = std::move(state);
    ControlsObject = std::move(controls);
    ButtonToken = token;

    smtc::Controls* bound = ControlsObject.Get();
    const smtc::ControlsVtbl& calls = *bound->Vtbl;
    // Stops at the first failing call. The overlay itself stays disabled until PublishTitle has a
    // file to show.
    const bool enabled =
        SUCCEEDED(calls.put_IsPlayEnabled(bound, 1)) && SUCCEEDED(calls.put_IsPauseEnabled(bound, 1)) &&
        SUCCEEDED(calls.put_IsStopEnabled(bound, 1)) && SUCCEEDED(calls.put_IsNextEnabled(bound, 1)) &&
        SUCCEEDED(calls.put_IsPreviousEnabled(bound, 1)) && SUCCEEDED(calls.put_IsRewindEnabled(bound, 1)) &&
        SUCCEEDED(calls.put_IsFastForwardEnabled(bound, 1)) && SUCCEEDED(calls.put_IsEnabled(bound, 0));
    if (!enabled) {
        Shutdown();
        return false;
    }
    return true;
}

// Needs bound controls, which Update checks beforehand. It clears the old display data, fills in
// type and title for a non-empty path, and commits with the updater's Update call; the overlay is
// then enabled for a file and disabled for an empty path.
bool PlayerSystemMediaControls::PublishTitle(const std::wstring& mediaPath) {
    smtc::Controls* controls = ControlsObject.Get();
    smtc::AbiRef<smtc::DisplayUpdater> updater;
    if (FAILED(controls->Vtbl->get_DisplayUpdater(controls, updater.Put())) || !updater) return false;
    smtc::DisplayUpdater* display = updater.Get();
    if (FAILED(display->Vtbl->ClearAll(display))) return false;
    if (!mediaPath.empty()) {
        if (FAILED(display->Vtbl->put_Type(display, smtc::MediaPlaybackType::Video))) return false;
        smtc::AbiRef<smtc::VideoProperties> properties;
        if (FAILED(display->Vtbl->get_VideoProperties(display, properties.Put())) || !properties) return false;
        // Named so that the string outlives the put_Title call that reads it.
        const OwnedHstring title(FileTitle(mediaPath));
        if (!title.Ok() || FAILED(properties.Get()->Vtbl->put_Title(properties.Get(), title.Get()))) return false;
    }
    return SUCCEEDED(display->Vtbl->Update(display)) &&
           SUCCEEDED(controls->Vtbl->put_IsEnabled(controls, mediaPath.empty() ? 0 : 1));
}

// Works in two cached stages, title and then state. A title failure returns before the state is
// sent, so a new state is not paired with the previous file's title.
void PlayerSystemMediaControls::Update(const std::wstring& mediaPath, bool playing, bool stopped) {
    if (!ControlsObject) return;
    try {
        if (mediaPath != PublishedPath) {
            if (!PublishTitle(mediaPath)) return;
            PublishedPath = mediaPath;
            // Forces the state out again for the new file, even when it equals the last one sent.
            PublishedState = -1;
        }
        smtc::MediaPlaybackStatus status = smtc::MediaPlaybackStatus::Paused;
        int cache = 1;
        // The order sets the priority: no media gives closed, then stopped wins over playing, and
        // what remains is paused.
        if (mediaPath.empty()) {
            status = smtc::MediaPlaybackStatus::Closed;
            cache = 0;
        } else if (stopped) {
            status = smtc::MediaPlaybackStatus::Stopped;
            cache = 3;
        } else if (playing) {
            status = smtc::MediaPlaybackStatus::Playing;
            cache = 2;
        }
        if (cache == PublishedState) return;
        smtc::Controls* controls = ControlsObject.Get();
        if (FAILED(controls->Vtbl->put_PlaybackStatus(controls, status))) return;
        // Stored only after the call succeeded; otherwise the comparison above would suppress the
        // retry.
        PublishedState = cache;
    } catch (...) {
        // Copying the path can fail; the caches stay and the next update tries again.
    }
}

// May be called repeatedly or when unbound, since each step checks for or tolerates empty members.
// Results are ignored because the binding is given up either way.
void PlayerSystemMediaControls::Shutdown() {
    if (Callback) Callback->Window.store(nullptr);
    if (smtc::Controls* controls = ControlsObject.Get()) {
        controls->Vtbl->put_IsEnabled(controls, 0);
        // Needs both the live controls and the token, so it comes before either is reset.
        controls->Vtbl->remove_ButtonPressed(controls, ButtonToken);
    }
    ControlsObject.Reset();
    Callback.reset();
    ButtonToken = {};
    PublishedPath.clear();
    PublishedState = -1;
}

void PlayerSystemMediaControls::OnButtonPressed(const std::weak_ptr<CallbackState>& state,
                                                smtc::ButtonPressedArgs* args) {
    // Record is a start value that maps to no action.
    smtc::Button button = smtc::Button::Record;
    if (!args || FAILED(args->Vtbl->get_Button(args, &button))) return;
    const std::int32_t action = MediaButtonAction(static_cast<std::int32_t>(button));
    if (action == 0) return;
    // The lock keeps the state alive for the rest of the call, even if Shutdown releases its own
    // reference meanwhile.
    const std::shared_ptr<CallbackState> locked = state.lock();
    if (!locked) return;
    // Posting hands the action to the window's own thread without waiting for it; the code travels
    // in wParam.
    if (HWND window = locked->Window.load()) PostMessageW(window, WM_APP_MEDIA_BUTTON, action, 0);
}
