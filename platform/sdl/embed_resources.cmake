# orna_embed_resources(TARGET OUTPUT_DIR TYPE ID FILE [TYPE ID FILE]...)
#
# Gives TARGET the files as the program's resources: once linked, the
# program's file gets them appended as its resource pack (pack-resources,
# platform/posix/resource_pack.h), which the layer's main registers. A change
# to any of the files links the program anew, and so packs it anew. TYPE is
# the numeric resource type (2 bitmap, 10 raw data, 14 icon group).
# ORNA_STRIP_PACKED: strip the program before packing it (the Debian build,
# whose own strip step would otherwise drop the pack).
#
# The web page publishes them beside the program instead (web/publish.cmake).
if(EMSCRIPTEN)
  include(${CMAKE_CURRENT_LIST_DIR}/../web/publish.cmake)
  return()
endif()
function(orna_embed_resources target output_dir)
  set(entries ${ARGN})
  set(files "")
  while(entries)
    list(POP_FRONT entries type id file)
    list(APPEND files ${file})
  endwhile()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${files})
  add_dependencies(${target} pack-resources)
  # Stripping a packed program drops its pack with the symbols, so a build
  # that ships stripped programs strips this one before it is packed.
  set(strip_first "")
  if(ORNA_STRIP_PACKED)
    set(strip_first COMMAND ${CMAKE_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note
                    $<TARGET_FILE:${target}>)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    ${strip_first}
    COMMAND $<TARGET_FILE:pack-resources> $<TARGET_FILE:${target}> $<TARGET_FILE:${target}> ${ARGN}
    COMMENT "Packing the resources into ${target}"
    VERBATIM)
endfunction()
