# Settings every target of the project shares.

# Link the GCC runtime, libstdc++ and winpthread statically: a deliverable then
# imports nothing but Windows system DLLs (and libVLC).
add_link_options(-static -static-libgcc)
add_link_options($<$<LINK_LANGUAGE:CXX>:-static-libstdc++>)

# Our own targets opt in to warnings and the Windows API defaults; third-party code
# (GoogleTest) is built as it ships.
function(z9_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_compile_definitions(${target} PRIVATE
    UNICODE _UNICODE NOMINMAX
    _WIN32_WINNT=0x0A00 WINVER=0x0A00 NTDDI_VERSION=0x0A000006)
endfunction()

# Every .c/.cpp below each listed folder, so that adding a component needs no edit here.
function(z9_collect_sources out)
  set(found)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE part CONFIGURE_DEPENDS
      ${dir}/*.cpp ${dir}/*.c ${dir}/*.h ${dir}/*.hpp)
    list(APPEND found ${part})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
