// The path bar's fitting against the measuring calls it makes: LayoutBreadcrumb of a
// 40-level path with the gallery measurer on a real window's DC (no painter: the GDI step),
// in a bar that collapses and shortens it and in one that holds it whole, against bare
// GetDpiForWindow + GetTextExtentPoint32W once for each distinct text the product measured.
#include "BenchClock.h"

#include "gallery/GalleryBreadcrumb.h"

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace {

void CompareLayout(z9bench::Summary& summary, const char* name, HWND window, HDC dc, const std::wstring& path,
                   float available, double goal) {
    // The distinct texts the product measures: the bare side measures each once.
    std::set<std::wstring> measured;
    const PainterTextMeasure none;
    LayoutBreadcrumb(path, available, kBreadcrumbGap, [&](std::wstring_view text) {
        measured.insert(std::wstring(text));
        return MeasureGalleryText(window, dc, text, none, 100);
    });
    const TextMeasurer gallery = [&](std::wstring_view text) {
        return MeasureGalleryText(window, dc, text, none, 100);
    };
    const std::size_t expected = LayoutBreadcrumb(path, available, kBreadcrumbGap, gallery).size();
    std::printf("%s: %zu distinct texts measured, %zu segments\n", name, measured.size(), expected);
    summary.Ratio(name,
                  z9bench::RunPairs(
                      11, 50,
                      [&] {
                          return expected > 0 &&
                                 LayoutBreadcrumb(path, available, kBreadcrumbGap, gallery).size() == expected;
                      },
                      [&] {
                          bool ok = true;
                          for (const std::wstring& text : measured) {
                              SIZE size{};
                              ok = GetDpiForWindow(window) != 0 &&
                                   GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size) && ok;
                          }
                          return ok;
                      }),
                  goal);
}

}  // namespace

int main() {
    z9bench::Summary summary;
    const HWND window =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1000, 100, nullptr, nullptr, nullptr, nullptr);
    const HDC dc = window ? GetDC(window) : nullptr;
    if (dc == nullptr) {
        summary.Invalid("LayoutBreadcrumb", "no window or device context");
        return summary.Finish();
    }
    const HFONT font = CreateFontW(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Segoe UI");
    const HGDIOBJ previous = SelectObject(dc, font);
    std::wstring path = L"C:";
    for (int level = 1; level <= 40; ++level) path += L"\\Folder level " + std::to_wstring(level);
    CompareLayout(summary, "LayoutBreadcrumb 40 levels, 600 px bar vs bare measuring calls", window, dc, path, 600,
                  1.2);
    // Whole, each of the 42 segments owns its label and its target path (two strings the
    // bare side does not make): a looser goal.
    CompareLayout(summary, "LayoutBreadcrumb 40 levels, 40000 px bar vs bare measuring calls", window, dc, path, 40000,
                  1.6);
    SelectObject(dc, previous);
    DeleteObject(font);
    ReleaseDC(window, dc);
    DestroyWindow(window);
    return summary.Finish();
}
