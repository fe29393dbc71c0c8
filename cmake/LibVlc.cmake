# The program side of libVLC 4: target z9::libvlc gives the include folder with the
# vlc/ headers and the import library of libvlc.dll.
#
# By default the headers are the project's own declarations (include/vlc) and the
# import library is made from cmake/libvlc.def with the cross dlltool, so the program
# links against libvlc.dll exactly as it would with the SDK. With Z9_LIBVLC_SDK set
# to a real libVLC 4 SDK folder (include/vlc/*.h, lib/libvlc.dll.a or lib/libvlc.lib)
# the same sources build against that SDK instead.
set(Z9_LIBVLC_SDK "" CACHE PATH "Folder of a real libVLC 4 SDK; empty uses the project's declarations")

# The libVLC source revision of the runtime that ships beside the program. The runtime
# probes accept a marker binding only when its "commit" names this revision; the
# stand-in runtime's markers are written with it.
set(Z9_PINNED_LIBVLC_REVISION "5e7c1a0d93b24f6e8a17c3d05b9e2f4a6c8d1e3f" CACHE STRING
  "libVLC source revision (40 lowercase hexadecimal digits) the shipped runtime was built from")
string(LENGTH "${Z9_PINNED_LIBVLC_REVISION}" Z9_PINNED_REVISION_LENGTH)
if(NOT Z9_PINNED_LIBVLC_REVISION MATCHES "^[0-9a-f]+$" OR NOT Z9_PINNED_REVISION_LENGTH EQUAL 40)
  message(FATAL_ERROR "Z9_PINNED_LIBVLC_REVISION must be 40 lowercase hexadecimal digits, not '${Z9_PINNED_LIBVLC_REVISION}'")
endif()

add_library(z9_libvlc INTERFACE)
add_library(z9::libvlc ALIAS z9_libvlc)

if(Z9_LIBVLC_SDK)
  find_library(Z9_LIBVLC_IMPORT NAMES libvlc.dll.a libvlc.lib vlc
    PATHS ${Z9_LIBVLC_SDK}/lib ${Z9_LIBVLC_SDK}/sdk/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_path(Z9_LIBVLC_INCLUDE vlc/libvlc.h
    PATHS ${Z9_LIBVLC_SDK}/include ${Z9_LIBVLC_SDK}/sdk/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT Z9_LIBVLC_IMPORT OR NOT Z9_LIBVLC_INCLUDE)
    message(FATAL_ERROR "Z9_LIBVLC_SDK=${Z9_LIBVLC_SDK} holds no include/vlc/libvlc.h or lib/libvlc import library")
  endif()
  target_include_directories(z9_libvlc SYSTEM INTERFACE ${Z9_LIBVLC_INCLUDE})
  target_link_libraries(z9_libvlc INTERFACE ${Z9_LIBVLC_IMPORT})
else()
  set(Z9_LIBVLC_DEF ${CMAKE_CURRENT_LIST_DIR}/libvlc.def)
  set(Z9_LIBVLC_IMPORT ${CMAKE_BINARY_DIR}/libvlc-import/libvlc.dll.a)
  add_custom_command(OUTPUT ${Z9_LIBVLC_IMPORT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/libvlc-import
    COMMAND ${CMAKE_DLLTOOL} --input-def ${Z9_LIBVLC_DEF} --dllname libvlc.dll
            --output-lib ${Z9_LIBVLC_IMPORT}
    DEPENDS ${Z9_LIBVLC_DEF}
    COMMENT "Import library of libvlc.dll from libvlc.def"
    VERBATIM)
  add_custom_target(z9_libvlc_import_library DEPENDS ${Z9_LIBVLC_IMPORT})
  target_include_directories(z9_libvlc INTERFACE ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(z9_libvlc INTERFACE ${Z9_LIBVLC_IMPORT})
  add_dependencies(z9_libvlc z9_libvlc_import_library)
endif()
