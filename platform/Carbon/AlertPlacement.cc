#include "AlertPlacement.h"

#include <algorithm>

GdkPoint CarbonAlertOrigin(GdkRectangle workArea, int width, int height, UInt16 position) {
    int freeWidth = std::max(0, workArea.width - width);
    int freeHeight = std::max(0, workArea.height - height);
    int above = position == kWindowCenterMainScreen ? freeHeight / 2 : freeHeight / 3;
    return GdkPoint{workArea.x + freeWidth / 2, workArea.y + above};
}
