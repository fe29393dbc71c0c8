/*
 * Runs the two background services that change the playback history, one clearing it and one
 * altering a single entry, against the real registry. A test calls Start, the work happens on
 * another thread, and the result waits in the service until TakeResult collects it; here a window
 * timer does that, as long as the test pumps messages. GatedStores stands between service and
 * registry where a test has to make a step fail or hold it back. The journal lock and the order of
 * the clearing steps matter throughout, because a refused clear must leave all the records alone.
 */
#include "persistence/PlaybackHistoryClearService.h"
#include "persistence/PlaybackHistoryMutationService.h"
#include "persistence/PlaybackHistoryStore.h"
#include "persistence/PlaybackStateStore.h"
#include "persistence/TerminalEofJournal.h"

#include "GatedStores.h"
#include "RegistryFixture.h"
#include "TestFolders.h"
#include "WindowCapture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

// Ten minutes in microseconds. Half of it, used as the watched position, is well short of the
// point where a file counts as finished.
constexpr int64_t kDuration = 600'000'000;
constexpr UINT_PTR kPollTimer = 1;

// Stands in for the main window: a real window whose timer polls both services on its
// own thread and keeps what it received.
class PollingWindow {
public:
    struct ClearResult {
        bool ResumeCleared;
        bool HistoryCleared;
    };
    struct MutationResult {
        HistoryMutationRequest Request;
        bool Ok;
    };

    // The window must be made on the thread that later calls PumpUntil, since its timer messages
    // arrive there. The object itself is passed as the creation parameter, which Procedure stores
    // in the window.
    PollingWindow(PlaybackHistoryClearService& clear, PlaybackHistoryMutationService& mutation)
        : Clear(clear), Mutation(mutation) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &PollingWindow::Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"Z9HistoryServicesTestWindow";
        // Later windows in the same process find the class already registered. This call then
        // fails without harm, and CreateWindowExW uses the existing class.
        RegisterClassW(&windowClass);
        Window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                 nullptr, windowClass.hInstance, this);
        SetTimer(Window, kPollTimer, 10, nullptr);
    }
    // Destroying the window also ends its timer, so no tick can reach this object afterwards.
    // Tests declare the window after the services it polls, which makes it go first.
    ~PollingWindow() { DestroyWindow(Window); }

    // Pumps the window's messages until it has received `clears` and `mutations` results.
    bool PumpUntil(size_t clears, size_t mutations, DWORD limitMs = 10'000) {
        const ULONGLONG end = GetTickCount64() + limitMs;
        // Both counts have to be reached, and they are totals since the window was made. A caller
        // that has already received results must add them to the number it passes.
        while (Clears.size() < clears || Mutations.size() < mutations) {
            if (GetTickCount64() >= end) {
                return false;
            }
            // The wait ends after 20 ms even when no message comes, so the time limit above is
            // still checked.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&message);
            }
        }
        return true;
    }

    std::vector<ClearResult> Clears;
    std::vector<MutationResult> Mutations;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // This message carries the pointer given to CreateWindowExW. Messages that arrive earlier
        // find a null pointer, which is why the timer branch tests it, and this one goes on to
        // DefWindowProcW so that creation continues.
        if (message == WM_NCCREATE) {
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        }
        auto* self = reinterpret_cast<PollingWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_TIMER && self) {
            ClearResult clear{};
            // A tick takes at most one result from each service. TakeResult returns false while
            // there is none, and then nothing is added.
            if (self->Clear.TakeResult(clear.ResumeCleared, clear.HistoryCleared)) {
                self->Clears.push_back(clear);
            }
            MutationResult mutation{};
            if (self->Mutation.TakeResult(mutation.Request, mutation.Ok)) {
                self->Mutations.push_back(std::move(mutation));
            }
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    PlaybackHistoryClearService& Clear;
    PlaybackHistoryMutationService& Mutation;
    HWND Window = nullptr;
};

class HistoryServicesTest : public z9test::RegistryTest {
protected:
    void SetUp() override {
        // The base set-up runs first, before this fixture adds its own file.
        RegistryTest::SetUp();
        const std::wstring path = Folder.File(L"Episode.mkv");
        ASSERT_TRUE(z9test::WriteFileBytes(path, "episode"));
        ASSERT_TRUE(ProbeMediaFileIdentity(path, Identity));
    }

    // A file watched part-way, with an end of stream an earlier run left in the journal.
    void Watched() {
        ASSERT_TRUE(PlaybackHistoryStore::RecordOpen(Identity));
        // The resume position and the history entry are separate records, so both get the halfway
        // position. The journal entry added below is the third place that a clear has to empty.
        ASSERT_TRUE(PlaybackStateStore::Save(Identity, kDuration / 2, kDuration, {}));
        ASSERT_TRUE(PlaybackHistoryStore::RecordProgress(Identity, kDuration / 2, kDuration));
        TerminalIntent intent;
        intent.Identity = Identity;
        intent.PositionUs = kDuration;
        intent.WatchSessionSerial = 3;
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        intent.UpdatedFileTime = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        ASSERT_TRUE(TerminalEofJournal::Add(intent));
    }
    // Looks at all three records that Watched left. An ASSERT that fails here leaves this helper
    // but not the test that called it.
    void ExpectUntouched() {
        PlaybackStateRecord resume;
        ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(Identity, resume));
        EXPECT_EQ(kDuration / 2, resume.PositionUs);
        PlaybackHistoryEntry entry;
        ASSERT_EQ(PlaybackHistoryStore::GetResult::Found, PlaybackHistoryStore::Get(Identity, entry));
        EXPECT_EQ(kDuration / 2, entry.PositionUs);
        std::vector<TerminalIntent> intents;
        ASSERT_TRUE(TerminalEofJournal::List(intents));
        EXPECT_EQ(1u, intents.size());
    }

    z9test::TempFolder Folder;
    MediaFileIdentity Identity;
};

TEST_F(HistoryServicesTest, ClearEmptiesJournalPositionsAndHistoryAndReportsOnce) {
    Watched();
    PlaybackHistoryClearService clear;
    PlaybackHistoryMutationService mutation;
    PollingWindow window(clear, mutation);
    ASSERT_TRUE(clear.Start());
    // Refused whether the worker is still busy or already done: a finished result that nobody has
    // taken blocks a new start too, so the check does not depend on timing.
    EXPECT_FALSE(clear.Start());  // running
    ASSERT_TRUE(window.PumpUntil(1, 0));
    EXPECT_TRUE(window.Clears[0].ResumeCleared);
    EXPECT_TRUE(window.Clears[0].HistoryCleared);

    std::vector<TerminalIntent> intents;
    ASSERT_TRUE(TerminalEofJournal::List(intents));
    EXPECT_TRUE(intents.empty());
    PlaybackStateRecord resume;
    // The two stores are cleared differently. The resume record is still found, with its position
    // back at 0, while the history entry is gone altogether.
    ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(Identity, resume));
    EXPECT_EQ(0, resume.PositionUs);
    EXPECT_FALSE(resume.Completed);
    PlaybackHistoryEntry entry;
    EXPECT_EQ(PlaybackHistoryStore::GetResult::NoEntry, PlaybackHistoryStore::Get(Identity, entry));

    // Taken once; the service is idle again and a new clear runs.
    z9test::PumpMessagesFor(100);
    // About ten more timer ticks have passed by now, and none of them delivered the same result
    // again.
    EXPECT_EQ(1u, window.Clears.size());
    ASSERT_TRUE(clear.Start());
    ASSERT_TRUE(window.PumpUntil(2, 0));
    EXPECT_TRUE(window.Clears[1].ResumeCleared && window.Clears[1].HistoryCleared);
}

TEST_F(HistoryServicesTest, ClearTouchesNoStoreWithoutTheJournalLockOrItsRemoval) {
    Watched();
    auto stores = std::make_shared<z9test::GatedStores>();
    PlaybackHistoryMutationService mutation;
    {
        SCOPED_TRACE("journal lock held elsewhere");
        // Declared before the service and the window, so it is destroyed after them and the lock
        // stays taken for the whole attempt.
        z9test::MutexHolder holder(TerminalEofLock::kMutexName);
        PlaybackHistoryClearService clear(stores, 50);
        PollingWindow window(clear, mutation);
        ASSERT_TRUE(clear.Start());
        ASSERT_TRUE(window.PumpUntil(1, 0));
        EXPECT_FALSE(window.Clears[0].ResumeCleared || window.Clears[0].HistoryCleared);
        EXPECT_TRUE(stores->Writes().empty());
    }
    // The write log does not record position resets, so an empty log is not enough proof. The
    // records themselves are compared as well.
    ExpectUntouched();
    {
        SCOPED_TRACE("journal not removable");
        // The attempt is logged but the registry is not touched. The journal has to go first: if
        // it stayed while positions and history were cleared, an old end of stream could still be
        // applied to them later.
        stores->FailJournalClear = true;
        PlaybackHistoryClearService clear(stores);
        PollingWindow window(clear, mutation);
        ASSERT_TRUE(clear.Start());
        ASSERT_TRUE(window.PumpUntil(1, 0));
        EXPECT_FALSE(window.Clears[0].ResumeCleared || window.Clears[0].HistoryCleared);
        EXPECT_EQ(std::vector<std::wstring>{L"clear journal"}, stores->Writes());
    }
    ExpectUntouched();
}

TEST_F(HistoryServicesTest, AClearWhosePositionResetFailsStillClearsJournalAndHistory) {
    Watched();
    auto stores = std::make_shared<z9test::GatedStores>();
    // The exception must stay within its own step. Journal and history are still cleared, and the
    // failure shows up as ResumeCleared being false.
    stores->ThrowReset = true;
    PlaybackHistoryClearService clear(stores);
    PlaybackHistoryMutationService mutation;
    PollingWindow window(clear, mutation);
    ASSERT_TRUE(clear.Start());
    ASSERT_TRUE(window.PumpUntil(1, 0));
    EXPECT_FALSE(window.Clears[0].ResumeCleared);
    EXPECT_TRUE(window.Clears[0].HistoryCleared);
    PlaybackHistoryEntry entry;
    EXPECT_EQ(PlaybackHistoryStore::GetResult::NoEntry, PlaybackHistoryStore::Get(Identity, entry));
    std::vector<TerminalIntent> intents;
    ASSERT_TRUE(TerminalEofJournal::List(intents));
    EXPECT_TRUE(intents.empty());
}

TEST_F(HistoryServicesTest, MutationsReachTheEntryAndComeBackWithTheirRequest) {
    ASSERT_TRUE(PlaybackHistoryStore::RecordOpen(Identity));
    PlaybackHistoryClearService clear;
    PlaybackHistoryMutationService mutation;
    PollingWindow window(clear, mutation);
    using Kind = HistoryMutationKind;
    using Got = PlaybackHistoryStore::GetResult;
    // The rows run in order on one entry, and the last two columns hold its whole state after each
    // step. The favourite set in the first row is therefore still expected in the rows about
    // availability, and the unknown kind must fail and leave both flags set.
    struct Case {
        const char* Name;
        HistoryMutationKind Kind;
        bool Value;
        bool Ok;
        PlaybackHistoryStore::GetResult EntryAfter;
        bool Favorite;
        bool Unavailable;
    } cases[] = {
        {"favourite on", Kind::SetFavorite, true, true, Got::Found, true, false},
        {"unavailable on", Kind::SetUnavailable, true, true, Got::Found, true, true},
        {"unknown kind", Kind{3}, false, false, Got::Found, true, true},
        {"unavailable off", Kind::SetUnavailable, false, true, Got::Found, true, false},
        {"favourite off", Kind::SetFavorite, false, true, Got::Found, false, false},
        {"remove", Kind::RemoveEntry, true, true, Got::NoEntry, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const size_t before = window.Mutations.size();
        ASSERT_TRUE(mutation.Start({c.Kind, Identity, c.Value}));
        // If this second request were accepted, it would switch the favourite off and spoil the
        // row.
        EXPECT_FALSE(mutation.Start({Kind::SetFavorite, Identity, false}));  // one change at a time
        ASSERT_TRUE(window.PumpUntil(0, before + 1));
        // The reference points into a vector that grows while messages are pumped, so it is used
        // only until the next PumpUntil.
        const PollingWindow::MutationResult& received = window.Mutations.back();
        EXPECT_EQ(c.Kind, received.Request.Kind);
        EXPECT_EQ(Identity.IdentityPath, received.Request.Identity.IdentityPath);
        EXPECT_EQ(c.Value, received.Request.Value);
        EXPECT_EQ(c.Ok, received.Ok);
        // A fresh entry for each row, so that flags read in the row before cannot pass for new
        // ones. After the removal both flags are compared with those of an entry that was not
        // found.
        PlaybackHistoryEntry entry;
        ASSERT_EQ(c.EntryAfter, PlaybackHistoryStore::Get(Identity, entry));
        EXPECT_EQ(c.Favorite, entry.Favorite);
        EXPECT_EQ(c.Unavailable, entry.Unavailable);
    }
    {
        SCOPED_TRACE("journal lock held elsewhere");
        // The last row removed the entry, so it is put back before the lock is taken. Otherwise a
        // missing entry could be the reason for the failure.
        ASSERT_TRUE(PlaybackHistoryStore::RecordOpen(Identity));
        z9test::MutexHolder holder(TerminalEofLock::kMutexName);
        PlaybackHistoryMutationService locked(MakeRegistryPlaybackStores(), 50);
        PollingWindow lockedWindow(clear, locked);
        ASSERT_TRUE(locked.Start({HistoryMutationKind::SetFavorite, Identity, true}));
        ASSERT_TRUE(lockedWindow.PumpUntil(0, 1));
        EXPECT_FALSE(lockedWindow.Mutations[0].Ok);
        EXPECT_FALSE(PlaybackHistoryStore::IsFavorite(Identity));
    }
}

TEST_F(HistoryServicesTest, AFinishedResultRefusesANewStartUntilItIsTaken) {
    ASSERT_TRUE(PlaybackHistoryStore::RecordOpen(Identity));
    auto stores = std::make_shared<z9test::GatedStores>();
    PlaybackHistoryClearService clear(stores);
    PlaybackHistoryMutationService mutation(stores);
    // No window polls here, so results stay in the services until the test takes them. This helper
    // retries a condition every 5 ms for up to ten seconds.
    const auto waitUntil = [](auto done) {
        for (const ULONGLONG end = GetTickCount64() + 10'000; GetTickCount64() < end; Sleep(5)) {
            if (done()) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(clear.Start());
    ASSERT_TRUE(mutation.Start({HistoryMutationKind::SetFavorite, Identity, true}));
    // A worker lets go of its reference to the stores only once it has finished.
    ASSERT_TRUE(waitUntil([&] { return stores.use_count() == 3; }));
    EXPECT_FALSE(clear.Start());
    EXPECT_FALSE(mutation.Start({HistoryMutationKind::RemoveEntry, Identity, false}));

    bool resumeCleared = false, historyCleared = false;
    HistoryMutationRequest request;
    bool ok = false;
    EXPECT_TRUE(clear.TakeResult(resumeCleared, historyCleared));
    EXPECT_FALSE(clear.TakeResult(resumeCleared, historyCleared));
    // The outcome in ok is not compared, because the clear and the change run side by side and the
    // clear may already have removed the entry. What counts is that the request comes back once.
    EXPECT_TRUE(mutation.TakeResult(request, ok));
    EXPECT_EQ(HistoryMutationKind::SetFavorite, request.Kind);
    EXPECT_FALSE(mutation.TakeResult(request, ok));
    // Taking the result is what frees the service; the same call was refused a few lines above.
    ASSERT_TRUE(clear.Start());
    EXPECT_TRUE(waitUntil([&] { return clear.TakeResult(resumeCleared, historyCleared); }));
}

TEST_F(HistoryServicesTest, AChangeStillRunningWhenItsWindowGoesAwayFinishesOnItsOwn) {
    ASSERT_TRUE(PlaybackHistoryStore::RecordOpen(Identity));
    auto stores = std::make_shared<z9test::GatedStores>();
    // With the gate closed, a write is logged and then held before it reaches the registry.
    stores->CloseGate();
    {
        PlaybackHistoryClearService clear;
        PlaybackHistoryMutationService mutation(stores);
        PollingWindow window(clear, mutation);
        ASSERT_TRUE(mutation.Start({HistoryMutationKind::SetFavorite, Identity, true}));
        // Makes sure the worker is inside the store call when the scope ends. The service is then
        // destroyed with the gate still closed, so a destructor that waited for its worker would
        // hang here.
        ASSERT_TRUE(stores->WaitForWrites(1));
    }
    stores->OpenGate();
    const ULONGLONG end = GetTickCount64() + 10'000;
    // The service and the window are gone, so no result can be collected and the registry is asked
    // directly. The worker can still finish because it holds its own reference to the stores.
    while (!PlaybackHistoryStore::IsFavorite(Identity) && GetTickCount64() < end) {
        Sleep(10);
    }
    EXPECT_TRUE(PlaybackHistoryStore::IsFavorite(Identity));
}

}  // namespace
