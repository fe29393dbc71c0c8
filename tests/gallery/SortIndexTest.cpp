// The sort index service on a real window, through its shell seams: property stores that
// answer either date, none, another type, fail, or block until the read is cancelled; File
// Explorer views over ID lists of real files, scripted read by read; a manual clock for the
// waits between reads. The date cache and the order file are the real registry and file.
#include "common/UniqueHkey.h"
#include "gallery/ExplorerOrderFile.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GallerySortIndexService.h"

#include "ManualClock.h"
#include "ReceiverWindow.h"
#include "TestComObject.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Checks the dates and view orders that the sort index service posts back to a window. Each test
// gives the service scripted stores and windows, sends a request for files in a temporary folder,
// and pumps messages until the window's handler has claimed the result by its generation. Blocking
// stores meet the test through events, so a test can cancel or overtake a request while a property
// read is under way. The cache and the order file outlast a single request, so the tests also read
// them back, and what one step stored shapes what the next expects.
constexpr PROPERTYKEY kEncodedKey = {{0x2e4b640d, 0x5019, 0x46d8, {0x88, 0x81, 0x55, 0x41, 0x4c, 0xc5, 0xca, 0xa0}},
                                     100};
constexpr PROPERTYKEY kTakenKey = {{0x14b81da1, 0x0135, 0x4d31, {0x96, 0xd9, 0x6c, 0xbf, 0xc9, 0x67, 0x1a, 0x99}},
                                   36867};

// Encoded and Taken each give a date under one key and an empty value under the other. OtherType
// succeeds with a number for either key, Fails returns an error, and Blocks waits before it
// answers as Encoded does.
enum class StoreAnswer { Encoded, Taken, OtherType, Fails, Blocks };

// Events a blocking store signals, shared by the test and its stores.
struct BlockSignals {
    // Both events reset themselves when a wait succeeds, so a test can block a second store and
    // wait again without seeing the first one's signal.
    HANDLE Blocked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE ReadEnded = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Counts blocked reads that ended by cancellation. A read that the watchdog ended with a byte
    // is not counted, so this tells the two endings apart.
    std::atomic<int> Aborted{0};
    std::atomic<int> Reads{0};  // property values asked for
    ~BlockSignals() {
        CloseHandle(Blocked);
        CloseHandle(ReadEnded);
    }
    // Runs the action, then waits 50 ms for the read's end, up to 40 times, which makes about 2 s
    // in all. The repetition is needed because a cancel that arrives before the read has begun has
    // nothing to end. The action may run several times, so a caller that needs its last outcome
    // must store it on each run.
    template <typename Action>
    bool RepeatUntilReadEnds(Action action) {
        for (int attempt = 0; attempt < 40; ++attempt) {
            action();
            if (WaitForSingleObject(ReadEnded, 50) == WAIT_OBJECT_0) return true;
        }
        return false;
    }
};

// Holds its answer fixed for its lifetime, while FakeProperties may change the script for the next
// store it opens. It signals through a reference, so the BlockSignals must outlive every store.
class FakeStore final : public TestComObject<IPropertyStore> {
public:
    FakeStore(StoreAnswer answer, std::uint64_t date, BlockSignals& signals)
        : Answer(answer), Date(date), Signals(signals) {}
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
    // Sets the value empty first, so a key without a date returns S_OK with VT_EMPTY, the way a
    // store reports a property it lacks. A Blocks store whose wait was not cancelled falls through
    // and gives its date for the encoded key.
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
        PropVariantInit(value);
        // Counted before any answer is chosen, so failed and cancelled reads count too.
        ++Signals.Reads;
        if (Answer == StoreAnswer::Fails) return E_FAIL;
        if (Answer == StoreAnswer::Blocks) {
            BlockingRead read;
            const bool aborted = read.Wait(Signals.Blocked);
            if (aborted) ++Signals.Aborted;
            // Set after Aborted is raised, so a test woken by this event already sees the new
            // count.
            SetEvent(Signals.ReadEnded);
            if (aborted) return HRESULT_FROM_WIN32(ERROR_OPERATION_ABORTED);
        }
        if (Answer == StoreAnswer::OtherType) {
            value->vt = VT_UI4;
            value->ulVal = 7;
            return S_OK;
        }
        const bool encoded = key.fmtid == kEncodedKey.fmtid && key.pid == kEncodedKey.pid;
        const bool taken = key.fmtid == kTakenKey.fmtid && key.pid == kTakenKey.pid;
        // The encoded key matches for every answer but Taken that gets this far, and the taken key
        // for Taken alone. Both the fmtid and the pid must agree.
        if ((encoded && Answer != StoreAnswer::Taken) || (taken && Answer == StoreAnswer::Taken)) {
            value->vt = VT_FILETIME;
            // A FILETIME is the 64-bit date in two halves: 0x01D0000000000005 becomes low 5 and
            // high 0x01D00000.
            value->filetime.dwLowDateTime = static_cast<DWORD>(Date);
            value->filetime.dwHighDateTime = static_cast<DWORD>(Date >> 32);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }

private:
    StoreAnswer Answer;
    std::uint64_t Date;
    BlockSignals& Signals;
};

// Stores by path; a path without one fails to open. A blocking store blocks once, then
// answers with its date encoded.
class FakeProperties final : public ShellPropertySource {
public:
    // Replaces any earlier script for the path, which also makes a store block again after its one
    // block is used up. It may be called while the service runs, hence the lock.
    void Set(const std::wstring& path, StoreAnswer answer, std::uint64_t date = 0) {
        std::lock_guard<std::mutex> guard(Lock);
        Stores[path] = {answer, date};
    }
    int Opens() const { return OpenCount.load(); }
    BlockSignals Signals;

    // Counts each attempt, including those for paths without a store, so an unchanged Opens()
    // shows that the cache answered.
    HRESULT OpenStore(const std::wstring& path, ComPtr<IPropertyStore>& store) override {
        ++OpenCount;
        std::lock_guard<std::mutex> guard(Lock);
        const auto found = Stores.find(path);
        if (found == Stores.end()) return E_NOTIMPL;
        store.Attach(new FakeStore(found->second.first, found->second.second, Signals));
        // Changed in the map after the store was made: the store just handed out still blocks, and
        // the next one opened for this path answers at once. The overtaking request relies on this
        // to get its date.
        if (found->second.first == StoreAnswer::Blocks) found->second.first = StoreAnswer::Encoded;
        return S_OK;
    }
    // Knows the two date properties alone; any other name gives E_INVALIDARG, so a lookup under a
    // different name would yield no key.
    HRESULT KeyFromName(const wchar_t* name, PROPERTYKEY& key) override {
        if (std::wstring(name) == L"System.Media.DateEncoded") {
            key = kEncodedKey;
        } else if (std::wstring(name) == L"System.Photo.DateTaken") {
            key = kTakenKey;
        } else {
            return E_INVALIDARG;
        }
        return S_OK;
    }

private:
    std::mutex Lock;  // guards Stores
    std::map<std::wstring, std::pair<StoreAnswer, std::uint64_t>> Stores;
    std::atomic<int> OpenCount{0};
};

// Returns the last element of the path's ID list, which the caller must free, or null when the
// path cannot be resolved. The files must therefore exist on disk.
PITEMID_CHILD ChildIdList(const std::wstring& path) {
    PIDLIST_ABSOLUTE full = ILCreateFromPathW(path.c_str());
    if (!full) return nullptr;
    // ILFindLastID points into the full list, so the element is cloned before that list is freed.
    auto child = reinterpret_cast<PITEMID_CHILD>(ILClone(ILFindLastID(full)));
    ILFree(full);
    return child;
}

// Works on its own copy of the paths, so it does not depend on the view that made it. Ownership of
// the lists it hands out passes to the caller.
class FakeEnum final : public TestComObject<IEnumIDList> {
public:
    explicit FakeEnum(std::vector<std::wstring> paths) : Paths(std::move(paths)) {}
    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, PITEMID_CHILD* lists, ULONG* fetched) override {
        ULONG given = 0;
        while (given < wanted && At < Paths.size()) lists[given++] = ChildIdList(Paths[At++]);
        if (fetched) *fetched = given;
        // Follows the enumerator's contract: S_FALSE means fewer than asked for. With 6 paths and
        // 4 wanted per call, the first call gives 4 and S_OK, the second 2 and S_FALSE.
        return given == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override {
        At = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumIDList**) override { return E_NOTIMPL; }

private:
    std::vector<std::wstring> Paths;
    std::size_t At = 0;
};

// One File Explorer window's view: its folder, its items in view order, its item count.
struct ViewScript {
    std::wstring Folder;
    std::vector<std::wstring> Paths;
    // Independent of the number of paths, so six files can stand for a folder of 3000 items.
    int Count = 0;
};

// Plays both the view and the folder behind it: GetFolder queries this same object, and
// GetCurFolder then names the scripted folder. Calls outside the scripted ones answer E_NOTIMPL.
class FakeView final : public TestComObject<IFolderView, IPersistFolder2> {
public:
    explicit FakeView(ViewScript script) : Script(std::move(script)) {}
    HRESULT STDMETHODCALLTYPE GetCurrentViewMode(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCurrentViewMode(UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFolder(REFIID riid, void** object) override {
        return static_cast<IFolderView*>(this)->QueryInterface(riid, object);
    }
    // Bounded by the scripted paths and not by Count: with 6 paths and a count of 300, index 6
    // already fails.
    HRESULT STDMETHODCALLTYPE Item(int index, PITEMID_CHILD* list) override {
        if (index < 0 || static_cast<std::size_t>(index) >= Script.Paths.size()) return E_INVALIDARG;
        *list = ChildIdList(Script.Paths[index]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ItemCount(UINT, int* count) override {
        *count = Script.Count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Items(UINT, REFIID riid, void** object) override {
        ComPtr<IEnumIDList> items;
        // Attach takes over the new object's first reference without adding one. QueryInterface
        // then gives the caller its own, which keeps the enumerator alive when `items` goes out of
        // scope.
        items.Attach(new FakeEnum(Script.Paths));
        return items->QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE GetSelectionMarkedItem(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFocusedItem(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetItemPosition(PCUITEMID_CHILD, POINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSpacing(POINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDefaultSpacing(POINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAutoArrange() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SelectItem(int, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SelectAndPositionItems(UINT, PCUITEMID_CHILD_ARRAY, POINT*, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
    // The caller owns the list. A folder that cannot be resolved gives null and E_FAIL.
    HRESULT STDMETHODCALLTYPE GetCurFolder(PIDLIST_ABSOLUTE* list) override {
        *list = ILCreateFromPathW(Script.Folder.c_str());
        return *list ? S_OK : E_FAIL;
    }

private:
    ViewScript Script;
};

// The open windows, read by read: the n-th read sees the n-th list of views; past the
// script no window is open.
class ScriptedWindows final : public ShellWindowCollection {
public:
    explicit ScriptedWindows(std::vector<std::vector<ViewScript>> reads) : Reads(std::move(reads)) {}
    int ReadsMade() const { return Calls.load(); }
    bool FolderViews(std::vector<ComPtr<IFolderView>>& views) override {
        // Each call uses up one read, and calls past the script still count, so ReadsMade shows
        // how often the service really looked.
        const std::size_t read = static_cast<std::size_t>(Calls++);
        // Returns true with no views: the read worked and found no window, which differs from a
        // collection that fails.
        if (read >= Reads.size()) return true;
        for (const auto& script : Reads[read]) {
            ComPtr<IFolderView> view;
            view.Attach(new FakeView(script));
            views.push_back(view);
        }
        return true;
    }

private:
    std::vector<std::vector<ViewScript>> Reads;
    std::atomic<int> Calls{0};
};

// Gives the raw bytes stored for the path, or an empty vector when the read fails: no value, a
// type other than binary, or more than 64 bytes.
std::vector<unsigned char> CacheValue(const std::wstring& path) {
    std::vector<unsigned char> bytes(64);
    DWORD size = static_cast<DWORD>(bytes.size());
    if (RegGetValueW(HKEY_CURRENT_USER, kDateTakenCacheKey, DateTakenCacheValueName(path).c_str(), RRF_RT_REG_BINARY,
                     nullptr, bytes.data(), &size) != ERROR_SUCCESS) {
        return {};
    }
    bytes.resize(size);
    return bytes;
}

// Builds the expected cache bytes: the stamp, then the date, each as 8 bytes with the lowest
// first. Value(7, 0x01D0000000000001) is 07 and seven zeros, then 01, five zeros, D0 and 01.
std::vector<unsigned char> Value(std::int64_t stamp, std::uint64_t date) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<unsigned char>(static_cast<std::uint64_t>(stamp) >> (8 * i)));
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<unsigned char>(date >> (8 * i)));
    return bytes;
}

// Owns what the service uses and collects the results it posts. Messages are handled while a test
// pumps, on the test's own thread, so Results and Refused need no lock.
class SortIndexTest : public ::testing::Test {
protected:
    SortIndexTest()
        : Window([this](UINT message, WPARAM, LPARAM lParam) {
              SortIndexResult result;
              // The message carries a generation in lParam and the result itself is fetched by it.
              // A message of another kind, or one whose result can no longer be claimed, counts as
              // refused.
              if (message == WM_APP_SORT_INDEX_RESULT &&
                  Service->ClaimResult(static_cast<std::uint64_t>(lParam), result)) {
                  Results.push_back(std::move(result));
              } else {
                  ++Refused;
              }
          }) {}
    void SetUp() override {
        // The cache is in the registry and outlives a test, so entries left from an earlier run
        // would otherwise answer in place of the stores.
        RegDeleteTreeW(HKEY_CURRENT_USER, kDateTakenCacheKey);
        Folder = Temp.Path();
        for (const wchar_t* name : {L"a.mp4", L"b.mp4", L"c.mp4", L"d.mp4", L"e.mp4", L"notes.txt"}) {
            ASSERT_TRUE(z9test::WriteFileBytes(Temp.File(name), ""));
        }
        ASSERT_TRUE(CreateDirectoryW(Temp.File(L"Sub").c_str(), nullptr));
        // e.mp4 exists on disk but is left out of Items; the slow-read tests request it on its
        // own. Each item has stamp 7, and Sub is marked as a folder.
        for (const wchar_t* name : {L"a.mp4", L"b.mp4", L"c.mp4", L"d.mp4", L"Sub", L"notes.txt"}) {
            Items.push_back({Temp.File(name), 7, std::wstring(name) == L"Sub"});
        }
    }
    void StartWith(ShellWindowCollection& windows) {
        Service = std::make_unique<GallerySortIndexService>(Properties, windows, Clock);
        Service->Start(Window.Get());
    }
    bool PumpResults(std::size_t count) {
        return ReceiverWindow::PumpUntil([&] { return Results.size() >= count; });
    }

    z9test::TempFolder Temp;
    std::wstring Folder;
    std::vector<SortIndexItem> Items;
    FakeProperties Properties;
    ScriptedWindows NoWindows{{}};
    testsupport::ManualClock Clock;
    std::vector<SortIndexResult> Results;
    int Refused = 0;
    ReceiverWindow Window;
    std::unique_ptr<GallerySortIndexService> Service;  // last, so it stops first
};

// A request returns 0 when refused. The refusals are, in turn: not started, neither dates nor
// order asked for, an empty folder path, and already stopped.
TEST_F(SortIndexTest, RefusesWithoutARunningServiceAFolderOrAQuestion) {
    Service = std::make_unique<GallerySortIndexService>(Properties, NoWindows, Clock);
    EXPECT_EQ(Service->Request(Folder, Items, true, true), 0u);
    Service->Start(Window.Get());
    EXPECT_EQ(Service->Request(Folder, Items, false, false), 0u);
    EXPECT_EQ(Service->Request(L"", Items, true, false), 0u);
    Service->Stop();
    EXPECT_EQ(Service->Request(Folder, Items, true, false), 0u);
    ReceiverWindow::Drain();
    EXPECT_TRUE(Results.empty());
}

TEST_F(SortIndexTest, DatesComeFromTheStoreOnceAndFromTheCacheWhileTheStampHolds) {
    Properties.Set(Temp.File(L"a.mp4"), StoreAnswer::Encoded, 0x01D0000000000001);
    Properties.Set(Temp.File(L"b.mp4"), StoreAnswer::Taken, 0x01D0000000000002);
    Properties.Set(Temp.File(L"c.mp4"), StoreAnswer::OtherType);
    StartWith(NoWindows);
    const std::uint64_t first = Service->Request(Folder, Items, true, false);
    ASSERT_TRUE(PumpResults(1));
    const SortIndexResult& dates = Results[0];
    EXPECT_EQ(dates.Generation, first);
    EXPECT_TRUE(dates.DatesComplete);
    EXPECT_FALSE(dates.OrderValid);
    ASSERT_EQ(dates.Dates.size(), 5u);  // the folder is skipped
    const std::uint64_t expected[] = {0x01D0000000000001, 0x01D0000000000002, 0, 0, 0};
    for (std::size_t i = 0; i < 5; ++i) {
        // The results skip Sub, which is Items[4], so result 4 is notes.txt, Items[5].
        EXPECT_EQ(dates.Dates[i].Path, Items[i < 4 ? i : 5].Path);
        EXPECT_EQ(dates.Dates[i].DateTaken, expected[i]) << i;
        EXPECT_EQ(dates.Dates[i].Stamp, 7);
    }
    EXPECT_EQ(CacheValue(Temp.File(L"a.mp4")), Value(7, 0x01D0000000000001));
    EXPECT_EQ(CacheValue(Temp.File(L"d.mp4")), Value(7, 0));  // no store: no date, cached too
    // One open each for a, b, c, d and notes.txt. Sub is never opened.
    EXPECT_EQ(Properties.Opens(), 5);

    // Unchanged stamps are answered from the cache; a changed stamp or a damaged value is
    // looked up again and its value replaced.
    const std::uint64_t second = Service->Request(Folder, Items, true, false);
    EXPECT_EQ(second, first + 1);
    ASSERT_TRUE(PumpResults(2));
    EXPECT_EQ(Properties.Opens(), 5);
    EXPECT_EQ(Results[1].Dates[1].DateTaken, 0x01D0000000000002u);
    Items[0].Stamp = 8;
    UniqueHkey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kDateTakenCacheKey, 0, KEY_SET_VALUE, key.Put()), ERROR_SUCCESS);
    // A valid entry has 16 bytes, so 15 make b.mp4's entry unusable although its stamp has not
    // changed.
    const std::vector<unsigned char> fifteen(15, 0);
    ASSERT_EQ(RegSetValueExW(key.Get(), DateTakenCacheValueName(Temp.File(L"b.mp4")).c_str(), 0, REG_BINARY,
                             fifteen.data(), 15),
              ERROR_SUCCESS);
    Service->Request(Folder, Items, true, false);
    ASSERT_TRUE(PumpResults(3));
    // Two more opens on top of 5: a.mp4 for its new stamp 8 and b.mp4 for its damaged entry.
    EXPECT_EQ(Properties.Opens(), 7);
    EXPECT_EQ(CacheValue(Temp.File(L"a.mp4")), Value(8, 0x01D0000000000001));
    EXPECT_EQ(CacheValue(Temp.File(L"b.mp4")), Value(7, 0x01D0000000000002));
    EXPECT_EQ(Refused, 0);
}

TEST_F(SortIndexTest, ACutShortReadCachesNothingAndTheNewestRequestGetsTheDate) {
    const std::vector<SortIndexItem> slow = {{Temp.File(L"e.mp4"), 7, false}};
    Properties.Set(Temp.File(L"e.mp4"), StoreAnswer::Blocks, 0x01D0000000000005);
    StartWith(NoWindows);
    Service->Request(Folder, slow, true, false);
    ASSERT_EQ(WaitForSingleObject(Properties.Signals.Blocked, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    std::uint64_t newest = 0;
    // Each new request overtakes the one before and should cut its read short. `newest` keeps the
    // last generation, the one the single result must carry.
    ASSERT_TRUE(Properties.Signals.RepeatUntilReadEnds([&] { newest = Service->Request(Folder, slow, true, false); }));
    EXPECT_EQ(Properties.Signals.Aborted.load(), 1);
    ASSERT_TRUE(PumpResults(1));
    // One read is the cancelled one; the other is the newest request's first property, which
    // already gives the date.
    EXPECT_EQ(Properties.Signals.Reads.load(), 2);  // the stale lookup asks for no second property
    ReceiverWindow::Drain();
    ASSERT_EQ(Results.size(), 1u);
    EXPECT_EQ(Results[0].Generation, newest);
    ASSERT_EQ(Results[0].Dates.size(), 1u);
    EXPECT_EQ(Results[0].Dates[0].DateTaken, 0x01D0000000000005u);
    EXPECT_EQ(CacheValue(Temp.File(L"e.mp4")), Value(7, 0x01D0000000000005));
}

TEST_F(SortIndexTest, CancelAndStopDuringASlowReadPostNothing) {
    const std::vector<SortIndexItem> slow = {{Temp.File(L"e.mp4"), 7, false}};
    Properties.Set(Temp.File(L"e.mp4"), StoreAnswer::Blocks, 0x01D0000000000005);
    StartWith(NoWindows);
    Service->Request(Folder, slow, true, false);
    ASSERT_EQ(WaitForSingleObject(Properties.Signals.Blocked, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_TRUE(Properties.Signals.RepeatUntilReadEnds([&] { Service->Cancel(); }));
    // The marker is answered after the cancelled request, so if that one had posted a result,
    // there would be two here or the first would have another generation.
    const std::uint64_t marker = Service->Request(Folder, {{Temp.File(L"a.mp4"), 7, false}}, true, false);
    ASSERT_TRUE(PumpResults(1));
    ReceiverWindow::Drain();
    ASSERT_EQ(Results.size(), 1u);
    EXPECT_EQ(Results[0].Generation, marker);

    // The first open turned this path's script to Encoded, so it must be set to block again.
    Properties.Set(Temp.File(L"e.mp4"), StoreAnswer::Blocks, 0x01D0000000000005);
    Service->Request(Folder, slow, true, false);
    ASSERT_EQ(WaitForSingleObject(Properties.Signals.Blocked, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    Service->Stop();  // returns while the read still blocks or was just cut short
    // The action does nothing, so this just waits for the read to end, with no further cancel from
    // the test.
    ASSERT_TRUE(Properties.Signals.RepeatUntilReadEnds([] {}));
    ReceiverWindow::Drain();
    EXPECT_EQ(Results.size(), 1u);
    // Two reads of this file were started and neither may leave a cache entry, not even one with
    // date 0.
    EXPECT_EQ(CacheValue(Temp.File(L"e.mp4")), std::vector<unsigned char>{});
}

TEST_F(SortIndexTest, ABurstOfRequestsIsAnsweredForTheLast) {
    StartWith(NoWindows);
    std::uint64_t last = 0;
    for (int i = 0; i < 100; ++i) last = Service->Request(Folder, Items, true, false);
    ASSERT_TRUE(ReceiverWindow::PumpUntil([&] { return !Results.empty() && Results.back().Generation == last; }));
    // How many of the 100 requests get an answer depends on timing, so the test fixes just the
    // upper bound, rising generations and the last one's arrival.
    EXPECT_LE(Results.size(), 100u);
    for (std::size_t i = 1; i < Results.size(); ++i) EXPECT_GT(Results[i].Generation, Results[i - 1].Generation);
}

// Each case scripts the windows read by read and checks the order chosen, the time spent waiting
// and the number of reads. A small view is taken at once; a large one needs two reads in a row
// with the same order and count, or else the last read is used.
TEST_F(SortIndexTest, LiveOrderFollowsTheStabilityRuleAndTheOrderFileStandsIn) {
    z9test::TempFolder other;
    const std::wstring a = Temp.File(L"a.mp4"), b = Temp.File(L"b.mp4"), c = Temp.File(L"c.mp4"),
                       sub = Temp.File(L"Sub");
    const std::vector<std::wstring> shown = {c, Temp.File(L"notes.txt"), sub, a, b,
                                             c};  // duplicate and non-video dropped
    const std::vector<std::wstring> shownOrder = {c, sub, a, b};
    const std::vector<std::wstring> sorted = {a, b, c};
    const ViewScript small{Folder, shown, 300};
    // `p` and `q` differ in order, `q` and `qMore` in count alone, so each pair tests one half of
    // what makes two reads agree.
    const ViewScript p{Folder, shown, 3000}, q{Folder, sorted, 3000}, qMore{Folder, sorted, 3001};
    const ViewScript elsewhere{other.Path(), sorted, 3};
    struct Case {
        const char* Name;
        std::vector<std::vector<ViewScript>> Reads;
        const wchar_t* SavedFolder;  // the order file before the request, or null
        bool Valid;
        std::vector<std::wstring> Order;
        // Milliseconds on the manual clock. After a large first read the waits start with 35 and
        // 50, so a second read comes at 35 and a third at 85; two reads without a window add up to
        // 75.
        std::uint64_t Slept;
        int ReadsMade;
    } cases[] = {
        {"small at the first read", {{small}}, nullptr, true, shownOrder, 0, 1},
        {"another folder's window skipped", {{elsewhere, small}}, nullptr, true, shownOrder, 0, 1},
        {"large settles when two reads agree", {{p}, {q}, {q}}, nullptr, true, sorted, 85, 3},
        {"a changed count does not agree", {{q}, {qMore}, {qMore}}, nullptr, true, sorted, 85, 3},
        {"small after large", {{p}, {{Folder, sorted, 10}}}, nullptr, true, sorted, 35, 2},
        {"never settles: the last read", {{p}, {q}, {p}, {q}, {p}, {q}}, nullptr, true, sorted, 325, 6},
        {"late window", {{}, {}, {small}}, nullptr, true, shownOrder, 75, 3},
        {"no window: the saved order", {}, L"", true, {b, a}, 375, 6},
        {"no window: another folder's file", {}, L"other", false, {}, 375, 6},
    };
    for (const auto& c : cases) {
        if (c.SavedFolder) {
            // An empty SavedFolder means the tested folder, any other text the second temporary
            // folder. In the last case that save takes the place of the tested folder's saved
            // order, so nothing is left to stand in.
            const std::wstring saved = std::wstring(c.SavedFolder).empty() ? Folder : other.Path();
            ASSERT_TRUE(SaveExplorerOrderFile(saved, {saved + L"\\b.mp4", saved + L"\\a.mp4"})) << c.Name;
        }
        ScriptedWindows windows(c.Reads);
        // Without this, the previous case's result would satisfy PumpResults at once.
        Results.clear();
        StartWith(windows);
        // The clock runs on from case to case, so each measures the difference from its own start.
        const std::uint64_t start = Clock.Now();
        Service->Request(Folder, Items, false, true);
        ASSERT_TRUE(PumpResults(1)) << c.Name;
        // `windows` lives for one pass of the loop, so the service is stopped before it goes away.
        Service->Stop();
        EXPECT_EQ(Results[0].OrderValid, c.Valid) << c.Name;
        EXPECT_EQ(Results[0].OrderedPaths, c.Order) << c.Name;
        EXPECT_TRUE(Results[0].Dates.empty()) << c.Name;
        EXPECT_EQ(Clock.Now() - start, c.Slept) << c.Name;
        EXPECT_EQ(windows.ReadsMade(), c.ReadsMade) << c.Name;
        if (c.Valid && !c.SavedFolder) {
            std::vector<std::wstring> reloaded;  // a live order replaces the saved one
            EXPECT_TRUE(LoadExplorerOrderFile(Folder, Items, reloaded)) << c.Name;
            EXPECT_EQ(reloaded, c.Order) << c.Name;
        }
    }
}

}  // namespace

namespace {

// The system seams under Wine: the property store and the window collection both fail, so
// every date is 0 (and cached as such) and the saved order stands in for the live one.
TEST(SortIndexSystemTest, WithoutShellAnswersTheOrderFileServesAndNoDateIsCached) {
    RegDeleteTreeW(HKEY_CURRENT_USER, kDateTakenCacheKey);
    z9test::TempFolder temp;
    ASSERT_TRUE(z9test::WriteFileBytes(temp.File(L"a.mp4"), ""));
    ASSERT_TRUE(z9test::WriteFileBytes(temp.File(L"b.mp4"), ""));
    ASSERT_TRUE(SaveExplorerOrderFile(temp.Path(), {temp.File(L"b.mp4"), temp.File(L"a.mp4")}));
    std::vector<SortIndexResult> results;
    // Built without arguments, so it uses the system's own seams. It is declared before the window
    // because the window's handler calls it.
    GallerySortIndexService service;
    ReceiverWindow window([&](UINT, WPARAM, LPARAM lParam) {
        SortIndexResult result;
        if (service.ClaimResult(static_cast<std::uint64_t>(lParam), result)) results.push_back(std::move(result));
    });
    service.Start(window.Get());
    service.Request(temp.Path(), {{temp.File(L"a.mp4"), 3, false}, {temp.File(L"b.mp4"), 3, false}}, true, true);
    ASSERT_TRUE(ReceiverWindow::PumpUntil([&] { return !results.empty(); }));
    EXPECT_TRUE(results[0].DatesComplete);
    ASSERT_EQ(results[0].Dates.size(), 2u);
    EXPECT_EQ(results[0].Dates[0].DateTaken, 0u);
    // A failed lookup is stored as date 0 beside its stamp of 3, so the entry exists and holds 16
    // bytes.
    EXPECT_EQ(CacheValue(temp.File(L"b.mp4")), Value(3, 0));
    EXPECT_TRUE(results[0].OrderValid);
    // The saved order, b before a, differs from the order of the request, so it can be told from
    // the items simply being passed back.
    EXPECT_EQ(results[0].OrderedPaths, (std::vector<std::wstring>{temp.File(L"b.mp4"), temp.File(L"a.mp4")}));
}

}  // namespace
