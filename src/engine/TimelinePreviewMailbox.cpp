/*
 * Queues results under rising ids so that a posted id can be exchanged once for its result.
 */
#include "engine/TimelinePreviewMailbox.h"

#include <new>

std::uint64_t TimelinePreviewMailbox::Put(TimelinePreviewResult&& result) noexcept {
    std::lock_guard<std::mutex> guard(Lock);
    try {
        // When full, the oldest result makes room; its id, perhaps still in a message queue, then
        // claims nothing.
        if (Results.size() >= Capacity) Results.pop_front();
        Results.emplace_back(NextId, std::move(result));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return NextId++;
}

bool TimelinePreviewMailbox::Claim(std::uint64_t id, TimelinePreviewResult& result) {
    std::lock_guard<std::mutex> guard(Lock);
    for (auto it = Results.begin(); it != Results.end(); ++it) {
        if (it->first != id) continue;
        result = std::move(it->second);
        Results.erase(it);
        return true;
    }
    return false;
}

void TimelinePreviewMailbox::Clear() {
    // Declared outside the guarded block, so the results are freed after the lock is released.
    std::deque<std::pair<std::uint64_t, TimelinePreviewResult>> dropped;
    {
        std::lock_guard<std::mutex> guard(Lock);
        dropped.swap(Results);
    }
}

std::size_t TimelinePreviewMailbox::Waiting() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Results.size();
}
