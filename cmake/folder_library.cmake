# One library per src/ folder, so that an include pointing up the layers does
# not build.
#
# tovimera_folder_library(<folder> [OBJECT] [BELOW <folder>...])
# builds every src/<folder>/*.cpp (new files are picked up at the next build)
# into the library tovimera_<folder>, which links the libraries of the folders
# named BELOW (the ones directly under it). Its include root is a folder of
# links in the build tree holding src/<folder> and every folder below it,
# nothing else: `#include "market/..."` from account finds no "market" there
# and fails to compile. Folders of one tier do not see each other either.

set(TOVIMERA_INCLUDE_ROOTS ${PROJECT_BINARY_DIR}/include_roots)

function(tovimera_folder_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OBJECT" "" "BELOW")
  set(visible ${folder})
  set(linked "")
  foreach(below IN LISTS arg_BELOW)
    get_property(below_visible GLOBAL PROPERTY TOVIMERA_VISIBLE_${below})
    if(NOT below_visible)
      message(FATAL_ERROR "tovimera_folder_library(${folder}): declare ${below} first")
    endif()
    list(APPEND visible ${below_visible})
    list(APPEND linked tovimera_${below})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY TOVIMERA_VISIBLE_${folder} ${visible})

  set(root ${TOVIMERA_INCLUDE_ROOTS}/${folder})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(name IN LISTS visible)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  if(arg_OBJECT)
    add_library(tovimera_${folder} OBJECT ${sources})
  else()
    add_library(tovimera_${folder} STATIC ${sources})
  endif()
  target_include_directories(tovimera_${folder} PUBLIC ${root})
  target_link_libraries(tovimera_${folder} PUBLIC ${linked})
endfunction()
