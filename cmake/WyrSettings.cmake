# Compiler settings shared by the main project and the fuzz project (fuzz/), which
# builds the engine again with its own instrumentation.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
# Symbols are hidden unless marked for export: the plug-in exports its entry point
# and the document interface classes only.
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# Where every subsystem's headers are found from: "ObjectModel/PdfFrame.h", "OutputStuff.h".
get_filename_component(WYR_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(WYR_INCLUDE_DIRS ${WYR_ROOT}/Source/PdfEngine ${WYR_ROOT}/Source/Include ${WYR_ROOT}/Source)

include(${CMAKE_CURRENT_LIST_DIR}/WyrDependencies.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/WyrTargets.cmake)
