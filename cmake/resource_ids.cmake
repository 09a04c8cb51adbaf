# Reads the resource ids from assets/art_pack.h, their one home, so that
# the build's resource lists (the resource script, the embedded resources,
# the generated picture files) cannot drift from the program's:
# ORNA_IDR_ICON, ORNA_IDR_WINDOW_SHAPE, ORNA_IDR_SKIN, ORNA_IDR_MODULE,
# ORNA_IDR_GALLERY, ORNA_IDR_TITLE, and ORNA_PICTURE_IDS,
# every id from IDR_PICTURE_FIRST to IDR_PICTURE_LAST.
file(STRINGS ${ORNA_ROOT}/assets/art_pack.h orna_id_lines REGEX "^#define IDR_[A-Z_]+ +[0-9]+")
foreach(line ${orna_id_lines})
  string(REGEX MATCH "^#define IDR_([A-Z_]+) +([0-9]+)" unused "${line}")
  set(ORNA_IDR_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
foreach(name ICON WINDOW_SHAPE SKIN MODULE GALLERY TITLE PICTURE_FIRST PICTURE_LAST)
  if(NOT DEFINED ORNA_IDR_${name})
    message(FATAL_ERROR "assets/art_pack.h defines no IDR_${name}")
  endif()
endforeach()
set(ORNA_PICTURE_IDS "")
foreach(id RANGE ${ORNA_IDR_PICTURE_FIRST} ${ORNA_IDR_PICTURE_LAST})
  list(APPEND ORNA_PICTURE_IDS ${id})
endforeach()
