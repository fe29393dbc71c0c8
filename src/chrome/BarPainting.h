// The GDI+ drawing of the viewer chrome's bars: the glass body and the contents of each bar
// from a chrome state, in bar DIPs on a graphics whose world transform the caller scaled.
// Keeps nothing between calls; UI thread (any thread with its own graphics).
#pragma once

#include "chrome/ViewerChromeState.h"

#include <windows.h>
#include <gdiplus.h>

#include <array>
#include <cstdint>
#include <string>

// The glass body, shades, halo, hairline and corner highlights over (x, y, w, h).
void PaintBarGlass(Gdiplus::Graphics& graphics, float x, float y, float w, float h, const ViewerChromeState& state,
                   float luminance);
// The glass (inset by 1) and the contents of bar `index` (0 command, 1 transport, 2 timeline).
void PaintBarContents(Gdiplus::Graphics& graphics, const ViewerChromeState& state, std::int32_t index, float w,
                      float h);

enum class BarTextAlignment { Near, Centre, Far };
void DrawBarText(Gdiplus::Graphics& graphics, const std::wstring& text, float x, float y, float w, float h, float size,
                 bool bold, BarTextAlignment alignment);
void DrawBarLabel(Gdiplus::Graphics& graphics, const std::wstring& text, float x, float y, float w, float h,
                  bool highlighted);
void DrawBarDivider(Gdiplus::Graphics& graphics, float x1, float y1, float x2, float y2, BYTE alpha);
void DrawBarSlider(Gdiplus::Graphics& graphics, float x, float y, float width, float fraction);
void DrawVolumeGlyph(Gdiplus::Graphics& graphics, float x, float y);
enum class TransportGlyph { Previous, Pause, Next };
void DrawTransportGlyph(Gdiplus::Graphics& graphics, TransportGlyph kind, float x, float y, float w, float h,
                        bool modern);
enum class BarIcon { Folder, Gear, Display, Grid };
void DrawBarIcon(Gdiplus::Graphics& graphics, BarIcon kind, float x, float y, float w, float h, bool modern);

// The 40 points of a unit gear, clockwise from the top (y down): five per tooth.
std::array<Gdiplus::PointF, 40> ComputeGearOutline();

// The timeline bar's texts by the title, GPU and speed rules.
std::wstring TimelineTitleText(const ViewerChromeState& state);
std::wstring TimelineGpuText(const ViewerChromeState& state);
