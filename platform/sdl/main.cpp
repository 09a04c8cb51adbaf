// The program's entry point on the SDL host (the Linux viewer; the page has
// its own, platform/web/main.cpp). It asks the host whether the window can
// be shown at all (a screen SDL's driver reaches, on Wayland one that can
// draw it, sdl_host.h): when not, one line says why and the program exits
// with 1. Then it registers the resources the program's file carries after
// the program (the pack, posix/resource_pack.h; a file without one leaves
// WinMain no gallery, which it says in a message box), calls WinMain as the
// system would and exits with its result.
#include <stdio.h>

#include "platform/sdl/sdl_host.h"
#include "platform/win32.h"

int main() {
    // Without a screen the program could only run unseen: say so and stop.
    const char* why = "";
    if (!layer::host_display_available(&why)) {
        fprintf(stderr, "orna-viewer: no display to open the window on (%s)\n", why);
        return 1;
    }
    layer_add_program_resources();
    char command_line[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, command_line, SW_SHOWNORMAL);
}
