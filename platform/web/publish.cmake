# orna_embed_resources(TARGET OUTPUT_DIR TYPE ID FILE [TYPE ID FILE]...) for
# the web page (emscripten): the resources are not linked into the program
# but published beside it, each file gzipped into ORNA_WEB_DIR/data/, and
# listed in the page (index.html) in the order given, which is the order the
# page fetches them in: the pictures after the first (ORNA_PICTURE_IDS) once
# the first has been shown, everything else at once. The program goes into ORNA_WEB_DIR with the page, its
# script, the audio worklet, the web app manifest with its icons, the headers
# file for hosts that read one, and the service worker (sw.js, written last by
# offline.cmake: it keeps what the first picture needs when it installs).
function(orna_embed_resources target output_dir)
  set(web_dir ${ORNA_WEB_DIR})
  set(entries ${ARGN})
  set(listed "")
  set(preloads "")
  set(outputs "")
  set(core ./ page.js audio.js orna-viewer.js orna-viewer.wasm orna-viewer.worker.js manifest.webmanifest icon-48.png)
  set(later_files icon-256.png)
  set(unpacked "")
  while(entries)
    list(POP_FRONT entries type id file)
    get_filename_component(name ${file} NAME)
    set(out ${web_dir}/data/${name}.gz)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${web_dir}/data
      COMMAND gzip -9 -n -c ${file} > ${out}
      DEPENDS ${file}
      COMMENT "Compressing ${name} for the page")
    list(APPEND outputs ${out})
    list(APPEND unpacked data/${name}.gz=${file})
    if(listed)
      string(APPEND listed ", ")
    endif()
    # The pictures after the first come later, behind the first picture;
    # everything else is asked for at once, while the page is being read.
    set(later 0)
    list(FIND ORNA_PICTURE_IDS ${id} picture_index)
    if(picture_index GREATER 0)
      set(later 1)
      list(APPEND later_files data/${name}.gz)
    else()
      list(APPEND core data/${name}.gz)
      string(APPEND preloads "<link rel=\"preload\" href=\"data/${name}.gz\" as=\"fetch\" crossorigin>\n")
    endif()
    string(APPEND listed "[${type}, ${id}, 'data/${name}.gz', ${later}]")
  endwhile()
  
  set(ORNA_WEB_RESOURCES ${listed})
  string(STRIP "${preloads}" ORNA_WEB_PRELOADS)
  configure_file(${ORNA_ROOT}/platform/web/index.html.in ${web_dir}/index.html @ONLY)
  configure_file(${ORNA_ROOT}/platform/web/page.js ${web_dir}/page.js COPYONLY)
  configure_file(${ORNA_ROOT}/platform/web/audio.js ${web_dir}/audio.js COPYONLY)
  configure_file(${ORNA_ROOT}/platform/web/manifest.webmanifest ${web_dir}/manifest.webmanifest COPYONLY)
  configure_file(${ORNA_ROOT}/platform/web/_headers ${web_dir}/_headers COPYONLY)
  foreach(size 48 256)
    add_custom_command(OUTPUT ${web_dir}/icon-${size}.png
      COMMAND ${CMAKE_COMMAND} -E copy ${ORNA_ASSET_DIR}/icon_${size}.png ${web_dir}/icon-${size}.png
      DEPENDS ${ORNA_ASSET_DIR}/icon_${size}.png)
    list(APPEND outputs ${web_dir}/icon-${size}.png)
  endforeach()
  # Runs at every build, after the program and the data: sw.js changes only
  # when something in the folder did.
  add_custom_target(${target}_web_offline ALL
    COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${web_dir} -DTEMPLATE=${ORNA_ROOT}/platform/web/sw.js.in
            "-DCORE=${core}" "-DLATER=${later_files}" "-DUNPACKED=${unpacked}" -P ${ORNA_ROOT}/platform/web/offline.cmake
    VERBATIM)
  add_dependencies(${target}_web_offline ${target} ${target}_web_data)
  add_custom_target(${target}_web_data ALL DEPENDS ${outputs})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${web_dir} SUFFIX ".js")
endfunction()
