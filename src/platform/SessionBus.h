#pragma once

#include <QString>

// Without a session bus address, the D-Bus libraries start a bus of their
// own (dbus-launch, a dbus-daemon, and through it a keyring daemon) that
// outlives the program. The program never does that: it uses the user's bus
// where the XDG runtime folder has one, else an address that connects to
// nothing, so every bus service (the keyring among them) is simply absent.
namespace sessionbus {
// Call before anything touches D-Bus (first thing in main). Leaves a set
// address alone; answers the address in use.
QString preventAutolaunch();
// Whether a bus may answer at the address in use. Qt starts its D-Bus thread
// on the first attempt to connect, even one bound to fail; callers that have
// nothing to do without a bus ask this first.
bool isReachable();
} // namespace sessionbus
