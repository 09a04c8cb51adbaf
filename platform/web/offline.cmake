# Writes the service worker (sw.js) into the page's folder, run by the build
# after everything else is in place (cmake -P):
#   cmake -DWEB_DIR=DIR -DTEMPLATE=sw.js.in -DCORE="file;file..." -DLATER="file;..."
#         -DUNPACKED="data/x.gz=SOURCE;..." -P offline.cmake
# CORE lists the files the worker keeps when it installs, LATER those it
# keeps when the page has everything; UNPACKED names the source of each
# gzipped file, which a host may send unpacked (Content-Encoding: gzip).
# The worker gets the SHA-256 of every file it keeps (and of the unpacked
# source of a gzipped one), and keeps only bytes that match. Its cache is
# named after the contents of every file in the folder, so that each build
# that changes any of them brings a new worker and a fresh cache; an
# unchanged build leaves sw.js untouched.
file(GLOB_RECURSE files RELATIVE ${WEB_DIR} ${WEB_DIR}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(sums "")
foreach(f ${files})
  file(SHA256 ${WEB_DIR}/${f} sum)
  string(APPEND sums "${f} ${sum}\n")
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 ORNA_WEB_VERSION)
function(quoted out)
  list(TRANSFORM ARGN PREPEND "'")
  list(TRANSFORM ARGN APPEND "'")
  string(REPLACE ";" ", " text "${ARGN}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
quoted(ORNA_WEB_CORE ${CORE})
quoted(ORNA_WEB_LATER ${LATER})
# 'file': ['digest', ...], one line each; './' is the page itself.
set(ORNA_WEB_DIGESTS "")
foreach(f ${CORE} ${LATER})
  set(path ${f})
  if(f STREQUAL "./")
    set(path index.html)
  endif()
  file(SHA256 ${WEB_DIR}/${path} sum)
  set(digests "'${sum}'")
  foreach(pair ${UNPACKED})
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 packed)
    list(GET pair 1 source)
    if(packed STREQUAL f)
      file(SHA256 ${source} sum)
      string(APPEND digests ", '${sum}'")
    endif()
  endforeach()
  string(APPEND ORNA_WEB_DIGESTS "  '${f}': [${digests}],\n")
endforeach()
configure_file(${TEMPLATE} ${WEB_DIR}/sw.js @ONLY)
