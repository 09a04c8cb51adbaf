// The program's entry point on hosts without Win32: checks that there is a
// screen, registers the resources its file carries after the program (the
// pack, posix/resource_pack.h; without one WinMain finds no gallery and
// says so), then calls WinMain as the system would and exits with its result.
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
