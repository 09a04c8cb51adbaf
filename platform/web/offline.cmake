# Writes the service worker (sw.js) into the page's folder, run by the build
# after everything else is in place (cmake -P):
#   cmake -DWEB_DIR=DIR -DTEMPLATE=sw.js.in -DCORE="file;file..." -DLATER="file;..." -P offline.cmake
# CORE lists the files the worker keeps when it installs, LATER those it
# keeps when the page has everything. Its cache is named
# after the contents of every file in the folder, so that each build that
# changes any of them brings a new worker and a fresh cache; an unchanged
# build leaves sw.js untouched.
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
configure_file(${TEMPLATE} ${WEB_DIR}/sw.js @ONLY)
