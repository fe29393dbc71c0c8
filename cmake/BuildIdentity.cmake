# Writes the build identity header: the product version and the SHA-256 of the
# program's sources (each file's relative path and content digest, in sorted order).
# Run as a script: cmake -DROOT=<source root> -DVERSION=<x.y.z> -DOUTPUT=<header> -P BuildIdentity.cmake
file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/src/*.cpp ${ROOT}/src/*.c ${ROOT}/src/*.h ${ROOT}/src/*.hpp)
list(SORT sources)
set(manifest "")
foreach(source IN LISTS sources)
  file(SHA256 ${ROOT}/${source} digest)
  string(APPEND manifest "${source} ${digest}\n")
endforeach()
string(SHA256 sha256 "${manifest}")
string(TOLOWER "${sha256}" sha256)

set(text "// Generated at build time; do not edit.\n#pragma once\n\n")
string(APPEND text "#define Z9_BUILD_VERSION L\"${VERSION}\"\n")
string(APPEND text "#define Z9_BUILD_SOURCE_SHA256 L\"${sha256}\"\n")
# Rewritten only when it changes, so an unchanged identity recompiles nothing.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
endif()
if(NOT previous STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
