// The context menu and the bar popups of the main window: built fresh from the current
// state, shown modally, and their choice run after the menu is gone.
#include "mainwindow/CommandIds.h"
#include "chrome/DarkMenu.h"
#include "mainwindow/PlayerHostWindow.h"
#include "mainwindow/SubtitleMenu.h"

#include <cmath>
#include <string>

namespace {

// A track item's id is the first id of its range plus the track's position in the list the menu
// was built from. SelectTrack reverses this, so the audio and subtitle ranges must not overlap.
constexpr UINT kAudioFirst = IDM_AUDIO_TRACK_FIRST;
constexpr UINT kSubtitleFirst = IDM_SUBTITLE_TRACK_FIRST;
constexpr wchar_t kTrackSelectFailed[] = L"TRACK_SELECT_FAILED | Media may still be loading";

// One table feeds both the context menu's speed submenu and ShowSpeedMenu. Rate serves the check
// mark there; what a choice sends on is the Id alone.
struct SpeedItem {
    UINT Id;
    float Rate;
    const wchar_t* Text;
};
constexpr SpeedItem kSpeeds[] = {{IDM_SPEED_0_5X, 0.5f, L"0.5x"},
                                 {IDM_SPEED_1_0X, 1.0f, L"1.0x"},
                                 {IDM_SPEED_1_25X, 1.25f, L"1.25x"},
                                 {IDM_SPEED_1_5X, 1.5f, L"1.5x"},
                                 {IDM_SPEED_2_0X, 2.0f, L"2.0x"}};

// Appends `submenu` under `text`; the parent owns it from then on.
void AppendSubmenu(HMENU parent, UniqueMenu& submenu, const wchar_t* text) {
    // Destroying a menu also destroys the submenus attached to it, so the wrapper gives up the
    // handle only once the append has succeeded. After a failure it still holds the submenu.
    if (AppendMenuW(parent, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(submenu.Get()), text)) {
        (void)submenu.Release();
    }
}

void AppendItem(HMENU menu, UINT id, const wchar_t* text, bool checked = false) {
    AppendMenuW(menu, MF_STRING | (checked ? MF_CHECKED : MF_UNCHECKED), id, text);
}

void AppendSeparator(HMENU menu) { AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); }

// "Subtitles off", "Load external subtitles..." and the separators around the text size.
void AppendSubtitleHead(HMENU menu, std::int32_t scalePercent) {
    AppendItem(menu, IDM_SUBTITLES_OFF, L"Subtitles off");
    AppendItem(menu, IDM_LOAD_SUBTITLES, L"Load external subtitles...");
    AppendSeparator(menu);
    AppendSubtitleSizeItems(menu, scalePercent);
    AppendSeparator(menu);
}

struct SubtitleSize {
    std::int32_t Percent;
    const wchar_t* Text;
};
// The order is tied to the command ids: the row at index n belongs to IDM_SUBTITLE_SIZE_FIRST + n.
// SubtitleSizePercent indexes by that difference without a further check, so the table needs a row
// for every id up to IDM_SUBTITLE_SIZE_LAST.
constexpr SubtitleSize kSubtitleSizes[] = {
    {65, L"65%"}, {75, L"75%"}, {85, L"85% (default)"}, {100, L"100%"}, {115, L"115%"}};

// The range is half-open: with a first id of 1000 and a limit of 3, ids 1000 to 1002 pass and 1003
// does not. A limit of 0 accepts nothing.
bool InRange(UINT id, UINT first, std::size_t limit) { return id >= first && id < first + limit; }

POINT CursorPosition() {
    POINT cursor{};
    GetCursorPos(&cursor);
    return cursor;
}

}  // namespace

std::int32_t SubtitleSizePercent(UINT id) {
    // 0 tells the caller that the id is no text size; no row of the table has that percentage.
    if (id < IDM_SUBTITLE_SIZE_FIRST || id > IDM_SUBTITLE_SIZE_LAST) return 0;
    return kSubtitleSizes[id - IDM_SUBTITLE_SIZE_FIRST].Percent;
}

void AppendSubtitleSizeItems(HMENU menu, std::int32_t currentPercent) {
    UniqueMenu sizes(CreatePopupMenu());
    // Without the submenu the rest of the menu is still built and shown; just the text size choice
    // is missing.
    if (!sizes) return;
    // Ids are handed out in table order, which is what lets SubtitleSizePercent find the row
    // again. The mark needs an exact match: 85 marks the third row, 90 marks none.
    UINT id = IDM_SUBTITLE_SIZE_FIRST;
    for (const SubtitleSize& size : kSubtitleSizes)
        AppendItem(sizes.Get(), id++, size.Text, size.Percent == currentPercent);
    AppendSubmenu(menu, sizes, L"Text size");
}

void PlayerHostWindow::ShowContextMenu(POINT screen) {
    // Both lists are kept until the menu has closed. The chosen id is a position in these lists,
    // so asking the engine again afterwards could select a different track if its list had changed
    // meanwhile.
    const std::vector<TrackListEntry> audio = Engine.ListTracks(TrackKind::Audio);
    const std::vector<TrackListEntry> subtitles = Engine.ListTracks(TrackKind::Subtitle);
    UniqueMenu menu(CreatePopupMenu());
    UniqueMenu view(CreatePopupMenu());
    UniqueMenu gpu(CreatePopupMenu());
    UniqueMenu audioMenu(CreatePopupMenu());
    UniqueMenu subtitleMenu(CreatePopupMenu());
    UniqueMenu speed(CreatePopupMenu());
    // All six menus are created before the first item is added, so a failed creation shows no menu
    // at all instead of one with missing branches.
    if (!menu || !view || !gpu || !audioMenu || !subtitleMenu || !speed) return;

    HMENU m = menu.Get();
    AppendItem(m, IDM_OPEN_FILE, L"Open file...\tCtrl+O");
    AppendItem(m, IDM_OPEN_FOLDER, L"Open folder...\tCtrl+Shift+O");
    AppendItem(m, IDM_SHOW_IN_EXPLORER, L"Show in Explorer\tCtrl+E");
    AppendSeparator(m);
    AppendItem(m, IDM_PLAY_PAUSE, Engine.IsPlaying() ? L"Pause\tSpace" : L"Play\tSpace");
    AppendItem(m, IDM_SEEK_BACK_30S, L"Rewind 30 seconds\tLeft arrow");
    AppendItem(m, IDM_SEEK_FORWARD_30S, L"Forward 30 seconds\tRight arrow");
    AppendItem(m, IDM_PREVIOUS_FILE, L"Previous file\tPgUp");
    AppendItem(m, IDM_NEXT_FILE, L"Next file\tPgDn");
    AppendSeparator(m);
    AppendItem(m, IDM_TOGGLE_FULLSCREEN, L"Fullscreen\tF / F11");
    AppendItem(m, IDM_TOGGLE_GALLERY, L"Gallery\tG");
    const auto mode = static_cast<std::int32_t>(Settings.VideoViewMode);
    AppendItem(view.Get(), IDM_VIEW_FIT, L"Fit", mode == 0);
    AppendItem(view.Get(), IDM_VIEW_FILL, L"Fill", mode == 1);
    AppendItem(view.Get(), IDM_VIEW_ORIGINAL, L"Original 100% (output pixels)", mode == 2);
    AppendSubmenu(m, view, L"Display mode");
    if (Engine.GetPlayerStatus().NativeOutput) {
        // With the native output there is no adapter to pick, so a grayed line with id 0 takes the
        // place of the three choices.
        AppendMenuW(gpu.Get(), MF_STRING | MF_GRAYED, 0, L"Native LibVLC: automatic adapter");
    } else {
        const auto choice = static_cast<std::int32_t>(Settings.GPUChoice);
        AppendItem(gpu.Get(), IDM_GPU_AUTOMATIC, L"Automatic", choice == 0);
        AppendItem(gpu.Get(), IDM_GPU_HIGH_PERFORMANCE, L"GPU high performance", choice == 1);
        AppendItem(gpu.Get(), IDM_GPU_POWER_SAVING, L"iGPU power saving", choice == 2);
    }
    AppendSubmenu(m, gpu, L"GPU / iGPU");
    AppendSeparator(m);
    AppendTrackMenuItems(audioMenu.Get(), audio, kAudioFirst);
    AppendSubmenu(m, audioMenu, L"Audio track");
    AppendSubtitleHead(subtitleMenu.Get(), Settings.SubtitleScalePercent);
    AppendTrackMenuItems(subtitleMenu.Get(), subtitles, kSubtitleFirst);
    AppendSubmenu(m, subtitleMenu, L"Subtitles");
    for (const SpeedItem& item : kSpeeds) AppendItem(speed.Get(), item.Id, item.Text);
    AppendSubmenu(m, speed, L"Playback speed");
    AppendSeparator(m);
    AppendItem(m, IDM_TOGGLE_THEME, L"Modern interface (uncheck for Classic)", Settings.Modern);
    AppendItem(m, IDM_TOGGLE_SETTINGS, L"Settings...");
    AppendItem(m, IDM_FILE_INFO, L"File info...\tCtrl+I");
    AppendItem(m, IDC_ABOUT_BUTTON, L"About...");

    const ModalScope modal(*this);
    PopupMenuHolder holder(MainWindow, Settings.Modern);
    // Release hands over the top menu together with the submenus attached to it. An id of 0 stands
    // for a menu closed without a choice.
    const UINT id = TrackPopupMenuAt(holder, menu.Release(), screen, ShownPopupMenu);
    // Track and subtitle choices run right here, since a track id means something only together
    // with the lists above. Other commands are posted, so they run from the message queue after
    // this function and its modal scope have ended.
    if (InRange(id, kAudioFirst, kTrackMenuLimit)) {
        SelectTrack(TrackKind::Audio, id, audio, kAudioFirst);
    } else if (InRange(id, kSubtitleFirst, kTrackMenuLimit)) {
        SelectTrack(TrackKind::Subtitle, id, subtitles, kSubtitleFirst);
    } else if (!RunSubtitleChoice(id) && id != 0) {
        PostMessageW(MainWindow, WM_COMMAND, id, 0);
    }
}

void PlayerHostWindow::ShowTrackMenu(bool subtitles) {
    const TrackKind kind = subtitles ? TrackKind::Subtitle : TrackKind::Audio;
    const UINT first = subtitles ? kSubtitleFirst : kAudioFirst;
    const std::vector<TrackListEntry> tracks = Engine.ListTracks(kind);
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    if (subtitles) AppendSubtitleHead(menu.Get(), Settings.SubtitleScalePercent);
    AppendTrackMenuItems(menu.Get(), tracks, first);
    const ModalScope modal(*this);
    PopupMenuHolder holder(MainWindow, Settings.Modern);
    const UINT id = TrackPopupMenuAt(holder, menu.Release(), CursorPosition(), ShownPopupMenu);
    // The fixed subtitle items are tried first. What remains goes to SelectTrack, which ignores
    // ids outside the track range, so a dismissed menu changes nothing.
    if (subtitles && RunSubtitleChoice(id)) return;
    SelectTrack(kind, id, tracks, first);
}

void PlayerHostWindow::ShowSpeedMenu() {
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    for (const SpeedItem& item : kSpeeds) {
        // Rates are floats, so the mark allows a small difference. The closest two speeds are 0.25
        // apart, so at most one item is marked; a rate of 1.1 marks none.
        AppendItem(menu.Get(), item.Id, item.Text, std::fabs(item.Rate - Transport.Rate) < 0.01f);
    }
    const ModalScope modal(*this);
    PopupMenuHolder holder(MainWindow, Settings.Modern);
    const UINT id = TrackPopupMenuAt(holder, menu.Release(), CursorPosition(), ShownPopupMenu);
    if (id != 0) PostMessageW(MainWindow, WM_COMMAND, id, 0);
}

// Returns true when the id was one of the fixed subtitle items and has been handled, which tells
// both callers to stop looking.
bool PlayerHostWindow::RunSubtitleChoice(UINT id) {
    if (id == IDM_SUBTITLES_OFF) {
        AbandonExternalSubtitles(true);
        return true;
    }
    if (id == IDM_LOAD_SUBTITLES) {
        LoadExternalSubtitles();
        return true;
    }
    if (id >= IDM_SUBTITLE_SIZE_FIRST && id <= IDM_SUBTITLE_SIZE_LAST) {
        SetSubtitleScale(id);
        return true;
    }
    return false;
}

void PlayerHostWindow::SelectTrack(TrackKind kind, UINT id, const std::vector<TrackListEntry>& tracks, UINT first) {
    // The smaller of list size and menu limit bounds the subscript below. An empty list gives a
    // limit of 0, so every id is turned away.
    if (!InRange(id, first, std::min(tracks.size(), kTrackMenuLimit))) return;
    // The position in the menu is not what the engine expects; it takes the entry's own Index.
    const std::int64_t index = tracks[id - first].Index;
    const bool ok = Engine.SelectTrack(kind, index);
    const bool subtitle = kind == TrackKind::Subtitle;
    // External subtitles are given up only after the engine has accepted the embedded track. A
    // refused selection leaves them as they were.
    if (ok && subtitle) AbandonExternalSubtitles(false);
    if (Diagnostics.IsEnabled()) {
        Diagnostics.Log(std::wstring(subtitle ? L"SUBTITLE_TRACK" : L"AUDIO_TRACK") + L" | index=" +
                        std::to_wstring(index) + L" | accepted=" + (ok ? L"1" : L"0"));
    }
    if (ok) return;
    Status.LastNotice = kTrackSelectFailed;
    if (Diagnostics.IsEnabled()) Diagnostics.Log(kTrackSelectFailed);
    RefreshChromeCaptions();
}
