# Every area of src/ is a static library, velmora_<area>, built from src/<area>/**/*.cpp and
# linked to the areas it uses. An area's headers are reached as "<area>/…" through an include
# folder of its own that holds that area alone, so a file sees the headers of its own area and
# of those its target links, and an include of any other area does not compile.
# Used by the main build and by the fuzz build (fuzz/CMakeLists.txt).
get_filename_component(VELMORA_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

# velmora_headers(<target> <name> <folder>): the target's users include <folder>'s headers as
# "<name>/…", and nothing else through it.
function(velmora_headers target name folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# velmora_area(<area> [PLAIN] [USES <area>...] [LIBS <library>...] [RESOURCES <qrc>...])
# PLAIN: an area without Qt, which moc and rcc skip.
function(velmora_area area)
  cmake_parse_arguments(ARG "PLAIN" "" "USES;LIBS;RESOURCES" ${ARGN})
  set(folder ${VELMORA_SOURCE_DIR}/src/${area})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  # An executable's entry (app/main.cpp) is not part of the library.
  list(REMOVE_ITEM sources ${folder}/main.cpp)
  add_library(velmora_${area} STATIC ${sources} ${ARG_RESOURCES})
  velmora_headers(velmora_${area} ${area} ${folder})
  if(NOT ARG_PLAIN)
    set_target_properties(velmora_${area} PROPERTIES AUTOMOC ON AUTORCC ON)
    # No implicit QString/QByteArray → char * or QString → QUrl conversions, no Q_FOREACH.
    target_compile_definitions(velmora_${area} PRIVATE QT_NO_CAST_TO_ASCII
      QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING QT_NO_FOREACH)
  endif()
  list(TRANSFORM ARG_USES PREPEND velmora_)
  target_link_libraries(velmora_${area} PUBLIC ${ARG_USES} ${ARG_LIBS})
endfunction()
