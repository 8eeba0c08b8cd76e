#ifndef LOGINNOTICE_ALERTPLACEMENT_H
#define LOGINNOTICE_ALERTPLACEMENT_H

#include <Carbon/Carbon.h>
#include <gdk/gdk.h>

#include <vector>

// Where a window of the given size goes in a monitor's work area. The alert
// position centres it across and leaves a third of the free height above
// it; the centre position leaves half. A window larger than the area keeps
// to its top-left corner.
GdkPoint CarbonAlertOrigin(GdkRectangle workArea, int width, int height, UInt16 position);

// How far down and right, in steps, an alert goes so that it does not stand
// where another one does: the fewest steps from origin at which no frame
// origin in taken lies within half a step either way.
constexpr int kAlertStackStep = 32;
int CarbonAlertStackSteps(GdkPoint origin, const std::vector<GdkPoint> &taken, int step = kAlertStackStep);

#endif
