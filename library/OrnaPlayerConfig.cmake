# find_package(OrnaPlayer): the targets orna::player (the shared library)
# and orna::player_static, each with the directory of <orna/player.h>.
include(${CMAKE_CURRENT_LIST_DIR}/OrnaPlayerTargets.cmake)
