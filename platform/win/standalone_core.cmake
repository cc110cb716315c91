# The core library, as engine/ and scripts/ define it in the main project, for this folder built on
# its own.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
add_compile_options(-Wall -Wextra)

get_filename_component(MIRVANE_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/../.. ABSOLUTE)

# The same core library as the main project's: engine/ and scripts/ with the Windows file layer.
add_subdirectory(${MIRVANE_ROOT}/engine ${CMAKE_BINARY_DIR}/engine)
add_subdirectory(${MIRVANE_ROOT}/scripts ${CMAKE_BINARY_DIR}/scripts)
