// The subset of the Windows media transport controls ABI the player calls, declared here
// because the MinGW-w64 headers lack it: interface identifiers, enums and C-layout
// vtables whose slots are pinned at compile time. Only PlayerSystemMediaControls and its
// tests include it.
#pragma once

#include <windows.h>

#include <eventtoken.h>
#include <hstring.h>
#include <inspectable.h>

#include <cstddef>
#include <utility>

namespace smtc {

// {ddb0472d-c911-4a1f-86d9-dc3d71a95f5a}
inline constexpr IID kIidInterop = {0xddb0472d, 0xc911, 0x4a1f, {0x86, 0xd9, 0xdc, 0x3d, 0x71, 0xa9, 0x5f, 0x5a}};
// {99fa3ff4-1742-42a6-902e-087d41f965ec}
inline constexpr IID kIidControls = {0x99fa3ff4, 0x1742, 0x42a6, {0x90, 0x2e, 0x08, 0x7d, 0x41, 0xf9, 0x65, 0xec}};
// {8abbc53e-fa55-4ecf-ad8e-c984e5dd1550}
inline constexpr IID kIidDisplayUpdater = {
    0x8abbc53e, 0xfa55, 0x4ecf, {0xad, 0x8e, 0xc9, 0x84, 0xe5, 0xdd, 0x15, 0x50}};
// {5609fdb1-5d2d-4872-8170-45dee5bc2f5c}
inline constexpr IID kIidVideoProperties = {
    0x5609fdb1, 0x5d2d, 0x4872, {0x81, 0x70, 0x45, 0xde, 0xe5, 0xbc, 0x2f, 0x5c}};
// {b7f47116-a56f-4dc8-9e11-92031f4a87c2}
inline constexpr IID kIidButtonPressedArgs = {
    0xb7f47116, 0xa56f, 0x4dc8, {0x9e, 0x11, 0x92, 0x03, 0x1f, 0x4a, 0x87, 0xc2}};
// TypedEventHandler<SystemMediaTransportControls, ...ButtonPressedEventArgs>:
// {0557e996-7b23-5bae-aa81-ea0d671143a4}
inline constexpr IID kIidButtonPressedHandler = {
    0x0557e996, 0x7b23, 0x5bae, {0xaa, 0x81, 0xea, 0x0d, 0x67, 0x11, 0x43, 0xa4}};

// The activation factory for this class name is what provides Interop; desktop code gets its
// Controls per window from there, not by activating an instance.
inline constexpr wchar_t kRuntimeClassName[] = L"Windows.Media.SystemMediaTransportControls";

// The explicit INT32 base keeps each enum at the 4 bytes the runtime passes and writes through
// pointers; the numbers are part of the ABI and must not be renumbered.
enum class MediaPlaybackStatus : INT32 { Closed = 0, Changing = 1, Stopped = 2, Playing = 3, Paused = 4 };
enum class MediaPlaybackType : INT32 { Unknown = 0, Music = 1, Video = 2, Image = 3 };
// Arrives through ButtonPressedArgs. All ten values are listed, although the vtable below names no
// enable setters for Record and the channel buttons.
enum class Button : INT32 {
    Play = 0,
    Pause = 1,
    Stop = 2,
    Record = 3,
    FastForward = 4,
    Rewind = 5,
    Next = 6,
    Previous = 7,
    ChannelUp = 8,
    ChannelDown = 9,
};

using Boolean = unsigned char;  // the runtime's 1-byte boolean, not BOOL

// Slots 0-5 of every runtime interface: IUnknown, then IInspectable.
#define Z9_SMTC_INSPECTABLE_SLOTS(Self)                                              \
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self * self, REFIID iid, void** out); \
    ULONG(STDMETHODCALLTYPE* AddRef)(Self * self);                                   \
    ULONG(STDMETHODCALLTYPE* Release)(Self * self);                                  \
    HRESULT(STDMETHODCALLTYPE* GetIids)(Self * self, ULONG * count, IID * *iids);    \
    HRESULT(STDMETHODCALLTYPE* GetRuntimeClassName)(Self * self, HSTRING * name);    \
    HRESULT(STDMETHODCALLTYPE* GetTrustLevel)(Self * self, TrustLevel * level);

struct Interop;
// The macro fills slots 0 to 5, so an interface's own first method is slot 6. Methods are called
// by position alone: adding, removing or reordering a member sends later calls to the wrong
// function.
struct InteropVtbl {
    Z9_SMTC_INSPECTABLE_SLOTS(Interop)
    HRESULT(STDMETHODCALLTYPE* GetForWindow)(Interop* self, HWND window, REFIID iid, void** controls);
};
// An interface pointer addresses an object whose first field is its vtable pointer. This one-field
// struct mirrors that, and calls read as p->Vtbl->Method(p, ...), with the object passed
// explicitly.
struct Interop {
    const InteropVtbl* Vtbl;
};

struct VideoProperties;
// HSTRINGs follow the runtime's ownership rule: the one given to put_Title stays the caller's to
// delete, while the one received from get_Title must be deleted by the caller.
struct VideoPropertiesVtbl {
    Z9_SMTC_INSPECTABLE_SLOTS(VideoProperties)
    HRESULT(STDMETHODCALLTYPE* get_Title)(VideoProperties* self, HSTRING* value);
    HRESULT(STDMETHODCALLTYPE* put_Title)(VideoProperties* self, HSTRING value);
};
struct VideoProperties {
    const VideoPropertiesVtbl* Vtbl;
};

struct DisplayUpdater;
// Edits made through this interface and its VideoProperties are shown by the system only after
// Update. The type is chosen with put_Type before the properties that belong to it are filled in.
struct DisplayUpdaterVtbl {
    Z9_SMTC_INSPECTABLE_SLOTS(DisplayUpdater)
    HRESULT(STDMETHODCALLTYPE* get_Type)(DisplayUpdater* self, MediaPlaybackType* value);
    HRESULT(STDMETHODCALLTYPE* put_Type)(DisplayUpdater* self, MediaPlaybackType value);
    // Five pointers for getter and setter of the first two properties and the getter of the third.
    // They only hold the place, so that get_VideoProperties lands on slot 13.
    void* Slots8To12[5];  // AppMediaId, Thumbnail, MusicProperties: not called
    // Hands over a reference that the caller must release, as AbiRef does when filled through Put.
    HRESULT(STDMETHODCALLTYPE* get_VideoProperties)(DisplayUpdater* self, VideoProperties** value);
    void* Slots14To15[2];  // ImageProperties, CopyFromFileAsync: not called
    HRESULT(STDMETHODCALLTYPE* ClearAll)(DisplayUpdater* self);
    HRESULT(STDMETHODCALLTYPE* Update)(DisplayUpdater* self);
};
struct DisplayUpdater {
    const DisplayUpdaterVtbl* Vtbl;
};

struct ButtonPressedArgs;
struct ButtonPressedArgsVtbl {
    Z9_SMTC_INSPECTABLE_SLOTS(ButtonPressedArgs)
    HRESULT(STDMETHODCALLTYPE* get_Button)(ButtonPressedArgs* self, Button* value);
};
struct ButtonPressedArgs {
    const ButtonPressedArgsVtbl* Vtbl;
};

struct Controls;
// The delegate the controls call: IUnknown, then Invoke at slot 3.
struct ButtonPressedHandler;
// Runtime delegates derive from IUnknown directly, without the three IInspectable methods, so the
// shared macro can't be used here: it would push Invoke from slot 3 to slot 6.
struct ButtonPressedHandlerVtbl {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(ButtonPressedHandler* self, REFIID iid, void** out);
    ULONG(STDMETHODCALLTYPE* AddRef)(ButtonPressedHandler* self);
    ULONG(STDMETHODCALLTYPE* Release)(ButtonPressedHandler* self);
    // The system calls this on a thread of its own, not the UI thread. Sender and args are
    // borrowed for the duration of the call; keeping either longer needs an AddRef.
    HRESULT(STDMETHODCALLTYPE* Invoke)(ButtonPressedHandler* self, Controls* sender, ButtonPressedArgs* args);
};
struct ButtonPressedHandler {
    const ButtonPressedHandlerVtbl* Vtbl;
};

// Getter and setter pairs follow the runtime's order, which isn't that of the Button enum: stop
// comes before pause, and previous before next.
struct ControlsVtbl {
    Z9_SMTC_INSPECTABLE_SLOTS(Controls)
    HRESULT(STDMETHODCALLTYPE* get_PlaybackStatus)(Controls* self, MediaPlaybackStatus* value);
    HRESULT(STDMETHODCALLTYPE* put_PlaybackStatus)(Controls* self, MediaPlaybackStatus value);
    // Returns an owned reference, to be released by the caller.
    HRESULT(STDMETHODCALLTYPE* get_DisplayUpdater)(Controls* self, DisplayUpdater** value);
    void* Slot9;  // SoundLevel: not called
    HRESULT(STDMETHODCALLTYPE* get_IsEnabled)(Controls* self, Boolean* value);
    // The master switch for the controls; the setters for single buttons below decide which of
    // them accept input.
    HRESULT(STDMETHODCALLTYPE* put_IsEnabled)(Controls* self, Boolean value);
    HRESULT(STDMETHODCALLTYPE* get_IsPlayEnabled)(Controls* self, Boolean* value);
    HRESULT(STDMETHODCALLTYPE* put_IsPlayEnabled)(Controls* self, Boolean value);
    HRESULT(STDMETHODCALLTYPE* get_IsStopEnabled)(Controls* self, Boolean* value);
    HRESULT(STDMETHODCALLTYPE* put_IsStopEnabled)(Controls* self, Boolean value);
    HRESULT(STDMETHODCALLTYPE* get_IsPauseEnabled)(Controls* self, Boolean* value);
    HRESULT(STDMETHODCALLTYPE* put_IsPauseEnabled)(Controls* self, Boolean value);
    // A property takes two slots, one to read and one to write, so this gap covers 18 and 19 and
    // fast forward starts at 20.
    void* Slots18To19[2];  // Record: stays disabled
    HRESULT(STDMETHODCALLTYPE* get_IsFastForwardEnabled)(Controls* self, Boolean* value);
    HRESULT(STDMETHODCALLTYPE* put_IsFastForwardEnabled)(Controls* self, Boolean value);
    HRESULT(STDMETHODCALLTYPE* get_IsRewindEnabled)(Controls* self, Boolean* value);
    HRESULT(STDMETHODCALLTYPE* put_IsRewindEnabled)(Controls* self, Boolean value);
    HRESULT(STDMETHODCALLTYPE* get_IsPreviousEnabled)(Controls* self, Boolean* value);
    HRESULT(STDMETHODCALLTYPE* put_IsPreviousEnabled)(Controls* self, Boolean value);
    HRESULT(STDMETHODCALLTYPE* get_IsNextEnabled)(Controls* self, Boolean* value);
    HRESULT(STDMETHODCALLTYPE* put_IsNextEnabled)(Controls* self, Boolean value);
    // Two channel properties with two accessors each make four slots, which puts add_ButtonPressed
    // at 32.
    void* Slots28To31[4];  // channel buttons: stay disabled
    // The controls keep their own reference to the handler until it is removed. The token written
    // here is the only key for that removal, so it must be stored.
    HRESULT(STDMETHODCALLTYPE* add_ButtonPressed)
    (Controls* self, ButtonPressedHandler* handler, EventRegistrationToken* token);
    // Takes the token by value, which is why its 8-byte size is checked below.
    HRESULT(STDMETHODCALLTYPE* remove_ButtonPressed)(Controls* self, EventRegistrationToken token);
    void* Slots34To35[2];  // PropertyChanged: not used
};
struct Controls {
    const ControlsVtbl* Vtbl;
};

#undef Z9_SMTC_INSPECTABLE_SLOTS

// Turns a slot number into a byte offset: slot 7 is byte 56 with 8-byte pointers and byte 28 with
// 4-byte ones, so the checks hold for both builds.
constexpr std::size_t Slot(std::size_t index) { return index * sizeof(void*); }

// An offset check on a method also proves the count of slots before it, including the placeholder
// arrays. It can't detect two neighbours of equal size that were swapped, nor a wrong signature.
static_assert(offsetof(InteropVtbl, GetForWindow) == Slot(6));
static_assert(offsetof(VideoPropertiesVtbl, put_Title) == Slot(7));
static_assert(offsetof(DisplayUpdaterVtbl, put_Type) == Slot(7));
static_assert(offsetof(DisplayUpdaterVtbl, get_VideoProperties) == Slot(13));
static_assert(offsetof(DisplayUpdaterVtbl, ClearAll) == Slot(16));
static_assert(offsetof(DisplayUpdaterVtbl, Update) == Slot(17));
// The size checks catch a slot added or lost after the last method whose offset is checked.
static_assert(sizeof(DisplayUpdaterVtbl) == Slot(18));
static_assert(offsetof(ButtonPressedArgsVtbl, get_Button) == Slot(6));
static_assert(offsetof(ButtonPressedHandlerVtbl, Invoke) == Slot(3));
static_assert(offsetof(ControlsVtbl, put_PlaybackStatus) == Slot(7));
static_assert(offsetof(ControlsVtbl, get_DisplayUpdater) == Slot(8));
static_assert(offsetof(ControlsVtbl, put_IsEnabled) == Slot(11));
static_assert(offsetof(ControlsVtbl, put_IsPlayEnabled) == Slot(13));
static_assert(offsetof(ControlsVtbl, put_IsStopEnabled) == Slot(15));
static_assert(offsetof(ControlsVtbl, put_IsPauseEnabled) == Slot(17));
static_assert(offsetof(ControlsVtbl, put_IsFastForwardEnabled) == Slot(21));
static_assert(offsetof(ControlsVtbl, put_IsRewindEnabled) == Slot(23));
static_assert(offsetof(ControlsVtbl, put_IsPreviousEnabled) == Slot(25));
static_assert(offsetof(ControlsVtbl, put_IsNextEnabled) == Slot(27));
static_assert(offsetof(ControlsVtbl, add_ButtonPressed) == Slot(32));
static_assert(offsetof(ControlsVtbl, remove_ButtonPressed) == Slot(33));
static_assert(sizeof(ControlsVtbl) == Slot(36));
// These types cross the ABI by value or through pointers, so a different size would corrupt
// arguments or neighbouring memory.
static_assert(sizeof(Boolean) == 1 && sizeof(EventRegistrationToken) == 8 && sizeof(Button) == 4);

}  // namespace smtc

namespace smtc {

// Owns one reference to a runtime object declared above; released through its vtable.
template <typename T>
class AbiRef {
public:
    AbiRef() = default;
    ~AbiRef() { Reset(); }
    // A copy would need its own AddRef; without one, two owners would release the same reference.
    // Ownership can only be moved.
    AbiRef(const AbiRef&) = delete;
    AbiRef& operator=(const AbiRef&) = delete;
    // Clearing the source keeps its destructor from releasing the reference that moved here.
    AbiRef(AbiRef&& other) noexcept : Pointer(other.Pointer) { other.Pointer = nullptr; }
    AbiRef& operator=(AbiRef&& other) noexcept {
        // Without this test a self-move would release the object and then lose the pointer.
        if (this != &other) {
            Reset();
            Pointer = other.Pointer;
            other.Pointer = nullptr;
        }
        return *this;
    }

    // Borrowed: the caller must not release it, and it is valid only while this owner holds it.
    T* Get() const { return Pointer; }
    explicit operator bool() const { return Pointer != nullptr; }
    // The out-parameter of a call that hands over a reference; drops the one held.
    T** Put() {
        // The callee overwrites the pointer without looking at it, so a reference still held would
        // leak. As a result, even a failed call leaves the old object dropped.
        Reset();
        return &Pointer;
    }
    void Reset() {
        // The field is emptied before Release runs, so code reached from the release sees no stale
        // pointer and a second Reset does nothing.
        if (T* held = std::exchange(Pointer, nullptr)) held->Vtbl->Release(held);
    }

private:
    T* Pointer = nullptr;
};

}  // namespace smtc
