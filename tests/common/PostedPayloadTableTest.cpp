// The table that stands between a posted id and its payload: a real window claims on its
// own thread while other threads put payloads and post genuine, repeated, zero and forged
// ids. Each payload is handed out once and destroyed once, whatever was posted.
#include "common/PostedPayloadTable.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr UINT kPayloadMessage = WM_APP + 0x3B;

// Atomic because payloads are created on the posting threads and destroyed on the window's thread.
std::atomic<int> LivePayloads{0};

// Counts itself, so that a payload destroyed twice or never shows.
struct Payload {
    // Value stays readable after a move, while Owned marks the one object that is counted. A
    // default payload owns nothing and is not counted.
    std::uint64_t Value = 0;
    std::unique_ptr<int> Owned;
    Payload() = default;
    explicit Payload(std::uint64_t value) : Value(value), Owned(std::make_unique<int>(1)) { ++LivePayloads; }
    // The count stays as it is, since ownership only changes place; the emptied source then
    // subtracts nothing in its destructor.
    Payload(Payload&& other) noexcept : Value(other.Value), Owned(std::move(other.Owned)) {}
    Payload& operator=(Payload&& other) noexcept {
        // The payload held until now is destroyed by the assignment, so it leaves the count before
        // the new one takes its place.
        if (Owned) --LivePayloads;
        Value = other.Value;
        Owned = std::move(other.Owned);
        return *this;
    }
    ~Payload() {
        if (Owned) --LivePayloads;
    }
};

using Table = PostedPayloadTable<Payload, 16>;

// Touched only by the window procedure while messages are dispatched, and read by the test on that
// same thread, so it needs no lock.
struct Receiver {
    Table* Payloads = nullptr;
    std::vector<std::uint64_t> Claimed;  // the payloads' values, in order
    int Refused = 0;
};

LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until the test stores the pointer, so messages sent during window creation go to the
    // default procedure.
    auto* receiver = reinterpret_cast<Receiver*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kPayloadMessage && receiver) {
        Payload payload;
        // The id is only a number from a message and is never used as a pointer; the table decides
        // whether it stands for a payload.
        if (receiver->Payloads->Claim(static_cast<std::uint64_t>(lParam), payload)) {
            receiver->Claimed.push_back(payload.Value);
        } else {
            ++receiver->Refused;
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(PostedPayloadTable, IdsAreNeverZeroNorReusedAndTheOldestMakesRoom) {
    {
        Table table;
        std::vector<std::uint64_t> ids;
        // Seventeen payloads go into sixteen places, so the last one pushes out value 1, whose id
        // must then be refused.
        for (std::uint64_t value = 1; value <= 17; ++value) ids.push_back(table.Put(Payload(value)));
        EXPECT_EQ(ids.front(), 1u);
        EXPECT_EQ(table.Waiting(), 16u);
        EXPECT_EQ(LivePayloads.load(), 16);  // the first was evicted and destroyed
        Payload out;
        EXPECT_FALSE(table.Claim(ids[0], out));
        EXPECT_FALSE(table.Claim(0, out));
        ASSERT_TRUE(table.Claim(ids[16], out));
        EXPECT_EQ(out.Value, 17u);
        // The first claim removed the entry, so the same id fails the second time.
        EXPECT_FALSE(table.Claim(ids[16], out));
        table.Clear();
        EXPECT_EQ(table.Waiting(), 0u);
        // Clearing does not restart the numbering: 17 ids were given out, so the next is 18 and an
        // old id cannot match a new payload.
        EXPECT_EQ(table.Put(Payload(99)), 18u);
    }
    EXPECT_EQ(LivePayloads.load(), 0);
}

TEST(PostedPayloadTable, AWindowClaimsEachPayloadOnceWhateverOtherThreadsPost) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ReceiverProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"PostedPayloadReceiver";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    Table table;
    Receiver receiver;
    receiver.Payloads = &table;
    // Set before the threads start, so that no posted id reaches the window while it has no
    // receiver.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&receiver));

    constexpr int kPerThread = 200;
    std::atomic<int> postersLeft{2};
    const auto poster = [&](std::uint64_t base) {
        for (int i = 0; i < kPerThread; ++i) {
            while (table.Waiting() >= 8) Sleep(0);  // nothing is evicted: every claim is exact
            // Both posters can pass the check at 7 waiting, which makes 9 at most and stays under
            // the table's 16. The bases give 1000 to 1199 and 5000 to 5199, so equal values can
            // only come from a double claim.
            const std::uint64_t id = table.Put(Payload(base + i));
            PostMessageW(window, kPayloadMessage, 0, static_cast<LPARAM>(id));
            // Of the two messages with this id, the first claims the payload and the second is
            // refused.
            PostMessageW(window, kPayloadMessage, 0, static_cast<LPARAM>(id));  // repeated
        }
        --postersLeft;
    };
    // A forger on the desktop: ids it never received, zero, and numbers far ahead.
    const auto forger = [&] {
        for (int i = 0; i < kPerThread; ++i) {
            PostMessageW(window, kPayloadMessage, 0, 0);
            PostMessageW(window, kPayloadMessage, 0, static_cast<LPARAM>(0x7FFF0000 + i));
            PostMessageW(window, kPayloadMessage, 0, static_cast<LPARAM>(-1));
        }
    };
    std::thread first(poster, 1000);
    std::thread second(poster, 5000);
    std::thread third(forger);
    MSG message;
    // Messages must be handled while the posters run: they wait for the table to drain, and only
    // the window's claims drain it, so joining them first would hang.
    while (postersLeft.load() > 0 || PeekMessageW(&message, window, 0, 0, PM_NOREMOVE)) {
        while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(0);
    }
    first.join();
    second.join();
    // The loop above watches only the posters, so the forger may still have posted after it ended;
    // the messages left are handled once all threads have stopped.
    third.join();
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) DispatchMessageW(&message);

    std::vector<std::uint64_t> claimed = receiver.Claimed;
    std::sort(claimed.begin(), claimed.end());
    EXPECT_EQ(std::adjacent_find(claimed.begin(), claimed.end()), claimed.end());  // none twice
    EXPECT_EQ(claimed.size(), 2u * kPerThread);
    // 400 repeated ids and 600 forged ones, 1000 in all, were turned away.
    EXPECT_EQ(receiver.Refused, 2 * kPerThread + 3 * kPerThread);
    EXPECT_EQ(table.Waiting(), 0u);
    table.Clear();
    EXPECT_EQ(LivePayloads.load(), 0);
    DestroyWindow(window);
}

}  // namespace
