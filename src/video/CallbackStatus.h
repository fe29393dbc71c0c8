// What libVLC's output callbacks hand over and what the output publishes from them: the
// renderer's VSR and RTX HDR state (pending until a frame that carried it was presented),
// the stream's HDR10 metadata and the content format word. Every member is written under
// the output's CallbackStatusMutex, which may be taken while RenderMutex is held, never
// the other way; the content format is also read without it (atomic) by the composition.
#pragma once

#include <windows.h>
#include <dxgi1_5.h>

#include <atomic>
#include <cstdint>

struct CallbackStatus {
    struct PendingRendererStatus {  // reported by the renderer, not yet presented
        std::uint8_t VsrActive = 0;
        std::uint8_t HdrActive = 0;
        std::uint8_t ReportByte = 0;
        bool Valid = false;
    };
    struct StreamHdr10Metadata {
        bool Present = false;
        bool Changed = false;
        DXGI_HDR_METADATA_HDR10 Metadata = {};
    };

    bool StatusKnown = false;  // the renderer status was published once
    std::uint8_t StatusVsrActive = 0;
    std::uint8_t StatusHdrActive = 0;
    PendingRendererStatus Pending;
    StreamHdr10Metadata StreamMetadata;
    std::atomic<std::uint32_t> ContentFormat{0};  // bytes: input transfer, output transfer, format class; 0 none
};
