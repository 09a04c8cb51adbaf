# Cross build for 64-bit Windows, from the same sources as the 32-bit one.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORNA_MINGW_PREFIX x86_64-w64-mingw32)
# Every x86-64 processor has SSE2 and uses it for doubles: plain IEEE
# arithmetic without asking.
set(ORNA_MINGW_CXX_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
