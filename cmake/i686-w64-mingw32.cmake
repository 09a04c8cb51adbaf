# Cross build for 32-bit Windows, the executable we ship.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ORNA_MINGW_PREFIX i686-w64-mingw32)
# SSE2 arithmetic gives the pitch computation plain IEEE double precision
# (no x87 extended intermediates), as on every other build.
set(ORNA_MINGW_CXX_FLAGS "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
