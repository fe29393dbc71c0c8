// The media transport controls: for real under Wine (the runtime refuses the class), and
// bound through the activation seam to controls of the test's own, whose objects are raw
// function-pointer tables laid out by slot number as the runtime's are (not through the
// product's ABI header): calls in order, references, failures, caches, presses from
// another thread. Also the handler's interface identifier recomputed from its signature,
// and a real main window's two publishers agreeing on the overlay's state.
#include "common/AppMessageIds.h"
#include "common/MainWindowTimerIds.h"
#include "mainwindow/PlayerSystemMediaControls.h"

#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <bcrypt.h>
#include <winstring.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// One fake runtime object: its table of slots and which object it is.
enum Kind { kInterop, kControls, kUpdater, kProperties, kKinds };
// The table pointer has to be the first member, because a caller of a COM object reads its first
// word as the address of the slot table. Which then tells the shared AddRef and Release which
// counter to change.
struct FakeObject {
    void** Table;
    Kind Which;
};
// Starts with a table pointer for the same reason. The press test builds one on the calling
// thread's stack for the length of a single Invoke.
struct FakeArgs {
    void** Table;
    INT32 Pressed;
};

// What the fake controls saw; one test at a time uses it.
struct FakeRuntime {
    std::vector<std::string> Calls;
    // Compared with the whole recorded text, argument included, so "put_PlaybackStatus(4)" fails
    // while "put_PlaybackStatus(3)" still succeeds.
    std::string Failing;  // the call that answers E_FAIL
    // Net counts that start at zero, indexed by Kind. The objects are statics and Release frees
    // nothing, so zero means that every reference handed out was given back.
    std::array<LONG, kKinds> References{};
    // Owns one reference, taken in AddButtonPressed and dropped in RemoveButtonPressed.
    void* Handler = nullptr;  // the registered delegate
    std::wstring Title;
};
// The slot functions receive only the object pointer, so they reach the current test's state
// through this global. It is set from SetUp to TearDown, and the functions use it without a null
// check.
FakeRuntime* Runtime = nullptr;

// Logs before it decides the result, so the failing call is itself in the list and tests can look
// at what came after it.
HRESULT Record(const std::string& call) {
    Runtime->Calls.push_back(call);
    return call == Runtime->Failing ? E_FAIL : S_OK;
}
// Puts the argument into the text: ("put_Type", 2) is logged as "put_Type(2)", so one string
// comparison checks both the call and its value.
HRESULT Record(const char* name, int value) { return Record(std::string(name) + "(" + std::to_string(value) + ")"); }

void** CallTable(void* object) { return *static_cast<void***>(object); }
// Function must match the slot's real signature and calling convention, since the cast checks
// nothing. Slots 0 to 2 are QueryInterface, AddRef and Release.
template <typename Function>
Function SlotOf(void* object, int slot) {
    return reinterpret_cast<Function>(CallTable(object)[slot]);
}

HRESULT STDMETHODCALLTYPE NoInterface(void*, REFIID, void** out) {
    *out = nullptr;
    return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE AddRef(FakeObject* self) { return ++Runtime->References[self->Which]; }
ULONG STDMETHODCALLTYPE Release(FakeObject* self) { return --Runtime->References[self->Which]; }
// Default for the slots a table does not fill. It normally answers S_OK, so a call through a wrong
// slot number shows up as an extra log entry when Calls is compared.
HRESULT STDMETHODCALLTYPE Unexpected(void*) { return Record("unexpected slot"); }

FakeObject Controls{nullptr, kControls};
FakeObject Updater{nullptr, kUpdater};
FakeObject Properties{nullptr, kProperties};
FakeObject Interop{nullptr, kInterop};

// The caller records the call first and passes in the result. A failure leaves both the out
// pointer and the count alone; success gives the receiver one reference that it must release.
HRESULT HandOut(FakeObject& object, void** out, HRESULT result) {
    if (FAILED(result)) return result;
    AddRef(&object);
    *out = &object;
    return S_OK;
}

// A wrong interface identifier or a dead window does not fail the call. It changes the logged text
// to "GetForWindow(bad)", which then differs from the expected list.
HRESULT STDMETHODCALLTYPE GetForWindow(FakeObject*, HWND window, REFIID iid, void** out) {
    constexpr GUID kControlsIid = {0x99fa3ff4, 0x1742, 0x42a6, {0x90, 0x2e, 0x08, 0x7d, 0x41, 0xf9, 0x65, 0xec}};
    const bool controlsIid = IsEqualIID(iid, kControlsIid);
    return HandOut(Controls, out, Record(controlsIid && IsWindow(window) ? "GetForWindow" : "GetForWindow(bad)"));
}
// A slot function is not told which slot it was called through, so the number is fixed at compile
// time. Names are indexed from slot 11: slot 27 gives index 16, "put_IsNextEnabled". The blank
// entries belong to slots that no table instantiates.
template <int Slot>
HRESULT STDMETHODCALLTYPE PutFlag(FakeObject*, unsigned char value) {
    static const char* const names[] = {"put_IsEnabled",
                                        "",
                                        "put_IsPlayEnabled",
                                        "",
                                        "put_IsStopEnabled",
                                        "",
                                        "put_IsPauseEnabled",
                                        "",
                                        "",
                                        "",
                                        "put_IsFastForwardEnabled",
                                        "",
                                        "put_IsRewindEnabled",
                                        "",
                                        "put_IsPreviousEnabled",
                                        "",
                                        "put_IsNextEnabled"};
    return Record(names[Slot - 11], value);
}
HRESULT STDMETHODCALLTYPE PutStatus(FakeObject*, INT32 status) { return Record("put_PlaybackStatus", status); }
HRESULT STDMETHODCALLTYPE GetUpdater(FakeObject*, void** out) {
    return HandOut(Updater, out, Record("get_DisplayUpdater"));
}
// A failed registration returns before it takes a reference or stores the handler, so the caller
// then has nothing to unregister.
HRESULT STDMETHODCALLTYPE AddButtonPressed(FakeObject*, void* handler, INT64* token) {
    const HRESULT result = Record("add_ButtonPressed");
    if (FAILED(result)) return result;
    // Calls the delegate's own AddRef through slot 1, because an event source keeps its handler
    // alive while it is registered.
    SlotOf<ULONG(STDMETHODCALLTYPE*)(void*)>(handler, 1)(handler);
    Runtime->Handler = handler;
    *token = 77;
    return S_OK;
}
// Drops the reference taken at registration and forgets the handler even when the recorded call is
// set to fail. The token is logged, so "remove_ButtonPressed(77)" proves that the value handed out
// came back.
HRESULT STDMETHODCALLTYPE RemoveButtonPressed(FakeObject*, INT64 token) {
    if (Runtime->Handler) SlotOf<ULONG(STDMETHODCALLTYPE*)(void*)>(Runtime->Handler, 2)(Runtime->Handler);
    Runtime->Handler = nullptr;
    return Record("remove_ButtonPressed", static_cast<int>(token));
}
HRESULT STDMETHODCALLTYPE PutType(FakeObject*, INT32 type) { return Record("put_Type", type); }
HRESULT STDMETHODCALLTYPE GetVideoProperties(FakeObject*, void** out) {
    return HandOut(Properties, out, Record("get_VideoProperties"));
}
HRESULT STDMETHODCALLTYPE ClearAll(FakeObject*) { return Record("ClearAll"); }
HRESULT STDMETHODCALLTYPE UpdateDisplay(FakeObject*) { return Record("Update"); }
// Stores the text before the result is decided, so Title is updated even when put_Title fails. The
// first step of the update test relies on that.
HRESULT STDMETHODCALLTYPE PutTitle(FakeObject*, HSTRING title) {
    UINT32 length = 0;
    const wchar_t* text = WindowsGetStringRawBuffer(title, &length);
    Runtime->Title.assign(text, length);
    return Record("put_Title");
}
HRESULT STDMETHODCALLTYPE GetButton(FakeArgs* self, INT32* button) {
    *button = self->Pressed;
    return S_OK;
}

// Fills the whole table with Unexpected and then sets the three IUnknown slots. The tables below
// overwrite the slots they support, and the rest keep reporting stray calls.
template <std::size_t Slots>
std::array<void*, Slots> BaseTable() {
    std::array<void*, Slots> table{};
    table.fill(reinterpret_cast<void*>(&Unexpected));
    table[0] = reinterpret_cast<void*>(&NoInterface);
    table[1] = reinterpret_cast<void*>(&AddRef);
    table[2] = reinterpret_cast<void*>(&Release);
    return table;
}
template <typename Function>
void* Entry(Function function) {
    return reinterpret_cast<void*>(function);
}

// IUnknown takes slots 0 to 2 and IInspectable 3 to 5, so the interface's own first method is at
// 6.
std::array<void*, 7> InteropTable = [] {
    auto table = BaseTable<7>();
    table[6] = Entry(&GetForWindow);
    return table;
}();
// The index is the contract under test: the product has to reach each method at this position.
// Slots left out, such as 12, still lead to Unexpected.
std::array<void*, 36> ControlsTable = [] {
    auto table = BaseTable<36>();
    table[7] = Entry(&PutStatus);
    table[8] = Entry(&GetUpdater);
    table[11] = Entry(&PutFlag<11>);
    table[13] = Entry(&PutFlag<13>);
    table[15] = Entry(&PutFlag<15>);
    table[17] = Entry(&PutFlag<17>);
    table[21] = Entry(&PutFlag<21>);
    table[23] = Entry(&PutFlag<23>);
    table[25] = Entry(&PutFlag<25>);
    table[27] = Entry(&PutFlag<27>);
    table[32] = Entry(&AddButtonPressed);
    table[33] = Entry(&RemoveButtonPressed);
    return table;
}();
std::array<void*, 18> UpdaterTable = [] {
    auto table = BaseTable<18>();
    table[7] = Entry(&PutType);
    table[13] = Entry(&GetVideoProperties);
    table[16] = Entry(&ClearAll);
    table[17] = Entry(&UpdateDisplay);
    return table;
}();
std::array<void*, 10> PropertiesTable = [] {
    auto table = BaseTable<10>();
    table[7] = Entry(&PutTitle);
    return table;
}();
// Used for the event arguments of a press; slot 6 is where the handler reads the button.
std::array<void*, 7> ArgsTable = [] {
    auto table = BaseTable<7>();
    table[6] = Entry(&GetButton);
    return table;
}();

// Takes the place of the runtime's activation function. The class name and the interface
// identifier must both match to log "activate"; a mismatch in either logs "activate(bad)" but
// still hands out the object.
HRESULT WINAPI FakeActivate(HSTRING name, REFIID iid, void** factory) {
    UINT32 length = 0;
    const wchar_t* text = WindowsGetStringRawBuffer(name, &length);
    const std::wstring className(text, length);
    constexpr GUID kInteropIid = {0xddb0472d, 0xc911, 0x4a1f, {0x86, 0xd9, 0xdc, 0x3d, 0x71, 0xa9, 0x5f, 0x5a}};
    const bool interopIid = IsEqualIID(iid, kInteropIid);
    const bool named = className == L"Windows.Media.SystemMediaTransportControls";
    return HandOut(Interop, factory, Record(named && interopIid ? "activate" : "activate(bad)"));
}

// A hidden window that records the media-button posts it receives.
class ButtonWindow {
public:
    ButtonWindow() {
        // The static runs the registration once per process, since registering the same class name
        // again would fail when a later test builds its window.
        static const ATOM registered = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"Z9MediaButtonTarget";
            return RegisterClassW(&windowClass);
        }();
        EXPECT_NE(registered, 0);
        Window = CreateWindowExW(0, L"Z9MediaButtonTarget", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        // The list is shared by all instances, so presses left from an earlier test are dropped
        // here.
        Received.clear();
    }
    ~ButtonWindow() { DestroyWindow(Window); }
    // Empties the calling thread's queue without waiting, so messages must already be posted when
    // it is called. It has to run on the thread that created the window.
    void Pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    HWND Window = nullptr;
    // Static because the window procedure has no instance pointer to store through.
    static inline std::vector<WPARAM> Received;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // A post with a non-zero lParam is not recorded, so a test would miss it in Received.
        if (message == WM_APP_MEDIA_BUTTON && lParam == 0) Received.push_back(wParam);
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

// The fake runtime for one test.
class FakeControlsTest : public ::testing::Test {
protected:
    // The table addresses are filled in here, before any test body can hand out an object. State
    // itself is new for each test, because the framework builds a fresh fixture.
    void SetUp() override {
        Runtime = &State;
        Interop.Table = InteropTable.data();
        Controls.Table = ControlsTable.data();
        Updater.Table = UpdaterTable.data();
        Properties.Table = PropertiesTable.data();
    }
    // Runs after the test body's locals are destroyed, so a controls object that shuts down in its
    // destructor still finds the fake state.
    void TearDown() override { Runtime = nullptr; }
    // Checks the four object counts and the delegate, so a leak on either side of the binding is
    // caught.
    void ExpectNothingHeld() {
        for (LONG count : State.References) EXPECT_EQ(count, 0);
        EXPECT_EQ(State.Handler, nullptr);
    }
    FakeRuntime State;
};

// Positions matter as well as order: the failure test uses them as indices, and the registration
// at index 2 is the point from which an undo is needed. The last call leaves the controls disabled
// until there is media to publish.
const std::vector<std::string> kInitializeCalls = {"activate",
                                                   "GetForWindow",
                                                   "add_ButtonPressed",
                                                   "put_IsPlayEnabled(1)",
                                                   "put_IsPauseEnabled(1)",
                                                   "put_IsStopEnabled(1)",
                                                   "put_IsNextEnabled(1)",
                                                   "put_IsPreviousEnabled(1)",
                                                   "put_IsRewindEnabled(1)",
                                                   "put_IsFastForwardEnabled(1)",
                                                   "put_IsEnabled(0)"};

TEST(MediaControls, UnderWineTheRuntimeRefusesAndNothingIsBound) {
    ButtonWindow target;
    PlayerSystemMediaControls controls;
    EXPECT_FALSE(controls.Initialize(target.Window));
    EXPECT_FALSE(controls.IsBound());
    controls.Update(L"C:\\v\\a.mkv", true, false);  // unbound: nothing to call
    EXPECT_FALSE(controls.Initialize(nullptr));
}

TEST(MediaControls, ButtonsMapToTransportActions) {
    // Pairs of button and expected action, where 0 means no action. The values -1 and 10 check
    // both sides of the range.
    const std::vector<std::pair<std::int32_t, std::int32_t>> table = {{0, 2}, {1, 3}, {2, 4}, {3, 0}, {4, 8},  {5, 7},
                                                                      {6, 6}, {7, 5}, {8, 0}, {9, 0}, {-1, 0}, {10, 0}};
    for (const auto& [button, action] : table) EXPECT_EQ(MediaButtonAction(button), action) << button;
}

TEST_F(FakeControlsTest, InitializeCallsInOrderAndShutdownReleasesEverything) {
    ButtonWindow target;
    {
        PlayerSystemMediaControls controls(&FakeActivate);
        ASSERT_TRUE(controls.Initialize(target.Window));
        EXPECT_TRUE(controls.IsBound());
        EXPECT_EQ(State.Calls, kInitializeCalls);
        // The interop factory is needed only to get the controls, so its reference is already back
        // when Initialize returns, while the controls keep one.
        EXPECT_EQ(State.References[kInterop], 0);
        EXPECT_EQ(State.References[kControls], 1);
        ASSERT_NE(State.Handler, nullptr);
        State.Calls.clear();
        controls.Shutdown();
        // Disabling comes before the handler is removed, and the token must be the 77 given at
        // registration.
        EXPECT_EQ(State.Calls, (std::vector<std::string>{"put_IsEnabled(0)", "remove_ButtonPressed(77)"}));
        EXPECT_FALSE(controls.IsBound());
        ExpectNothingHeld();
        // A second binding after Shutdown, dropped by the destructor.
        State.Calls.clear();
        ASSERT_TRUE(controls.Initialize(target.Window));
        // The full list again shows that Shutdown leaves no cached flag behind that would suppress
        // a call on the next binding.
        EXPECT_EQ(State.Calls, kInitializeCalls);
    }
    ExpectNothingHeld();
}

TEST_F(FakeControlsTest, AnyFailingCallLeavesNothingBoundAndNothingHeld) {
    ButtonWindow target;
    for (std::size_t failing = 0; failing < kInitializeCalls.size(); ++failing) {
        SCOPED_TRACE(kInitializeCalls[failing]);
        // Clears the log and counts for this round. Assignment keeps the address of State, so the
        // global pointer stays valid.
        State = FakeRuntime{};
        State.Failing = kInitializeCalls[failing];
        PlayerSystemMediaControls controls(&FakeActivate);
        EXPECT_FALSE(controls.Initialize(target.Window));
        EXPECT_FALSE(controls.IsBound());
        // Guards the index and the iterator arithmetic below, which need at least failing + 1
        // entries.
        ASSERT_GE(State.Calls.size(), failing + 1);
        EXPECT_EQ(State.Calls[failing], kInitializeCalls[failing]);
        // Only the undoing of the binding follows the failed call.
        const std::vector<std::string> undo =
            failing > 2 ? std::vector<std::string>{"put_IsEnabled(0)", "remove_ButtonPressed(77)"}
                        : std::vector<std::string>{};
        // Everything logged after the failed call. With failing = 2 the registration itself failed
        // and nothing follows; with 3 both undo calls do. With 10 the undo's own put_IsEnabled(0)
        // fails as well, and the handler must still be removed.
        const std::vector<std::string> after(State.Calls.begin() + static_cast<long>(failing) + 1, State.Calls.end());
        EXPECT_EQ(after, undo);
        ExpectNothingHeld();
    }
}

TEST_F(FakeControlsTest, UpdatePublishesOnlyWhatChangedAndRetriesAFailure) {
    ButtonWindow target;
    PlayerSystemMediaControls controls(&FakeActivate);
    ASSERT_TRUE(controls.Initialize(target.Window));
    // The calls for a new path, in order. Enabling comes last, so a failure on the way leaves the
    // controls as they were.
    const std::vector<std::string> publish = {"get_DisplayUpdater",  "ClearAll",  "put_Type(2)",
                                              "get_VideoProperties", "put_Title", "Update",
                                              "put_IsEnabled(1)"};
    struct Step {
        const char* Name;
        const wchar_t* Path;
        bool Playing;
        bool Stopped;
        std::string Failing;
        std::vector<std::string> Calls;
        const wchar_t* Title;
    };
    // Takes the lists by value, so publish is not changed and can be extended again for another
    // step.
    auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The steps share one controls object, so each expectation depends on the steps before it and
    // they cannot be reordered. A stop wins over playing: true with true gives status 2. The path
    // is compared, not the title, so a file of the same name elsewhere is published in full, and
    // its status is sent again although it is still 2. With no media no title is put, so the old
    // one remains.
    const std::vector<Step> steps = {
        {"a title that fails is tried again",
         L"C:\\one\\clip.mkv",
         true,
         false,
         "put_Title",
         {"get_DisplayUpdater", "ClearAll", "put_Type(2)", "get_VideoProperties", "put_Title"},
         L"clip.mkv"},
        {"first publication", L"C:\\one\\clip.mkv", true, false, "", with(publish, {"put_PlaybackStatus(3)"}),
         L"clip.mkv"},
        {"the same again calls nothing", L"C:\\one\\clip.mkv", true, false, "", {}, L"clip.mkv"},
        {"a failed state is tried again",
         L"C:\\one\\clip.mkv",
         false,
         false,
         "put_PlaybackStatus(4)",
         {"put_PlaybackStatus(4)"},
         L"clip.mkv"},
        {"paused", L"C:\\one\\clip.mkv", false, false, "", {"put_PlaybackStatus(4)"}, L"clip.mkv"},
        {"stopped by the user", L"C:\\one\\clip.mkv", true, true, "", {"put_PlaybackStatus(2)"}, L"clip.mkv"},
        {"the same name in another folder", L"C:/two/clip.mkv", true, true, "",
         with(publish, {"put_PlaybackStatus(2)"}), L"clip.mkv"},
        {"no media",
         L"",
         false,
         false,
         "",
         {"get_DisplayUpdater", "ClearAll", "Update", "put_IsEnabled(0)", "put_PlaybackStatus(0)"},
         L"clip.mkv"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        // Only the log is cleared; Title carries over from step to step.
        State.Calls.clear();
        State.Failing = step.Failing;
        controls.Update(step.Path, step.Playing, step.Stopped);
        EXPECT_EQ(State.Calls, step.Calls);
        EXPECT_EQ(State.Title, step.Title);
        // Checked after the failing steps too: the updater and the properties are borrowed for one
        // update and must be released on an early return as well.
        EXPECT_EQ(State.References[kUpdater], 0);
        EXPECT_EQ(State.References[kProperties], 0);
    }
}

TEST_F(FakeControlsTest, PressesFromAnotherThreadPostMappedActionsAndNothingAfterShutdown) {
    ButtonWindow target;
    PlayerSystemMediaControls controls(&FakeActivate);
    ASSERT_TRUE(controls.Initialize(target.Window));
    // A plain copy of the pointer without a reference of its own; one is added below, before the
    // binding is dropped.
    void* handler = State.Handler;
    ASSERT_NE(handler, nullptr);
    using Invoke = HRESULT(STDMETHODCALLTYPE*)(void*, void*, void*);
    using Count = ULONG(STDMETHODCALLTYPE*)(void*);
    // Presses the buttons on a second thread, then delivers the resulting posts on this one, which
    // owns the window.
    const auto press = [&](std::vector<INT32> buttons) {
        std::thread runtimeThread([&] {
            for (INT32 button : buttons) {
                FakeArgs args{ArgsTable.data(), button};
                // A delegate has only the IUnknown slots before Invoke, so Invoke is slot 3 and
                // not 6.
                SlotOf<Invoke>(handler, 3)(handler, &Controls, &args);
            }
        });
        // Waiting here keeps the captured locals alive for the thread and makes sure that all its
        // posts are queued before Pump empties the queue.
        runtimeThread.join();
        target.Pump();
    };
    // Eleven presses give seven posts: 3, 8, 9 and 42 have no action and must post nothing at all,
    // not a zero.
    press({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 42});
    EXPECT_EQ(ButtonWindow::Received, (std::vector<WPARAM>{2, 3, 4, 8, 7, 6, 5}));

    // The runtime may still hold the delegate and call it after the binding is gone.
    SlotOf<Count>(handler, 1)(handler);
    controls.Shutdown();
    ButtonWindow::Received.clear();
    press({0, 6});
    EXPECT_TRUE(ButtonWindow::Received.empty());
    // Gives back the reference added before Shutdown. The handler may be destroyed here, so it
    // must not be used afterwards.
    SlotOf<Count>(handler, 2)(handler);
}

// The poll and the captions' refresh publish the same state: a user's stop and a
// playback error each show as stopped once, and neither caller flips it back.
TEST_F(FakeControlsTest, AWindowsPollAndCaptionsAgreeOnAStopAndAnError) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"a.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\n"));
    z9test::MainWindow main(
        [](MainWindowEnvironment& environment) { environment.MediaControlsActivation = &FakeActivate; });
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(main.Play(clip));
    ASSERT_TRUE(Inside::MediaControls(host).IsBound());
    // Pointers to members let the same steps run for either flag.
    bool OpenRoadState::*const flags[] = {&OpenRoadState::StoppedByUser, &OpenRoadState::PlaybackError};
    for (bool OpenRoadState::*flag : flags) {
        SCOPED_TRACE(flag == &OpenRoadState::StoppedByUser ? "user stop" : "playback error");
        Inside::Open(host).*flag = false;
        // Publishes the state without the flag first, so that once the log is cleared the flag is
        // the only change left to report.
        host.RefreshChromeCaptions();
        State.Calls.clear();
        Inside::Open(host).*flag = true;  // the engine still reports playing
        // Three rounds let each publisher run after the other has already published, which is
        // where a disagreement would show as repeated calls.
        for (int round = 0; round < 3; ++round) {
            main.Clock.Advance(300);
            // SendMessageW returns only after the poll has been handled, so the poll runs before
            // the captions' refresh in every round.
            SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
            host.RefreshChromeCaptions();
        }
        // Matches the prefix and so counts any status value. A publisher that flipped the state
        // back would add a second entry, even though the expected one is also there.
        const auto statuses = std::count_if(State.Calls.begin(), State.Calls.end(), [](const std::string& call) {
            return call.rfind("put_PlaybackStatus", 0) == 0;
        });
        EXPECT_EQ(statuses, 1);
        EXPECT_NE(std::find(State.Calls.begin(), State.Calls.end(), "put_PlaybackStatus(2)"), State.Calls.end());
        // Cleared so that the second pass tests the playback error alone, not on top of a user
        // stop.
        Inside::Open(host).*flag = false;
    }
}

// The WinRT rule for a parameterised interface: SHA-1 over the namespace GUID's bytes and
// the UTF-8 signature, the first 16 bytes as a version-5 RFC 4122 GUID.
TEST(MediaControls, TheHandlerIidFollowsFromItsSignature) {
    // In the byte order in which the GUID is written, which is what the hash needs; the memory
    // layout of a GUID struct would swap the first three fields.
    const unsigned char space[16] = {0x11, 0xf4, 0x7a, 0xd5, 0x7b, 0x73, 0x42, 0xc0,
                                     0xab, 0xae, 0x87, 0x8b, 0x1e, 0x16, 0xad, 0xee};
    const std::string signature =
        "pinterface({9de1c534-6ae1-11e0-84e1-18a905bcc53f};rc(Windows.Media.SystemMediaTransportControls;"
        "{99fa3ff4-1742-42a6-902e-087d41f965ec});rc(Windows.Media.SystemMediaTransportControlsButtonPressedEventArgs;"
        "{b7f47116-a56f-4dc8-9e11-92031f4a87c2}))";
    // The length is given because these are raw bytes, not text.
    std::string input(reinterpret_cast<const char*>(space), sizeof(space));
    input += signature;
    unsigned char digest[20] = {};
    BCRYPT_ALG_HANDLE sha1 = nullptr;
    ASSERT_EQ(BCryptOpenAlgorithmProvider(&sha1, BCRYPT_SHA1_ALGORITHM, nullptr, 0), 0);
    const NTSTATUS hashed = BCryptHash(sha1, nullptr, 0, reinterpret_cast<PUCHAR>(input.data()),
                                       static_cast<ULONG>(input.size()), digest, sizeof(digest));
    // Closed before the result is asserted, since a failed ASSERT leaves the function at once and
    // would skip it.
    BCryptCloseAlgorithmProvider(sha1, 0);
    ASSERT_EQ(hashed, 0);
    // Puts version 5 in the high four bits and keeps the low four: 0xab becomes 0x5b.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x50);
    // Sets the top two bits to binary 10, the RFC 4122 variant: 0xff becomes 0xbf.
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
    GUID computed{};
    // The digest is big-endian while the GUID fields are native integers, so they are built by
    // shifting: 01 02 03 04 gives 0x01020304. The casts keep a first byte of 0x80 or more from
    // overflowing a signed int.
    computed.Data1 = (ULONG(digest[0]) << 24) | (ULONG(digest[1]) << 16) | (ULONG(digest[2]) << 8) | digest[3];
    computed.Data2 = static_cast<USHORT>((digest[4] << 8) | digest[5]);
    computed.Data3 = static_cast<USHORT>((digest[6] << 8) | digest[7]);
    // Data4 is an array of bytes, so it is copied in order without any swap. The last four bytes
    // of the 20-byte digest are not used.
    std::memcpy(computed.Data4, digest + 8, 8);
    EXPECT_TRUE(IsEqualIID(computed, smtc::kIidButtonPressedHandler));
}

}  // namespace
