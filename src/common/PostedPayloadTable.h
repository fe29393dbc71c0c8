// Payloads a worker hands to a window: the worker puts the payload here and posts only
// its id (a window message's lParam), the window claims the payload by that id. Any
// process on the desktop can post a number, so a message never carries a pointer: a
// forged, zero, repeated or evicted id claims nothing and nothing is freed from lParam.
// Each poster's owner holds one table; any thread may put, the receiving window's thread
// claims and clears.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <utility>

template <typename Payload, std::size_t MaxWaiting>
class PostedPayloadTable {
public:
    static constexpr std::size_t Capacity = MaxWaiting;

    // Keeps `payload` under a new id (never 0, never reused); the oldest waiting payload
    // makes room when Capacity wait. 0 when memory ran out (the payload is dropped).
    std::uint64_t Put(Payload&& payload) noexcept {
        std::lock_guard<std::mutex> guard(Lock);
        try {
            if (Held.size() >= Capacity) Held.pop_front();
            Held.emplace_back(NextId, std::move(payload));
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return NextId++;
    }

    // Removes and hands out the payload of `id`; false for an id not held (forged,
    // claimed, evicted or 0).
    bool Claim(std::uint64_t id, Payload& payload) {
        std::lock_guard<std::mutex> guard(Lock);
        for (auto it = Held.begin(); it != Held.end(); ++it) {
            if (it->first != id) continue;
            payload = std::move(it->second);
            Held.erase(it);
            return true;
        }
        return false;
    }

    // Drops every waiting payload; they are destroyed outside the lock.
    void Clear() {
        std::deque<std::pair<std::uint64_t, Payload>> dropped;
        std::lock_guard<std::mutex> guard(Lock);
        dropped.swap(Held);
    }

    std::size_t Waiting() const {
        std::lock_guard<std::mutex> guard(Lock);
        return Held.size();
    }

private:
    mutable std::mutex Lock;                             // guards Held and NextId
    std::deque<std::pair<std::uint64_t, Payload>> Held;  // oldest first
    std::uint64_t NextId = 1;
};
