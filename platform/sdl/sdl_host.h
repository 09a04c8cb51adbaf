// What the SDL host offers its own entry point (main.cpp) beyond the
// operations every host supplies (platform/window/host.h).
#pragma once

namespace layer {

// Whether windows can be shown on a screen (the offscreen and dummy video
// drivers count only when SDL_VIDEODRIVER names them); why tells what failed.
bool host_display_available(const char** why);

}  // namespace layer
