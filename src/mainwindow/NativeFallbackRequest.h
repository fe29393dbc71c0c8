// The record by which a failure handler asks the main window's 300 ms poll to switch to
// libVLC's native output prepared on the preflight worker. Owned by PlayerHostWindow;
// UI thread only. A fresh open clears the pending mark, the reason and the budget.
#pragma once

#include <cstdint>
#include <string>

struct NativeFallbackRequest {
    static constexpr const wchar_t* kDefaultReason = L"D3D11 device loss";

    bool BudgetUsed = false;  // one fallback per media
    bool Pending = false;
    std::wstring Reason = kDefaultReason;
    std::uint64_t PlayerSessionId = 0;
    std::uint64_t OutputEpoch = 0;
    std::uint64_t MediaToken = 0;
    std::uint64_t RequestTick = 0;    // when the fallback began
    std::uint64_t LastRetryTick = 0;  // of the last scheduling try; set with RequestTick
};
