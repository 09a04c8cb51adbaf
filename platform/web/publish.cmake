# orna_embed_resources(TARGET OUTPUT_DIR TYPE ID FILE [TYPE ID FILE]...) for
# the web page (emscripten): the resources are not linked into the program
# but published beside it, each file gzipped into ORNA_WEB_DIR/data/, and
# listed in the page (index.html) in the order given, which is the order the
# page fetches them in. The program goes into ORNA_WEB_DIR with the page, its
# script and the audio worklet.
function(orna_embed_resources target output_dir)
  set(web_dir ${ORNA_WEB_DIR})
  set(entries ${ARGN})
  set(listed "")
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
    string(APPEND listed "[${type}, ${id}, 'data/${name}.gz']")
  endwhile()
  add_custom_target(${target}_web_data ALL DEPENDS ${outputs})

  set(ORNA_WEB_RESOURCES ${listed})
  configure_file(${ORNA_ROOT}/platform/web/index.html.in ${web_dir}/index.html @ONLY)
  configure_file(${ORNA_ROOT}/platform/web/page.js ${web_dir}/page.js COPYONLY)
  configure_file(${ORNA_ROOT}/platform/web/audio.js ${web_dir}/audio.js COPYONLY)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${web_dir} SUFFIX ".js")
endfunction()
