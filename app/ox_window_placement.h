// Where the setup window opens: centred in the work area of the monitor that
// holds the mouse pointer (where the user is looking when they start the
// program), and never partly off that area.
#pragma once

#include <windows.h>

// The top-left corner for a window of that size centred in work, pushed
// back inside it where it would stick out (its top-left corner stays
// visible when the window is larger than the area).
POINT OxCentredPosition(const RECT& work, int width, int height);

void OxCentreOnPointerMonitor(HWND window);

// The DPI the window is drawn at: its own where the system knows one per
// window (Windows 10 1607 and later), else the system's.
UINT OxWindowDpi(HWND window);
