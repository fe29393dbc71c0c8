// The status line's texts: the last notice and the one on screen, and the stream
// description with the video's aspects. A part of PlayerHostWindow; UI thread only. An
// open request clears the description, so the next poll rebuilds it.
#pragma once

#include <cstdint>
#include <string>

struct StatusLineState {
    std::wstring LastNotice;
    std::wstring NoticeShown;
    std::uint64_t NoticeExpiryTick = 0;
    std::wstring StreamInfoPath;  // the media the description was built for
    std::wstring StreamInfoText;
    std::wstring DecodeLabel;
    std::uint64_t StreamInfoTick = 0;  // of the last rebuild; 0 forces the next one
    float StorageAspect = 0.0f;
    float DisplayAspect = 0.0f;
};
