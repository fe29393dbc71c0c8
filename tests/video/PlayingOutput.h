// An output session of the player's own output on the scripted display, attached to a
// stand-in player whose clock the test moves: each NextFrame makes libVLC's thread draw
// and present one frame through the sharing seam and then wait. The output runs on a manual
// clock. Test thread only. PresentGate lets a test hold libVLC's thread inside a present,
// with RenderMutex taken.
#pragma once

#include "ManualClock.h"
#include "ScriptedDisplay.h"
#include "StandinPlayback.h"

#include "video/D3D11VideoOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace z9test {

// A present that libVLC's thread makes while the test holds it: RenderMutex stays taken.
class PresentGate {
public:
    void Close() {
        std::lock_guard<std::mutex> lock(Lock);
        Closed = true;
        Waiting = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Closed = false;
        }
        Changed.notify_all();
    }
    HRESULT Pass() {
        std::unique_lock<std::mutex> lock(Lock);
        Waiting = Closed;
        Changed.notify_all();
        Changed.wait(lock, [this] { return !Closed; });
        return S_OK;
    }
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(Lock);
        return Changed.wait_for(lock, std::chrono::seconds(10), [this] { return Waiting; });
    }

private:
    std::mutex Lock;  // guards Closed and Waiting
    std::condition_variable Changed;
    bool Closed = false;
    bool Waiting = false;
};

class PlayingOutput {
public:
    explicit PlayingOutput(int width = 160, int height = 120, OutputCarrier carrier = OutputCarrier::Sdr)
        : Window(width, height) {
        Display.ShareOnOneDevice = true;
        ArrangeCarrier(Display, carrier);
    }
    ~PlayingOutput() {
        ThawStandinClock();
        Playback.reset();
        Output.Shutdown();
        SetEnvironmentVariableW(L"Q9_VIDEO_HDR10_OUTPUT", nullptr);
    }
    PlayingOutput(const PlayingOutput&) = delete;
    PlayingOutput& operator=(const PlayingOutput&) = delete;

    // Opens the session and plays media lines with the stand-in's clock frozen.
    bool Open(const std::string& media) {
        std::wstring error;
        if (!Output.Initialize(Window.Surface(), error)) {
            ADD_FAILURE() << "Initialize: " << Narrow(error);
            return false;
        }
        Output.SetFp16CallbackAllowed(Fp16Allowed);
        Playback = std::make_unique<StandinPlayback>();
        if (!Playback->Attach(Output, error)) {
            ADD_FAILURE() << "Attach: " << Narrow(error);
            return false;
        }
        FreezeStandinClock();
        return Playback->Play(media);
    }
    // One frame presented; libVLC's thread then waits for the frozen clock.
    bool NextFrame() {
        const std::uint64_t presented = Output.Status().PresentedFrames;
        AdvanceStandinClock(20000);
        const bool shown = PumpUntil([&] { return Output.Status().PresentedFrames > presented; });
        PumpUntil([] { return false; }, 30);  // the swap lets go of RenderMutex
        return shown;
    }

    bool Fp16Allowed = false;  // libVLC may hand over FP16 frames in the session Open starts
    ScriptedDisplay Display;
    testsupport::ManualClock Clock;
    SurfaceWindow Window;
    D3D11VideoOutput Output{Display, Clock};
    std::unique_ptr<StandinPlayback> Playback;
};

}  // namespace z9test
