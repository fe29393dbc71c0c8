/*
 * Clips rectangles and filters highlight entries for a capped draw list, and tells when a pending
 * retry has come due.
 */
#include "gallery/GalleryRenderFeed.h"

#include <algorithm>

bool IntersectRectInPlace(RECT& rect, const RECT& other) {
    rect.left = std::max(rect.left, other.left);
    rect.top = std::max(rect.top, other.top);
    rect.right = std::min(rect.right, other.right);
    rect.bottom = std::min(rect.bottom, other.bottom);
    return rect.right > rect.left && rect.bottom > rect.top;
}

bool AppendHighlightItem(std::vector<HighlightItem>& list, HighlightItem& item, const RECT& clip) {
    if (!item.Selected && !item.Hovered && !item.Focused) return false;
    if (list.size() >= kMaxHighlightItems) return false;
    // Edges that merely touch leave nothing: a row ending at 40 against a clip starting at 40 is
    // refused.
    if (!IntersectRectInPlace(item.Rect, clip)) return false;
    list.push_back(item);
    return true;
}

bool IsRetryDue(bool pending, std::uint64_t now, std::uint64_t due) { return pending && now >= due; }
