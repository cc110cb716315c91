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

find_package(Threads REQUIRED)
file(GLOB CORE_SOURCES CONFIGURE_DEPENDS ${MIRVANE_ROOT}/engine/*.cpp ${MIRVANE_ROOT}/scripts/*.cpp)
# The script files' POSIX file layer: its Windows form is scripts/*_win.cpp.
list(FILTER CORE_SOURCES EXCLUDE REGEX "/scripts/(file_io|system_error_text)\\.cpp$")
add_library(mirvane_core STATIC ${CORE_SOURCES})
target_include_directories(mirvane_core PUBLIC ${MIRVANE_ROOT})
target_link_libraries(mirvane_core PUBLIC Threads::Threads PRIVATE advapi32)
