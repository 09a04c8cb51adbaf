# orna_embed_resources(TARGET OUTPUT_DIR TYPE ID FILE [TYPE ID FILE]...) for
# the web page (emscripten): the resources are not linked into the program
# but published beside it. Two folders come of it:
# - the kit, ${CMAKE_BINARY_DIR}/orna-viewer-page: the program, the page's
#   scripts and headers file, the icons and the page's templates, from which
#   orna-pack makes the page of any art pack;
# - the page, ORNA_WEB_DIR, which page-write (tools/page_write.h, built here
#   for the build host) makes from the kit and these resources, exactly as
#   orna-pack makes a pack's: each resource gzipped into data/, listed in
#   index.html in the order given (the order the page fetches them in), and
#   the service worker that keeps them.
function(orna_embed_resources target output_dir)
  set(kit ${CMAKE_BINARY_DIR}/orna-viewer-page)
  set(web_dir ${ORNA_WEB_DIR})
  set(files "")
  set(entries ${ARGN})
  while(entries)
    list(POP_FRONT entries type id file)
    list(APPEND files ${file})
  endwhile()

  set(kit_files "")
  foreach(name page.js audio.js _headers index.html.in sw.js.in manifest.webmanifest.in)
    configure_file(${ORNA_ROOT}/platform/web/${name} ${kit}/${name} COPYONLY)
    list(APPEND kit_files ${kit}/${name})
  endforeach()
  configure_file(${ORNA_ROOT}/LICENSE ${kit}/LICENSE COPYONLY)
  list(APPEND kit_files ${kit}/LICENSE)
  foreach(size 48 256)
    add_custom_command(OUTPUT ${kit}/icon-${size}.png
      COMMAND ${CMAKE_COMMAND} -E copy ${ORNA_ASSET_DIR}/icon_${size}.png ${kit}/icon-${size}.png
      DEPENDS ${ORNA_ASSET_DIR}/icon_${size}.png)
    list(APPEND kit_files ${kit}/icon-${size}.png)
  endforeach()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${kit} SUFFIX ".js")

  find_program(ORNA_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
  set(writer ${CMAKE_BINARY_DIR}/host/page-write)
  set(writer_sources tools/page_write.cpp tools/page_write_main.cpp tools/resource_pack_write.cpp viewer/gallery.cpp)
  list(TRANSFORM writer_sources PREPEND ${ORNA_ROOT}/)
  add_custom_command(
    OUTPUT ${writer}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND ${ORNA_HOST_CXX} -O2 -std=c++17 -I${ORNA_ROOT} -o ${writer} ${writer_sources} -lz -lcrypto -pthread
    DEPENDS ${writer_sources} ${ORNA_ROOT}/tools/page_write.h ${ORNA_ROOT}/assets/art_pack.h
    COMMENT "Building page-write for the build host")

  # sw.js is the last file the page gets: it stands for the whole folder.
  add_custom_command(
    OUTPUT ${web_dir}/sw.js
    COMMAND ${writer} ${kit} ${web_dir} ${ARGN}
    DEPENDS ${writer} ${target} ${kit_files} ${files}
    COMMENT "Writing the page into ${web_dir}"
    VERBATIM)
  add_custom_target(${target}_web_page ALL DEPENDS ${web_dir}/sw.js)
endfunction()
