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
        std::uint8_t HdrActive = 0;  // reported RTX HDR while the output transfer was an HDR one
        bool ReportPending = false;
        bool ReportBytePending = false;
    };
    struct StreamHdr10Metadata {
        bool Present = false;  // a mastering maximum, MaxCLL or MaxFALL is not 0
        DXGI_HDR_METADATA_HDR10 Metadata = {};
    };

    bool StatusKnown = false;  // the renderer status was published once
    std::uint8_t StatusVsrActive = 0;
    std::uint8_t StatusHdrActive = 0;
    PendingRendererStatus Pending;
    std::uint8_t ReportByte = 0;  // the type-2 report, forwarded once a frame carried it
    bool ReportBytePublished = false;
    bool HdrTransfer = false;                        // update_output negotiated an HDR output transfer
    std::atomic<std::uint64_t> StatusGeneration{1};  // lParam of WM_APP_RTX_STATUS; changed atomically
    StreamHdr10Metadata StreamMetadata;
    std::atomic<std::uint32_t> ContentFormat{0};  // bytes: input transfer, output transfer, format class; 0 none
};
