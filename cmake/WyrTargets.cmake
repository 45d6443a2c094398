# wyr_library(NAME DIR [DEPS ...])
# A static library of every .cpp/.c file directly in DIR; a folder that holds no
# source yet still gives a (empty) library so that the link lines stay the same.
# The library and the libraries it names are recorded (global properties
# WYR_LIBRARIES and WYR_LIBRARY_DEPS_<NAME>) for the check of the link dependencies.
function(wyr_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${WYR_INCLUDE_DIRS})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY WYR_LIBRARIES ${name})
  set_property(GLOBAL PROPERTY WYR_LIBRARY_DEPS_${name} ${ARG_DEPS})
endfunction()
