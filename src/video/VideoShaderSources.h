// The HLSL source texts of the video output, compiled at every output session.
// Product() holds the program's own texts; tests may hand in altered copies through
// their VideoOutputPlatform. Read-only, any thread.
#pragma once

#include <string>

struct VideoShaderSource {
    std::string Name;  // what the compiler names in its messages
    std::string Text;
};

struct VideoShaderSources {
    VideoShaderSource VideoOutput;     // VSMain and the frame, transfer and backdrop programs
    VideoShaderSource Hdr10Present;    // PSSceneToPq
    VideoShaderSource CaptionOverlay;  // PSCaptionToSdr, PSCaptionToScRgb
    VideoShaderSource GpuGlass;        // PSGlassHorizontal, PSGlassVertical, PSGlassComposite

    static const VideoShaderSources& Product();
};
