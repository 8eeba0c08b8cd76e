/*
 * Computes where alert windows go in a monitor's work area and how large they may be, using
 * rectangle arithmetic that keeps no state between calls.
 */
#include "AlertPlacement.h"

#include <algorithm>

GdkPoint CarbonAlertOrigin(GdkRectangle workArea, int width, int height, UInt16 position) {
    int freeWidth = std::max(0, workArea.width - width);
    int freeHeight = std::max(0, workArea.height - height);
    int above = position == kWindowCenterMainScreen ? freeHeight / 2 : freeHeight / 3;
    return GdkPoint{workArea.x + freeWidth / 2, workArea.y + above};
}

GdkRectangle CarbonAlertFit(GdkRectangle workArea, int width, int height) {
    int maxWidth = std::max(1, workArea.width - kAlertFrameAllowance);
    // In an area 800 high this leaves 800 - 48 - 3 * 32 = 656; the floor of 1 keeps the limit
    // positive in a tiny area.
    int maxHeight = std::max(1, workArea.height - kAlertFrameAllowance - kAlertStackRoom * kAlertStackStep);
    return GdkRectangle{0, 0, std::min(width, maxWidth), std::min(height, maxHeight)};
}

GdkPoint CarbonAlertStackedOrigin(GdkRectangle workArea, GdkPoint origin, int width, int height,
                                  const std::vector<GdkRectangle> &taken, int step) {
    GdkPoint at = origin;
    // Each pass moves past at least one more frame, or ends.
    for (size_t pass = 0; pass <= taken.size(); ++pass) {
        bool moved = false;
        for (const GdkRectangle &other : taken) {
            GdkRectangle here{at.x, at.y, width, height};
            // Overlap alone is no reason to move: an alert already step or more both below and
            // right of other leaves its title bar and left edge in view.
            bool hidesItsEdge = at.x < other.x + step || at.y < other.y + step;
            if (hidesItsEdge && gdk_rectangle_intersect(&here, &other, nullptr)) {
                at.x = std::max(at.x, other.x + step);
                at.y = std::max(at.y, other.y + step);
                moved = true;
            }
        }
        if (!moved) break;
    }
    // The frame stays on the work area, its button with it.
    at.x = std::max(workArea.x, std::min(at.x, workArea.x + workArea.width - width));
    // The outer max wins when the alert does not fit, so its top stays in the area.
    at.y = std::max(workArea.y, std::min(at.y, workArea.y + workArea.height - height - kAlertFrameAllowance));
    return at;
}
