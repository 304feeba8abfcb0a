#ifndef DISPLAY_H
#define DISPLAY_H

// Whether a display the tool could open is there: not only named by
// DISPLAY or WAYLAND_DISPLAY, but reachable. Without one, Qt would abort at
// start; the tool then runs on Qt's offscreen platform.

bool displayReachable();

#endif // DISPLAY_H
