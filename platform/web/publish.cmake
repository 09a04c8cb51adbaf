# orna_embed_resources(TARGET OUTPUT_DIR TYPE ID FILE [TYPE ID FILE]...) for
# the web page (emscripten): the resources are not linked into the program
# but published beside it, each file gzipped into ORNA_WEB_DIR/data/, and
# listed in the page (index.html) in the order given, which is the order the
# page fetches them in: the pictures after the first (ORNA_PICTURE_IDS) once
# the first has been shown, everything else at once. The program goes into ORNA_WEB_DIR with the page, its
# script and the audio worklet.
function(orna_embed_resources target output_dir)
  set(web_dir ${ORNA_WEB_DIR})
  set(entries ${ARGN})
  set(listed "")
  set(preloads "")
  set(outputs "")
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
    if(listed)
      string(APPEND listed ", ")
    endif()
    # The pictures after the first come later, behind the first picture;
    # everything else is asked for at once, while the page is being read.
    set(later 0)
    list(FIND ORNA_PICTURE_IDS ${id} picture_index)
    if(picture_index GREATER 0)
      set(later 1)
    else()
      string(APPEND preloads "<link rel=\"preload\" href=\"data/${name}.gz\" as=\"fetch\" crossorigin>\n")
    endif()
    string(APPEND listed "[${type}, ${id}, 'data/${name}.gz', ${later}]")
  endwhile()
  add_custom_target(${target}_web_data ALL DEPENDS ${outputs})

  set(ORNA_WEB_RESOURCES ${listed})
  string(STRIP "${preloads}" ORNA_WEB_PRELOADS)
  configure_file(${ORNA_ROOT}/platform/web/index.html.in ${web_dir}/index.html @ONLY)
  configure_file(${ORNA_ROOT}/platform/web/page.js ${web_dir}/page.js COPYONLY)
  configure_file(${ORNA_ROOT}/platform/web/audio.js ${web_dir}/audio.js COPYONLY)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${web_dir} SUFFIX ".js")
endfunction()
