// Stand-ins for the components over the video that the main window owns: each records its
// calls, name and arguments, as strings in `Calls` and answers its queries from fields a
// test sets. Handed to the window through MainWindowEnvironment's factories.
#pragma once

#include "chrome/GpuSwitcher.h"
#include "chrome/ViewerChrome.h"
#include "common/PostedPayloadTable.h"
#include "gallery/PlayerGallery.h"
#include "settings/SettingsPanel.h"
#include "subtitles/SubtitleOverlay.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace z9test {

// Turns calls made through the component interfaces into text a test can compare, and lets the
// test script the answers. An override that acts passes its name and chosen arguments to Record,
// which builds one string and appends it to Calls and, when one is set, to the shared journal.
// Const queries leave no entry and answer from public fields. Actions leave those fields alone, so
// Show(true) does not make IsVisible true until the test sets Visible; the exception is SetCues,
// which updates Cues. The window owns a recorder through its interface, so a test's raw pointer to
// it is valid only while that owner lives.
class CallRecorder {
public:
    // Oldest call first. Nothing here clears it, so a test either compares the whole list or
    // remembers its size before a step and reads from there.
    std::vector<std::string> Calls;
    // When set, every call is also appended as "<JournalName>.<call>": one journal shared by
    // several recorders keeps their calls' order, and outlives a window that owned them.
    std::shared_ptr<std::vector<std::string>> Journal;
    // Read at each call, so it has to be set before the first call that should carry it; entries
    // already in the journal keep the prefix they got.
    std::string JournalName;

protected:
    // "Name(a,b,...)" with bools as 0/1 and wide texts narrowed by code unit.
    template <typename... Args>
    void Record(const char* name, const Args&... args) {
        std::ostringstream line;
        line << name << '(';
        // Empty for the first argument and a comma from then on, because the fold sets it after
        // each Put. Record("Layout", 640, 360) gives "Layout(640,360)"; without arguments the fold
        // does nothing and the result is "Clear()".
        const char* separator = "";
        ((line << separator, Put(line, args), separator = ","), ...);
        line << ')';
        Calls.push_back(line.str());
        // Reuses the string just stored, so both lists hold the same text: with the name "panel",
        // "Show(0)" becomes "panel.Show(0)".
        if (Journal) Journal->push_back(JournalName + "." + Calls.back());
    }

private:
    // A plain overload wins over the template below when both match exactly, so a bool lands here,
    // while an integer still goes to the template and keeps its value.
    static void Put(std::ostringstream& line, bool value) { line << (value ? 1 : 0); }
    static void Put(std::ostringstream& line, const std::wstring& text) {
        // The cast keeps only the low byte of a code unit: U+0141 is recorded as "A" (0x41).
        // Expected strings therefore match the original text directly only when it is ASCII.
        for (const wchar_t c : text) line << static_cast<char>(c);
    }
    // Writes the handle's pointer value. A test gets the matching text by streaming the same HWND
    // into a stream of its own.
    static void Put(std::ostringstream& line, HWND window) { line << window; }
    template <typename T>
    static void Put(std::ostringstream& line, const T& value) {
        // Default stream formatting applies: 0.25f is written as "0.25", -1.0f as "-1", and
        // floating-point values are rounded to six significant digits.
        line << value;
    }
};

// SetCompositionMode only reports CompositionModeResult; it does not touch CompositionActive. A
// test that wants the switch to take effect has to set both the result and the state the window
// reads back afterwards.
class RecordingViewerChrome final : public ViewerChrome, public CallRecorder {
public:
    // Read when Create runs, so a factory must change it before handing the recorder over. The
    // call is recorded even when the answer is false.
    bool CreateResult = true;
    bool CompositionActive = false;
    bool CompositionAllowed = false;
    bool LayeredForced = false;
    bool CompositionModeResult = true;
    bool BarsHit = false;
    std::wstring CompositionFailure;

    // The comma operator records first and then yields the result, which keeps call and answer in
    // one return statement. The other Create overrides use the same form.
    bool Create(HWND mainWindow) override { return Record("Create", mainWindow), CreateResult; }
    void Destroy() override { Record("Destroy"); }
    void Layout(std::int32_t w, std::int32_t h) override { Record("Layout", w, h); }
    void SetVisible(bool visible) override { Record("SetVisible", visible); }
    void BringToTop() override { Record("BringToTop"); }
    void InvalidateAndRepaint() override { Record("InvalidateAndRepaint"); }
    // Only the title and time text are written. A change in another field of the state still adds
    // an entry, but one that reads the same as before.
    void ApplyState(const ViewerChromeState& state) override { Record("ApplyState", state.Title, state.TimeText); }
    // The coordinates are ignored: one flag decides for every point, so a test need not know where
    // the bars are.
    bool HitTestBars(std::int32_t, std::int32_t) const override { return BarsHit; }
    void ShowTimelinePreview(const std::shared_ptr<const TimelinePreviewPixels>& picture, float fraction,
                             const std::wstring& timeText) override {
        // Returns before the picture is dereferenced. The entry then has three arguments instead
        // of five, such as "ShowTimelinePreview(null,0.25,02:30)".
        if (!picture) return Record("ShowTimelinePreview", "null", fraction, timeText);
        // Records the picture's dimensions but not its pixels: a 202 by 113 picture with stride
        // 808 at a quarter of the timeline gives "ShowTimelinePreview(202,113,808,0.25,02:30)".
        Record("ShowTimelinePreview", picture->Width, picture->Height, picture->Stride, fraction, timeText);
    }
    void HideTimelinePreview() override { Record("HideTimelinePreview"); }
    bool SetCompositionMode(bool composited) override {
        Record("SetCompositionMode", composited);
        return CompositionModeResult;
    }
    bool IsCompositionActive() const override { return CompositionActive; }
    bool IsCompositionAllowed() const override { return CompositionAllowed; }
    bool IsLayeredForced() const override { return LayeredForced; }
    std::wstring LastCompositionFailure() const override { return CompositionFailure; }
};

class RecordingGpuSwitcher final : public GpuSwitcher, public CallRecorder {
public:
    bool CreateResult = true;

    bool Create(HWND mainWindow) override { return Record("Create", mainWindow), CreateResult; }
    void Destroy() override { Record("Destroy"); }
    void Layout(std::int32_t w, std::int32_t h, bool modern, std::int32_t scale, bool fullscreen) override {
        Record("Layout", w, h, modern, scale, fullscreen);
    }
    void Show(bool visible) override { Record("Show", visible); }
    void SetMode(std::int32_t mode) override { Record("SetMode", mode); }
    // Of the whole settings object only Modern reaches the entry, as 0 or 1; differences in other
    // settings do not show.
    void SetAppearance(const AppearanceSettings& settings) override { Record("SetAppearance", settings.Modern); }
    void SetVideoBrightness(float luminance, bool strong, bool medium) override {
        Record("SetVideoBrightness", luminance, strong, medium);
    }
    void Flash() override { Record("Flash"); }
    void Pulse(bool success) override { Record("Pulse", success); }
    HWND ButtonWindow() const override { return Window; }
    // Null until a test supplies a handle; Create does not make a window.
    HWND Window = nullptr;
};

// Visible stays as the test left it, even after Show. A test of toggling sets it before each step
// to choose whether the window finds the panel open or closed.
class RecordingSettingsPanel final : public SettingsPanel, public CallRecorder {
public:
    bool CreateResult = true;
    bool Visible = false;
    bool CompositionActive = false;
    HWND Window = nullptr;

    bool Create(HWND mainWindow) override { return Record("Create", mainWindow), CreateResult; }
    void Destroy() override { Record("Destroy"); }
    void Show(bool show) override { Record("Show", show); }
    bool IsVisible() const override { return Visible; }
    HWND PanelWindow() const override { return Window; }
    void ShowAbout() override { Record("ShowAbout"); }
    void ShowFileInfo(const std::array<std::wstring, 18>& texts) override {
        // Only the first two of the eighteen texts are kept, enough to tell calls apart without a
        // long expected string.
        Record("ShowFileInfo", texts[0], texts[1]);
    }
    void SetAppearance(const AppearanceSettings& settings) override { Record("SetAppearance", settings.Modern); }
    void SetRendererStatus(bool native, bool scRgb, bool vsr, bool hdrFrame, bool hdrUnavailable) override {
        Record("SetRendererStatus", native, scRgb, vsr, hdrFrame, hdrUnavailable);
    }
    void SetGlassActive(bool active) override { Record("SetGlassActive", active); }
    void InvalidateScene() override { Record("InvalidateScene"); }
    void Resize(std::int32_t w, std::int32_t h, bool windowed) override { Record("Resize", w, h, windowed); }
    bool IsCompositionActive() const override { return CompositionActive; }
    std::wstring LastCompositionFailure() const override { return CompositionFailure; }
    std::wstring CompositionFailure;
};

// The one recorder whose state follows a call: SetCues replaces the Cues answer, while Clear and
// Destroy leave it unchanged.
class RecordingSubtitleOverlay final : public SubtitleOverlay, public CallRecorder {
public:
    bool CreateResult = true;
    bool Cues = false;

    bool Create(HWND mainWindow) override { return Record("Create", mainWindow), CreateResult; }
    void Destroy() override { Record("Destroy"); }
    void Clear() override { Record("Clear"); }
    bool HasCues() const override { return Cues; }
    bool SetCues(std::vector<SubtitleCue>&& cues) override {
        // Writes the number of cues, not their contents. The vector is bound by rvalue reference
        // but never moved from, so the caller's cues stay in place.
        Record("SetCues", cues.size());
        // Two cues record "SetCues(2)" and return true; an empty list records "SetCues(0)" and
        // returns false, and HasCues then answers the same.
        Cues = !cues.empty();
        return Cues;
    }
    void Update(std::int64_t timeUs, std::int32_t w, std::int32_t h, bool allowed, std::int32_t bottomLimit,
                std::int32_t gap) override {
        Record("Update", timeUs, w, h, allowed, bottomLimit, gap);
    }
    void RaiseZOrder() override { Record("RaiseZOrder"); }
    void SetTextScale(float scale) override { Record("SetTextScale", scale); }
};

// Besides recording, it stands in as the source of request payloads: a test puts a payload into
// one of the tables and passes the id on, and the window fetches it through ClaimPayload.
class RecordingGallery final : public PlayerGallery, public CallRecorder {
public:
    bool CreateResult = true;
    bool Visible = false;
    HWND Window = nullptr;
    std::wstring GridState;
    bool DcompActive = false;
    bool Retained = false;

    bool Create(HWND mainWindow) override { return Record("Create", mainWindow), CreateResult; }
    void Destroy() override { Record("Destroy"); }
    void Show(bool show) override { Record("Show", show); }
    void Hide() override { Record("Hide"); }
    bool IsVisible() const override { return Visible; }
    HWND GalleryWindow() const override { return Window; }
    void Layout(std::int32_t w, std::int32_t h) override { Record("Layout", w, h); }
    void ApplyThemeColors(const AppearanceSettings& settings) override { Record("ApplyThemeColors", settings.Modern); }
    void RefreshTheme(bool modern) override { Record("RefreshTheme", modern); }
    void OnThemeChanged() override { Record("OnThemeChanged"); }
    void SetTextScale(std::int32_t percent) override { Record("SetTextScale", percent); }
    void SetSuspended(bool suspended) override { Record("SetSuspended", suspended); }
    void OnPlaybackHistoryChanged() override { Record("OnPlaybackHistoryChanged"); }
    std::wstring GridStateText() const override { return GridState; }
    bool CompositorActive() const override { return DcompActive; }
    bool CompositorRetained() const override { return Retained; }
    void SetNowPlayingPath(const std::wstring& path) override { Record("SetNowPlayingPath", path); }
    bool IsThumbnailWorkerBusy() const override { return ThumbnailWorkerBusy; }
    // Always reports that the clear was started; no field makes it refuse.
    bool StartThumbnailCacheClear() override { return Record("StartThumbnailCacheClear"), true; }
    void ApplyThumbnailCacheCleared() override { Record("ApplyThumbnailCacheCleared"); }
    void ApplyListing(const std::wstring& folder, const std::vector<GalleryEntry>& entries,
                      std::int64_t historyIndex) override {
        // The listing is reduced to its entry count, so the entries' order and contents cannot be
        // checked from the record.
        Record("ApplyListing", folder, entries.size(), historyIndex);
    }
    void SetScanProgress(const std::wstring& folder) override { Record("SetScanProgress", folder); }
    void SetScanLimitStatus(const ScanLimits& limits) override {
        // The order of these five values is what an expected string has to follow.
        Record("SetScanLimitStatus", limits.SkippedFolders, limits.Truncated, limits.DepthLimitReached,
               limits.FolderLimitReached, limits.Cancelled);
    }
    void FinishFolderScan(const std::wstring& status, const std::wstring& folder) override {
        Record("FinishFolderScan", status, folder);
    }
    std::wstring CurrentGalleryFolder() const override { return Folder; }
    bool ThumbnailWorkerBusy = false;
    std::wstring Folder;
    bool IsFileOperationRunning() const override { return FileOperationRunning; }
    bool IsInModalLoop() const override { return InModalLoop; }
    bool FileOperationRunning = false;
    bool InModalLoop = false;

    // The requests' payloads, deposited by a test as the gallery would, claimed once.
    void LeaveLibrary() override { Record("LeaveLibrary"); }
    bool IncludeSubfolders() const override { return Subfolders; }
    // The type of the output argument picks the overload and with it the table, so an id has to be
    // claimed with the type it was deposited under.
    bool ClaimPayload(std::uint64_t id, GalleryOpenRequest& request) override { return Requests.Claim(id, request); }
    bool ClaimPayload(std::uint64_t id, std::wstring& path) override { return Paths.Claim(id, path); }
    bool ClaimPayload(std::uint64_t id, HistoryMutationRequest& request) override {
        return Mutations.Claim(id, request);
    }
    bool Subfolders = false;
    PostedPayloadTable<GalleryOpenRequest, 8> Requests;
    PostedPayloadTable<std::wstring, 8> Paths;
    PostedPayloadTable<HistoryMutationRequest, 8> Mutations;
    bool SortPopupShown = false;
    bool SortPopupOpen() const override { return SortPopupShown; }

    void FocusPathEdit() override { Record("FocusPathEdit"); }
    void FocusSearch() override { Record("FocusSearch"); }
    // The direction is recorded, but the answer comes from CycleFocusResult whichever way the
    // focus is cycled.
    bool CycleFocus(bool backward) override { return Record("CycleFocus", backward), CycleFocusResult; }
    void NavigateHistory(int direction) override { Record("NavigateHistory", direction); }
    void Refresh() override { Record("Refresh"); }
    bool CycleFocusResult = true;
};

}  // namespace z9test
