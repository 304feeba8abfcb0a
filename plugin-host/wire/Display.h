#ifndef DISPLAY_H
#define DISPLAY_H

// The Qt platform a plugin is loaded on, chosen here alone for plugin-host
// (whose child takes it from the environment) and for the child run by
// hand: Qt's own choice where a display the tool could open is there, not
// only named by DISPLAY or WAYLAND_DISPLAY but reachable. Without one, Qt
// would abort at start; the tool then runs on Qt's offscreen platform.

namespace pluginhost {

// Before the application object is made; a platform named in
// QT_QPA_PLATFORM stands.
void chooseQtPlatform();

} // namespace pluginhost

#endif // DISPLAY_H
