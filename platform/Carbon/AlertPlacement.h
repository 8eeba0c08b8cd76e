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

// How far down and right a later alert goes from one it would stand on.
constexpr int kAlertStackStep = 32;
// What a window manager's frame adds to a window's height, at most as
// commonly drawn (title bar and borders).
constexpr int kAlertFrameAllowance = 48;
// Room kept below a tall alert for this many later ones to step down.
constexpr int kAlertStackRoom = 3;

// The largest size an alert takes in the work area: its frame inside the
// area, with room below it for a few later alerts to step down, so that
// its button stays on the screen. An alert asking for more scrolls its
// explanation instead.
GdkRectangle CarbonAlertFit(GdkRectangle workArea, int width, int height);

// Where an alert of width x height whose frame would stand at origin goes
// so that it hides neither the title bar nor the left edge of any alert in
// taken (their frames) that it would overlap: one step below and right of
// the lowest such frame, and so on until it overlaps none that way, kept
// inside the work area (where there is no room, as far as there is).
GdkPoint CarbonAlertStackedOrigin(GdkRectangle workArea, GdkPoint origin, int width, int height,
                                  const std::vector<GdkRectangle> &taken, int step = kAlertStackStep);

#endif
