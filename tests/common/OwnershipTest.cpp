/*
 * Checks who closes a resource and who keeps shared state alive. A counting closer shows how often
 * a held value is closed as it moves between owners, and real event and registry handles go
 * through the same kind of wrapper. The worker tests watch a shared counter's references, first
 * with a real thread and then with starters that refuse or store the work, so that each stage can
 * be seen without timing.
 */
#include "common/UniqueHandle.h"
#include "common/UniqueHkey.h"
#include "common/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Shared by all counted resources, so a test sets it back to zero before it creates one.
int g_closed = 0;
void CountClose(int) { ++g_closed; }
using CountedResource = UniqueResource<int, &CountClose>;

TEST(UniqueResource, ClosesEachHeldValueOnceAcrossMovesResetsAndRelease) {
    g_closed = 0;
    {
        // The count runs 0, then 1 when the move closes 9, 2 when the reset closes 7, and 3 when
        // the scope closes 13; the released 11 adds nothing.
        CountedResource a(7);
        CountedResource b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.Get(), 7);
        CountedResource c(9);
        c = std::move(b);  // closes 9
        EXPECT_EQ(g_closed, 1);
        c.Reset(11);  // closes 7
        EXPECT_EQ(g_closed, 2);
        EXPECT_EQ(c.Release(), 11);  // given up, never closed
        *c.Put() = 13;               // closed at scope end
    }
    EXPECT_EQ(g_closed, 3);
}

TEST(UniqueResource, HandleTreatsNullAndInvalidAsNone) {
    EXPECT_FALSE(UniqueHandle());
    EXPECT_FALSE(UniqueHandle(INVALID_HANDLE_VALUE));
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    // The raw value is kept to ask the system about the handle after its owner has closed it.
    const HANDLE raw = event.Get();
    event.Reset();
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(raw, &flags)) << "the handle was closed";

    UniqueHkey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.Put()), ERROR_SUCCESS);
    EXPECT_TRUE(key);
}

struct SharedCounter {
    std::atomic<int> Runs{0};
};

TEST(Workers, DetachedWorkerHoldsItsOwnReferenceUntilItEnds) {
    auto state = std::make_shared<SharedCounter>();
    std::weak_ptr<SharedCounter> watch = state;
    UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The lambda copies the raw handle and does not own it, so the event must stay open until the
    // worker has finished waiting.
    const HANDLE doneEvent = done.Get();
    ASSERT_TRUE(StartDetachedWorker(ThreadStarter(&StartSystemThread), state, [doneEvent](SharedCounter& s) {
        ++s.Runs;
        WaitForSingleObject(doneEvent, INFINITE);  // still running after the owner let go
    }));
    state.reset();  // the owner goes away first
    EXPECT_FALSE(watch.expired());
    SetEvent(doneEvent);
    // Waits up to 500 x 10 ms, about five seconds, and stops as soon as the last reference is
    // gone.
    for (int i = 0; i < 500 && !watch.expired(); ++i) Sleep(10);
    EXPECT_TRUE(watch.expired()) << "the worker dropped its reference when it ended";
}

TEST(Workers, RefusedStartRunsNothingAndKeepsNoReference) {
    std::vector<std::function<void()>> held;
    // The refusing starter destroys the work it was given, so a count of 1 afterwards shows that
    // no copy of the state was left behind.
    const ThreadStarter refuse = [](std::function<void()>) { return false; };
    const ThreadStarter hold = [&held](std::function<void()> work) {
        held.push_back(std::move(work));
        return true;
    };
    auto state = std::make_shared<SharedCounter>();
    auto body = [](SharedCounter& s) { ++s.Runs; };
    EXPECT_FALSE(StartDetachedWorker(refuse, state, body));
    EXPECT_EQ(state.use_count(), 1);
    ASSERT_TRUE(StartDetachedWorker(hold, state, body));
    EXPECT_EQ(state->Runs, 0);
    held.front()();  // a held worker runs when the test lets it
    EXPECT_EQ(state->Runs, 1);
    // Destroying the stored work must give up the reference it took, leaving only the test's own.
    held.clear();
    EXPECT_EQ(state.use_count(), 1);
}

TEST(Workers, MemberThreadIsJoinedOrDetachedByItsOwner) {
    std::atomic<int> runs{0};
    WorkerThread worker;
    ASSERT_TRUE(worker.Start([&runs] { ++runs; }));
    EXPECT_FALSE(worker.Start([] {})) << "one thread at a time";
    EXPECT_NE(worker.NativeHandle(), nullptr);
    worker.Join();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(worker.Joinable());

    // The detached thread keeps its own reference to the event it waits on.
    auto release = std::make_shared<UniqueHandle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(worker.Start([release] { WaitForSingleObject(release->Get(), INFINITE); }));
    // A zero timeout only asks for the state: WAIT_TIMEOUT means that the thread is still running
    // when it is detached.
    EXPECT_EQ(WaitForSingleObject(worker.NativeHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    worker.Detach();
    EXPECT_FALSE(worker.Joinable());
    SetEvent(release->Get());
}

}  // namespace
