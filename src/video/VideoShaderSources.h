// The HLSL source texts of the video output, compiled at every output session.
// Product() holds the program's own texts; tests may hand in altered copies through
// their VideoOutputPlatform. Read-only, any thread.
#pragma once

#include <string>

struct VideoShaderSource {
    std::string name;  // what the compiler names in its messages
    std::string text;
};

struct VideoShaderSources {
    VideoShaderSource videoOutput;     // VSMain and the frame, transfer and backdrop programs
    VideoShaderSource hdr10Present;    // PSSceneToPq
    VideoShaderSource captionOverlay;  // PSCaptionToSdr, PSCaptionToScRgb
    VideoShaderSource gpuGlass;        // PSGlassHorizontal, PSGlassVertical, PSGlassComposite

    static const VideoShaderSources& Product();
};
