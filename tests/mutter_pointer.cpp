// mutter-pointer: a pointer and a keyboard on a headless mutter, through its
// remote desktop service on the session bus (org.gnome.Mutter.RemoteDesktop),
// driven by commands on its standard input, one a line, until it closes:
//
//   at X Y WIDTH HEIGHT   the pointer to (X, Y) on an output of WIDTH x HEIGHT
//   by DX DY              the pointer moved by (DX, DY)
//   press | release       the left button
//   key KEYSYM            a key pressed and released (an X keysym, 0x... too)
//
// The same lines as wayland-pointer's, plus keys. mutter headless has no
// pointer or keyboard of its own; a remote desktop session adds both to its
// seat, for native clients and Xwayland alike, and its moves go through
// mutter's own pointer handling (which an interactive move follows). The
// session lives as long as this program's bus connection. Absolute motion
// would need a screen cast stream: "at" pushes the pointer into the output's
// top-left corner, where mutter holds it, and moves it from there. The
// keyboard comes to the seat with the first key, which it does not pass on:
// one is pressed at the start. Prints "ready" once the session has started,
// and "done" once mutter has answered each command.
#include <stdio.h>
#include <string.h>

#include <linux/input-event-codes.h>

#include <gio/gio.h>

namespace {

const char service[] = "org.gnome.Mutter.RemoteDesktop";

GDBusConnection* bus = nullptr;
const char* session_path = nullptr;

// Calls a method of the session, or of the service when no session exists
// yet; the reply, or nullptr with the error printed.
GVariant* call(const char* method, GVariant* arguments) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, service, session_path ? session_path : "/org/gnome/Mutter/RemoteDesktop",
                                    session_path ? "org.gnome.Mutter.RemoteDesktop.Session" : service, method,
                                    arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
        fprintf(stderr, "mutter-pointer: %s: %s\n", method, error->message);
        g_error_free(error);
    }
    return reply;
}

bool notify(const char* method, GVariant* arguments) {
    GVariant* reply = call(method, arguments);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
}

}  // namespace

int main() {
    GError* error = nullptr;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        fprintf(stderr, "mutter-pointer: no session bus: %s\n", error->message);
        return 1;
    }
    GVariant* created = call("CreateSession", nullptr);
    if (!created) return 1;
    g_variant_get(created, "(o)", &session_path);
    if (!notify("Start", nullptr)) return 1;
    const guint32 shift = 0xffe1;
    if (!notify("NotifyKeyboardKeysym", g_variant_new("(ub)", shift, TRUE)) ||
        !notify("NotifyKeyboardKeysym", g_variant_new("(ub)", shift, FALSE)))
        return 1;
    printf("ready\n");
    fflush(stdout);
    char line[128];
    bool ok = true;
    while (ok && fgets(line, sizeof line, stdin)) {
        int x, y, w, h;
        int keysym;
        if (sscanf(line, "at %d %d %d %d", &x, &y, &w, &h) == 4)
            ok = notify("NotifyPointerMotionRelative", g_variant_new("(dd)", -2.0 * w, -2.0 * h)) &&
                 notify("NotifyPointerMotionRelative", g_variant_new("(dd)", (double)x, (double)y));
        else if (sscanf(line, "by %d %d", &x, &y) == 2)
            ok = notify("NotifyPointerMotionRelative", g_variant_new("(dd)", (double)x, (double)y));
        else if (strncmp(line, "press", 5) == 0 || strncmp(line, "release", 7) == 0)
            ok = notify("NotifyPointerButton", g_variant_new("(ib)", BTN_LEFT, line[0] == 'p'));
        else if (sscanf(line, "key %i", &keysym) == 1)
            ok = notify("NotifyKeyboardKeysym", g_variant_new("(ub)", (guint32)keysym, TRUE)) &&
                 notify("NotifyKeyboardKeysym", g_variant_new("(ub)", (guint32)keysym, FALSE));
        printf("done\n");
        fflush(stdout);
    }
    notify("Stop", nullptr);
    g_variant_unref(created);
    g_object_unref(bus);
    return ok ? 0 : 1;
}
