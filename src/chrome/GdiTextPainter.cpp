#include "chrome/GdiTextPainter.h"

void GdiTextPainter::DrawCentered(const wchar_t* text, float centreX, float centreY, float sizePixels,
                                  Gdiplus::ARGB colour) const {
    if (!text || !*text) {
        return;
    }
    Gdiplus::FontFamily family(L"Segoe UI");
    Gdiplus::Font font(&family, sizePixels, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    // A box wide enough for any caption and three lines high, centred on the point.
    const Gdiplus::RectF box(centreX - 500.0f, centreY - 1.5f * sizePixels, 1000.0f, 3.0f * sizePixels);
    Graphics->DrawString(text, -1, &font, box, &format, &brush);
}
