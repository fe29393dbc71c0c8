/*
 * Compiles the backdrop's tone-mapping programs, none of which the output needs in order to run,
 * and releases the programs and the captured picture separately.
 */
#include "video/BackdropCapture.h"

void BackdropCapture::CreatePrograms(const ProgramBuild& build) {
    std::wstring ignored;
    if (!build.CompileVideoPixelShader(ignored, "PSHlgToBackdrop", HlgToBackdropShader)) HlgToBackdropShader.Reset();
    // The PQ and linear programs serve one capture path.
    if (!build.CompileVideoPixelShader(ignored, "PSPqToBackdrop", PqToBackdropShader) ||
        !build.CompileVideoPixelShader(ignored, "PSLinearToBackdrop", LinearToBackdropShader)) {
        PqToBackdropShader.Reset();
        LinearToBackdropShader.Reset();
    }
}

void BackdropCapture::ReleasePrograms() {
    PqToBackdropShader.Reset();
    HlgToBackdropShader.Reset();
    LinearToBackdropShader.Reset();
}

// Sequence keeps counting across releases, and Enabled, IntervalMs and FrameInvalid stay as set.
void BackdropCapture::Release() {
    Pending = false;
    LastTick = 0;
    Target.Reset();
    Texture.Reset();
    Staging.Reset();
    // Only LastFrame needs this lock.
    std::lock_guard<std::mutex> frameLock(FrameMutex);
    LastFrame = CapturedFrame{};
}
