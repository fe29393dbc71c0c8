// The gallery's Direct2D and DirectWrite painter for GDI device contexts: the window chrome
// when the compositor did not present, the owner-drawn buttons, the navigator rows, the sort
// popup and the list's tiles, each pass bound anew to the caller's DC; and the text measuring
// of the layout and the path bar. The drawing routines take target and brushes as arguments
// and use the painter only for its formats, geometries and caches, so the compositor's frame
// calls them with its own device context. One per gallery (PlayerGalleryWindow holds it);
// gallery window thread only. Every operation answers whether it drew; the caller has a GDI
// fallback.
#pragma once

#include "gallery/GalleryBreadcrumb.h"
#include "persistence/AppearanceSettings.h"

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the painter asks of the system; tests hand in their own to fail a step or to wrap
// the DC render target.
struct GalleryPainterSystem {
    std::function<HRESULT(ID2D1Factory** factory)> CreateGraphicsFactory;  // single-threaded
    std::function<HRESULT(ID2D1Factory* factory, const D2D1_RENDER_TARGET_PROPERTIES& properties,
                          ID2D1DCRenderTarget** target)>
        CreateDcRenderTarget;
    std::function<HRESULT(IDWriteFactory** factory)> CreateTextFactory;  // shared
};
// The system's own calls.
GalleryPainterSystem SystemGalleryPainterSystem();

// A text factory and one format: what the fitting helpers measure with.
struct TextMeasureContext {
    IDWriteFactory* Factory = nullptr;
    IDWriteTextFormat* Format = nullptr;
};

// Width including trailing white space of one line; 32768 when it cannot be measured.
float MeasureLayoutWidth(const TextMeasureContext& context, std::wstring_view text);
// The longest leading part that fits followed by U+2026; never splits a surrogate pair.
std::wstring FitTextWithEllipsis(std::wstring_view text, float maxWidth, const TextMeasureContext& context);
// A head and a tail around U+2026 (the head one longer for an odd count).
std::wstring FitTextMiddleEllipsis(std::wstring_view text, float maxWidth, const TextMeasureContext& context);
// max(base x clamp(text scale, 70, 107) / 100, 10.4) x clamp(dpi, 96, 768) / 96.
float ScaledFontSize(float base, std::int32_t dpi, std::int32_t textScalePercent);
// The glass buttons' six-stop sheen gradient (gamma 2.2, clamp), from (0, 0) to (1, 1); the
// painter and the compositor make their sheen brush with it.
HRESULT CreateGallerySheenBrush(ID2D1RenderTarget* target, ID2D1LinearGradientBrush** brush);

// One corner highlight of a glass button: its path and the gradient's start and end points.
struct SheenArc {
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> Geometry;
    D2D1_POINT_2F Start{};
    D2D1_POINT_2F End{};
};
// The arcs of one button shape, cached by the painter (8 entries, least recently used replaced).
struct SheenArcEntry {
    Microsoft::WRL::ComPtr<ID2D1Factory> Factory;  // of the target the arcs were built for
    D2D1_RECT_F Rect{};
    float Radius = 0.0f;
    float Scale = 0.0f;
    SheenArc ArcA;  // top-left corner
    SheenArc ArcB;  // bottom-right corner
    std::uint64_t Stamp = 0;  // last use; 0 never used
};
inline constexpr std::size_t kSheenArcEntries = 8;

class GalleryPainter {
public:
    explicit GalleryPainter(GalleryPainterSystem system = SystemGalleryPainterSystem());
    ~GalleryPainter();
    GalleryPainter(const GalleryPainter&) = delete;
    GalleryPainter& operator=(const GalleryPainter&) = delete;

    bool EnsureRenderTarget();
    // Releases everything; afterwards the painter is as newly constructed.
    void ReleaseResources();

    // The window chrome into the paint DC (DrawGalleryChrome in one pass).
    bool PaintScene(HDC dc, const RECT& client, const RECT& pathBar, const RECT& search, bool searchFocused,
                    const std::vector<BreadcrumbSegment>& segments, std::int32_t hoverIndex, const std::wstring& status,
                    const AppearanceSettings& appearance, bool modern, COLORREF background, std::int32_t dpi,
                    std::int32_t textScalePercent);

    // Owner-drawn buttons (glass false from the window procedure); the text field's pass clears
    // to the background first.
    bool PaintTextField(HDC dc, const RECT& rect, const wchar_t* text, bool active, bool hover, bool pressed,
                        bool focused, const AppearanceSettings& appearance, bool modern, COLORREF background,
                        std::int32_t dpi, std::int32_t textScalePercent);
    bool PaintToolbarButton(HDC dc, const RECT& rect, std::int32_t kind, bool active, bool hover, bool pressed,
                            bool enabled, bool focused, const AppearanceSettings& appearance, bool modern,
                            COLORREF background, std::int32_t dpi, std::int32_t textScalePercent, bool glass);
    bool PaintSortButton(HDC dc, const RECT& rect, std::int32_t sortMode, bool hover, bool pressed, bool focused,
                         const AppearanceSettings& appearance, bool modern, COLORREF background, std::int32_t dpi,
                         std::int32_t textScalePercent);
    // The sort popup window's client, drawn at (0, 0) without glass.
    bool PaintSortPopup(HDC dc, const RECT& client, std::int32_t sortMode, bool ascending, std::int32_t hoverRow,
                        std::int32_t focusedRow, const AppearanceSettings& appearance, bool modern,
                        COLORREF background, std::int32_t dpi, std::int32_t textScalePercent);
    // The popup's rows into any target at (0, 0) with the rect's size; the compositor passes
    // glass when it drew the frame behind.
    bool DrawSortPopup(ID2D1RenderTarget* target, ID2D1SolidColorBrush* brush, const RECT& rect,
                       std::int32_t sortMode, bool ascending, std::int32_t hoverRow, std::int32_t focusedRow,
                       const AppearanceSettings& appearance, bool modern, COLORREF background, std::int32_t dpi,
                       std::int32_t textScalePercent, bool glass);
    // Navigator rows and the tree's caret marker.
    bool PaintRow(HDC dc, const RECT& row, const std::wstring& text, bool root, bool caret, bool focused, bool hot,
                  bool hasChildren, bool expanded, bool favorite, std::int32_t depth, std::int32_t dpi,
                  std::int32_t textScalePercent, bool modern, COLORREF background);
    bool PaintRoundedPanel(HDC dc, const RECT& row, bool caret, bool focused, bool modern, std::int32_t dpi);
    bool EnsureTreeFolderOutline();
    // A list tile's card and caption (the rect already inset 3 px left and top, 4 px right and
    // bottom), and a folder tile's glyph in its picture area.
    bool DrawTile(HDC dc, const RECT& tile, const AppearanceSettings& appearance, bool modern, bool selected,
                  bool focused, bool hot, const std::wstring& caption, const std::wstring& progressText, bool folder,
                  COLORREF background, std::int32_t dpi, bool showText);
    bool DrawGlyphs(HDC dc, const RECT& tile, const AppearanceSettings& appearance, bool modern, bool hot,
                    std::int32_t dpi);
    // The cached arcs for this factory and shape, built on a miss; null when they cannot be built.
    const SheenArcEntry* SheenArcs(ID2D1Factory* factory, const D2D1_RECT_F& rect, float radius, float scale);
    // The folder shapes (kind 0 body, 1 tab line) and the tree's outline; null until built.
    ID2D1PathGeometry* FolderBody() const { return FolderBodyRef.Get(); }
    ID2D1PathGeometry* FolderTab() const { return FolderTabRef.Get(); }
    ID2D1PathGeometry* TreeFolderOutline() const { return TreeFolderOutlineRef.Get(); }

    // Width of one line in the body format plus the 9-pixel allowance; 9 for an empty text,
    // -1 when it cannot be measured.
    float MeasureTextWidth(std::wstring_view text, std::int32_t dpi, std::int32_t textScalePercent);

    // The text formats, reused while the size is within 0.01 of the held one; null (or false)
    // when one cannot be made.
    bool EnsureBodyFormat(float size);
    IDWriteTextFormat* BodyFormat() const { return Body.Format.Get(); }
    IDWriteTextFormat* RowFormat(bool root, float size);
    IDWriteTextFormat* CaptionFormat(float size);
    IDWriteTextFormat* ButtonLabelFormat(float size);
    IDWriteFactory* TextFactory() const { return TextFactoryRef.Get(); }

    // Read by the routines and by tests; null until made.
    ID2D1Factory* GraphicsFactory() const { return GraphicsFactoryRef.Get(); }
    ID2D1DCRenderTarget* RenderTarget() const { return RenderTargetRef.Get(); }
    ID2D1SolidColorBrush* SolidBrush() const { return SolidBrushRef.Get(); }
    ID2D1LinearGradientBrush* SheenBrush() const { return SheenBrushRef.Get(); }

private:
    struct HeldFormat {
        Microsoft::WRL::ComPtr<IDWriteTextFormat> Format;
        float Size = 0.0f;
    };

    // The paint pass: the painter's operations bind the DC render target to the caller's DC
    // and rectangle, draw through a routine and drop what the operation's row of the release
    // table names when binding or ending the draw fails.
    enum class PaintOperation : std::uint8_t {
        Scene,
        TextField,
        ToolbarButton,
        SortLabel,
        SortPopup,
        Row,
        RoundedPanel,
        Tile,  // DrawTile and DrawGlyphs
    };
    struct PaintPassRule {
        bool ClearToBackground = false;
        bool DropTargetWhenBindFails = false;    // solid brush and render target
        bool DropOnlyForRecreateTarget = false;  // else any failed EndDraw drops
        bool FillBackgroundWithGdi = false;      // before dropping
        bool DropSheenBrush = false;
        bool DropTreeFolderOutline = false;
    };
    static const PaintPassRule& RuleOf(PaintOperation operation);
    // The routine draws on the painter's render target with its brushes; the pass is true only
    // when the routine and EndDraw both succeed.
    bool RunPass(HDC dc, const RECT& rect, PaintOperation operation, COLORREF background,
                 const std::function<bool(ID2D1RenderTarget* target)>& draw);
    bool EnsureTextFactory();
    IDWriteTextFormat* HeldFormatFor(HeldFormat& held, float size, DWRITE_FONT_WEIGHT weight,
                                     DWRITE_TEXT_ALIGNMENT alignment);

    GalleryPainterSystem System;
    Microsoft::WRL::ComPtr<IDWriteFactory> TextFactoryRef;
    HeldFormat Body;
    HeldFormat Row;
    HeldFormat RootRow;
    HeldFormat Caption;
    HeldFormat ButtonLabel;
    Microsoft::WRL::ComPtr<ID2D1Factory> GraphicsFactoryRef;
    Microsoft::WRL::ComPtr<ID2D1DCRenderTarget> RenderTargetRef;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> SolidBrushRef;
    Microsoft::WRL::ComPtr<ID2D1LinearGradientBrush> SheenBrushRef;
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> TreeFolderOutlineRef;
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> FolderBodyRef;
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> FolderTabRef;
    SheenArcEntry SheenCache[kSheenArcEntries];
    std::uint64_t SheenUseCounter = 0;
};
