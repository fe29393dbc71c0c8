/*
 * Turns a finished popup menu into a dark, owner-drawn one, shows it modally, and sizes and paints
 * its items. Theming copies an item's text and state into a heap record and stores that record's
 * address as the item's data. While the menu is up, the measuring and painting routines look the
 * address up in the shown holder and work from the record alone. Items therefore have to be added,
 * checked and greyed before theming, and the holder has to outlive the menu. Two small helpers at
 * the end create owner-drawn buttons and labels as child windows.
 */
#include "chrome/DarkMenu.h"

#include "common/ScopedGdiSelection.h"

#include <algorithm>

namespace {

struct MenuPalette {
    COLORREF Background;
    COLORREF Separator;
    COLORREF HighlightFill;
    COLORREF HighlightOutline;
};
// A COLORREF keeps red in its lowest byte, so 0x382A1E means red 0x1E, green 0x2A, blue 0x38, a
// dark blue.
constexpr MenuPalette kModernPalette = {0x382A1E, 0x6C5B49, 0x71573E, 0xBD976C};
constexpr MenuPalette kClassicPalette = {0x252221, 0x555252, 0x544A45, 0x736864};
constexpr COLORREF kCheckColor = 0xF8DBB8;
constexpr COLORREF kLabelColor = 0xF9F3ED;
constexpr COLORREF kDisabledLabelColor = 0x9B9086;
constexpr COLORREF kAcceleratorColor = 0xCFB9A0;
constexpr COLORREF kDisabledAcceleratorColor = 0x877C72;
constexpr int kMenuTextBuffer = 1023;

const MenuPalette& PaletteFor(bool modern) { return modern ? kModernPalette : kClassicPalette; }

// The main window's DPI as the menu routines scale by it.
struct MenuScale {
    int Dpi;
    // A DPI of 0 counts as 96, and other values are held within 96 to 384, so sizes never shrink
    // below their 100 % design. At 144 DPI, s(36) gives 54.
    explicit MenuScale(UINT dpi) : Dpi(dpi == 0 ? 96 : std::clamp(static_cast<int>(dpi), 96, 384)) {}
    int operator()(int n) const { return MulDiv(n, Dpi, 96); }
};

// The order matters: the item data is first matched against the holder's own record addresses, and
// the tag is read only after a match. Owner-draw messages from buttons or from another menu thus
// end in null without their data being dereferenced.
const MenuItemRecord* RecordOf(PopupMenuHolder* shown, UINT type, ULONG_PTR data) {
    if (type != ODT_MENU || shown == nullptr) return nullptr;
    const MenuItemRecord* record = shown->Find(data);
    return record != nullptr && record->Tag == kMenuItemRecordTag ? record : nullptr;
}

// Measures with whatever font is selected into `dc`, so callers select the menu font first. Empty
// text and a failed measurement both count as width 0.
int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size{};
    if (text.empty() || !GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size)) return 0;
    return size.cx;
}

void FillWith(HDC dc, const RECT& rect, COLORREF color) {
    UniqueGdiObject<HBRUSH> brush(CreateSolidBrush(color));
    FillRect(dc, &rect, brush.Get());
}

// For a child window the menu argument of CreateWindowExW carries the control identifier, hence
// the widening to pointer size before the cast.
HWND CreateLegacyControl(HWND parent, int id, const wchar_t* className, const wchar_t* text, DWORD style, int width,
                         int height) {
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

std::wstring WithoutTabs(std::wstring text) {
    std::replace(text.begin(), text.end(), L'\t', L' ');
    return text;
}

}  // namespace

PopupMenuHolder::PopupMenuHolder(HWND owner, bool modern)
    : OwnerWindow(owner), ModernTheme(modern), BackgroundBrush(CreateSolidBrush(PaletteFor(modern).Background)) {}

// Compares addresses only, in a linear search. Each record is its own heap allocation, so its
// address stays valid while the vector grows.
const MenuItemRecord* PopupMenuHolder::Find(ULONG_PTR itemData) const {
    for (const auto& record : Records) {
        if (reinterpret_cast<ULONG_PTR>(record.get()) == itemData) return record.get();
    }
    return nullptr;
}

// Keeps a single font. Asking for another height deletes the previous one, so a handle returned
// earlier must no longer be in use by then. The holder keeps ownership; callers must not delete
// the result.
HFONT PopupMenuHolder::FontFor(int height) {
    if (!Font || FontHeight != height) {
        Font.Reset(CreateFontW(height, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI"));
        FontHeight = height;
    }
    return Font.Get();
}

// Runs after the menu is destroyed, since the menu refers to the brush and its items carry record
// addresses. Afterwards Find matches nothing. The destructor calls it again, which then finds
// nothing left to free.
void PopupMenuHolder::DeleteMenuBrush() {
    BackgroundBrush.Reset();
    Font.Reset();
    Records.clear();
}

void ApplyDarkMenuTheme(PopupMenuHolder& holder, HMENU menu) {
    MENUINFO info{};
    info.cbSize = sizeof(info);
    // This mask covers this one menu only; each submenu gets the brush from its own recursive
    // call.
    info.fMask = MIM_BACKGROUND;
    info.hbrBack = holder.Background();
    SetMenuInfo(menu, &info);
    // A failed count is -1, which leaves the loop without a pass.
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        wchar_t text[kMenuTextBuffer] = {};
        MENUITEMINFOW item{};
        item.cbSize = sizeof(item);
        item.fMask = MIIM_STATE | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
        item.dwTypeData = text;
        item.cch = kMenuTextBuffer;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item)) continue;
        auto record = std::make_unique<MenuItemRecord>();
        record->Separator = (item.fType & MFT_SEPARATOR) != 0;
        // Check and grey states are frozen here. Changing the menu item later would not alter what
        // is painted.
        record->Checked = (item.fState & MFS_CHECKED) != 0;
        record->Disabled = (item.fState & (MFS_GRAYED | MFS_DISABLED)) != 0;
        record->HasSubmenu = item.hSubMenu != nullptr;
        record->Modern = holder.Modern();
        if (!record->Separator) {
            const std::wstring whole = text;
            const std::size_t tab = whole.find(L'\t');
            // "Open\tCtrl+O" becomes the label "Open" and the accelerator "Ctrl+O". Without a tab,
            // substr receives npos and the label is the whole text.
            record->Label = whole.substr(0, tab);
            if (tab != std::wstring::npos) record->Accelerator = whole.substr(tab + 1);
        }
        MENUITEMINFOW themed{};
        themed.cbSize = sizeof(themed);
        // Only type and data are written, so the item's identifier, state and submenu stay as they
        // were. The separator bit is dropped from the type; from here on the record is what marks
        // a separator.
        themed.fMask = MIIM_FTYPE | MIIM_DATA;
        themed.fType = (item.fType & ~static_cast<UINT>(MFT_SEPARATOR)) | MFT_OWNERDRAW;
        themed.dwItemData = reinterpret_cast<ULONG_PTR>(record.get());
        if (!SetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &themed)) continue;
        // Kept only after Windows accepted the address. On failure the record is freed at the end
        // of the pass, and no menu item points at it.
        holder.Keep(std::move(record));
        if (item.hSubMenu != nullptr) ApplyDarkMenuTheme(holder, item.hSubMenu);
    }
}

// Takes over `menu`: it is destroyed here together with its attached submenus, so the caller must
// not destroy it again.
UINT TrackPopupMenuAt(PopupMenuHolder& holder, HMENU menu, POINT screen, PopupMenuHolder*& shown) {
    ApplyDarkMenuTheme(holder, menu);
    // Saved and put back rather than cleared, so a call made while another menu is shown gives the
    // outer one its holder back.
    PopupMenuHolder* const previous = shown;
    shown = &holder;
    // Windows needs the owner in the foreground for the menu to close when the user clicks
    // elsewhere; the WM_NULL posted below is the customary second half of that.
    SetForegroundWindow(holder.Owner());
    // TPM_RETURNCMD makes the call return the chosen identifier instead of sending WM_COMMAND.
    // Dismissing the menu returns 0.
    const UINT id = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, holder.Owner(), nullptr));
    shown = previous;
    DestroyMenu(menu);
    PostMessageW(holder.Owner(), WM_NULL, 0, 0);
    holder.DeleteMenuBrush();
    return id;
}

// Identifiers run from `firstId` to at most `firstId` + 95, so the caller keeps that range free
// and gets the track index back by subtracting `firstId`.
void AppendTrackMenuItems(HMENU menu, const std::vector<TrackListEntry>& tracks, UINT firstId) {
    if (tracks.empty()) {
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, L"No tracks available yet");
        return;
    }
    const std::size_t count = std::min(tracks.size(), kTrackMenuLimit);
    for (std::size_t i = 0; i < count; ++i) {
        const TrackListEntry& track = tracks[i];
        // A tab would split the label from an accelerator text.
        std::wstring text = std::to_wstring(i + 1) + L". " + WithoutTabs(track.Name);
        if (!track.Detail.empty()) text += L" \u2014 " + WithoutTabs(track.Detail);
        AppendMenuW(menu, MF_STRING | (track.Selected ? MF_CHECKED : MF_UNCHECKED), firstId + static_cast<UINT>(i),
                    text.c_str());
    }
}

// At 96 DPI, a label of 100 and an accelerator of 40 pixels give 65 + 100 + 40 + 24 = 229. A lone
// label of 60 gives 125, which is raised to the minimum of 165.
bool MeasurePillButton(MEASUREITEMSTRUCT& item, UINT dpi, PopupMenuHolder* shown) {
    const MenuItemRecord* record = RecordOf(shown, item.CtlType, item.itemData);
    if (record == nullptr) return false;
    const MenuScale s(dpi);
    if (record->Separator) {
        item.itemWidth = static_cast<UINT>(s(80));
        item.itemHeight = static_cast<UINT>(s(9));
        return true;
    }
    item.itemHeight = static_cast<UINT>(s(36));
    int labelWidth = 0;
    int acceleratorWidth = 0;
    if (HDC screen = GetDC(nullptr)) {
        // The negative height asks for character height rather than cell height. Painting requests
        // the same value, so the measured widths match the drawn text.
        ScopedGdiSelection font(screen, shown->FontFor(-s(13)));
        labelWidth = TextWidth(screen, record->Label);
        acceleratorWidth = TextWidth(screen, record->Accelerator);
        ReleaseDC(nullptr, screen);
    }
    int width = s(65) + labelWidth;
    if (!record->Accelerator.empty()) width += acceleratorWidth + s(24);
    item.itemWidth = static_cast<UINT>(std::clamp(width, s(165), s(680)));
    return true;
}

bool PaintPillButton(const DRAWITEMSTRUCT& item, UINT dpi, PopupMenuHolder* shown) {
    const MenuItemRecord* record = RecordOf(shown, item.CtlType, item.itemData);
    if (record == nullptr) return false;
    const RECT& box = item.rcItem;
    if (IsRectEmpty(&box)) return true;
    const MenuScale s(dpi);
    const MenuPalette& palette = PaletteFor(record->Modern);
    HDC dc = item.hDC;
    // A disabled item under the pointer gets no highlight.
    const bool highlighted = (item.itemState & ODS_SELECTED) != 0 && !record->Disabled;
    FillWith(dc, box, palette.Background);
    const int middle = (box.top + box.bottom) / 2;
    if (record->Separator) {
        UniqueGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, palette.Separator));
        // Declared after the pen so that the selection ends first; GDI does not delete a pen that
        // is still selected.
        ScopedGdiSelection selected(dc, pen.Get());
        MoveToEx(dc, box.left + 14, middle, nullptr);
        LineTo(dc, box.right - 14, middle);
        return true;
    }
    if (highlighted) {
        UniqueGdiObject<HBRUSH> fill(CreateSolidBrush(palette.HighlightFill));
        UniqueGdiObject<HPEN> outline(CreatePen(PS_SOLID, 1, palette.HighlightOutline));
        ScopedGdiSelection brush(dc, fill.Get());
        ScopedGdiSelection pen(dc, outline.Get());
        RoundRect(dc, box.left + 4, box.top + 2, box.right - 4, box.bottom - 2, 10, 10);
    }
    if (record->Checked) {
        UniqueGdiObject<HPEN> pen(CreatePen(PS_SOLID, std::max(1, s(2)), kCheckColor));
        ScopedGdiSelection selected(dc, pen.Get());
        const int x = box.left + s(22);
        // With a box from (0, 0) and 36 high at 96 DPI, x is 22 and the mark runs (18, 18), (21,
        // 21), (27, 14), clear of the text starting at 36.
        const POINT mark[3] = {{x - 4, middle}, {x - 1, middle + 3}, {x + 5, middle - 4}};
        Polyline(dc, mark, 3);
    }
    RECT text = {box.left + s(36), box.top, box.right - s(14), box.bottom};
    ScopedGdiSelection font(dc, shown->FontFor(-s(13)));
    // Transparent mode keeps the text from painting its own background over the highlight. Mode
    // and colour are restored below because the device context belongs to the menu.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = GetTextColor(dc);
    constexpr UINT kLineFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    RECT label = text;
    if (!record->Accelerator.empty()) {
        SetTextColor(dc, record->Disabled ? kDisabledAcceleratorColor : kAcceleratorColor);
        RECT accelerator = text;
        DrawTextW(dc, record->Accelerator.c_str(), static_cast<int>(record->Accelerator.size()), &accelerator,
                  kLineFlags | DT_RIGHT);
        // The label ends before the accelerator. For the 229-pixel item above, the text spans 36
        // to 215, so the label stops at 215 - 40 - 22 = 153 and has 117 pixels for its 100.
        label.right = std::max(text.left + 20, text.right - TextWidth(dc, record->Accelerator) - s(22));
    }
    // Leaves room for the submenu arrow, which is not drawn here.
    if (record->HasSubmenu) label.right -= s(20);
    SetTextColor(dc, record->Disabled ? kDisabledLabelColor : kLabelColor);
    DrawTextW(dc, record->Label.c_str(), static_cast<int>(record->Label.size()), &label, kLineFlags | DT_END_ELLIPSIS);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    return true;
}

HWND CreateChromeButton(HWND parent, int id, const wchar_t* text) {
    return CreateLegacyControl(parent, id, L"BUTTON", text, BS_OWNERDRAW, 60, 36);
}

HWND CreateChromeLabel(HWND parent, int id, const wchar_t* text) {
    return CreateLegacyControl(parent, id, L"STATIC", text, SS_NOPREFIX, 120, 25);
}
