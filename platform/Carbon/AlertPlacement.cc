/*
 * Computes a window's place in a work area and the diagonal steps that keep it off other windows,
 * from the arguments alone.
 */
#include "AlertPlacement.h"

#include <algorithm>
#include <cstdlib>

GdkPoint CarbonAlertOrigin(GdkRectangle workArea, int width, int height, UInt16 position) {
    int freeWidth = std::max(0, workArea.width - width);
    int freeHeight = std::max(0, workArea.height - height);
    // With 600 free, centring leaves 300 above and other positions 200.
    int above = position == kWindowCenterMainScreen ? freeHeight / 2 : freeHeight / 3;
    return GdkPoint{workArea.x + freeWidth / 2, workArea.y + above};
}

int CarbonAlertStackSteps(GdkPoint origin, const std::vector<GdkPoint> &taken, int step) {
    auto occupied = [&](int steps) {
        int x = origin.x + steps * step, y = origin.y + steps * step;
        return std::any_of(taken.begin(), taken.end(), [&](const GdkPoint &p) {
            // Doubling avoids halving an odd step: at step 32, 15 away blocks and 16 does not.
            return std::abs(p.x - x) * 2 < step && std::abs(p.y - y) * 2 < step;
        });
    };
    int steps = 0;
    while (occupied(steps)) ++steps;  // ends: a taken origin occupies one step at most
    return steps;
}
