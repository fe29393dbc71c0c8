// Gallery window timers on a manual clock, handed to the gallery through its GalleryTimers
// seam: tests advance the clock and deliver the timers that fall due. Test thread only.
#pragma once

#include "gallery/GalleryLibrary.h"
#include "ManualClock.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <vector>

// Window timers on a manual clock: periodic until killed, as SetTimer's are.
class ManualTimers final : public GalleryTimers {
public:
    explicit ManualTimers(testsupport::ManualClock& clock) : Time(clock) {}
    bool Arm(HWND, UINT_PTR id, UINT milliseconds) override {
        if (Refuse) return false;
        Armed[id] = {Time.Now() + milliseconds, milliseconds};
        return true;
    }
    void Kill(HWND, UINT_PTR id) override { Armed.erase(id); }
    // The timers due after `milliseconds` more, each once, in id order.
    std::vector<UINT_PTR> Advance(std::uint64_t milliseconds) {
        Time.Advance(milliseconds);
        std::vector<UINT_PTR> due;
        for (auto& [id, timer] : Armed) {
            if (timer.Deadline > Time.Now()) continue;
            due.push_back(id);
            timer.Deadline = Time.Now() + timer.Period;
        }
        return due;
    }
    UINT Period(UINT_PTR id) const { return Armed.count(id) ? Armed.at(id).Period : 0; }

    bool Refuse = false;

private:
    struct Timer {
        std::uint64_t Deadline;
        UINT Period;
    };
    testsupport::ManualClock& Time;
    std::map<UINT_PTR, Timer> Armed;
};
