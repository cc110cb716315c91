# Tests of the back end and the engine. Cross-built, they run under Wine (the toolchain file names
# it the emulator). GoogleTest is built from source where there is one (Debian's googletest package
# puts it in /usr/src/googletest), else taken as installed (MSYS2's gtest).
set(GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source folder")
if(EXISTS ${GOOGLETEST_SOURCE}/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()

enable_testing()

# One test per program: each Wine start costs a fraction of a second.
add_executable(mirvane_win_tests
    ${MIRVANE_ROOT}/tests/win/backend_test.cpp
    ${MIRVANE_ROOT}/tests/win/hooks_test.cpp
    ${MIRVANE_ROOT}/tests/win/script_files_test.cpp
    ${MIRVANE_ROOT}/tests/win/synthesizer_test.cpp
    ${MIRVANE_ROOT}/tests/win/tick_time_test.cpp
    ${MIRVANE_ROOT}/tests/win/vkeys_test.cpp)
target_link_libraries(mirvane_win_tests PRIVATE mirvane_win GTest::gtest GTest::gtest_main)
target_include_directories(mirvane_win_tests PRIVATE ${MIRVANE_ROOT}/tests)
target_compile_definitions(mirvane_win_tests PRIVATE ${MIRVANE_WIN_DEFINITIONS})
add_test(NAME mirvane_win_tests COMMAND mirvane_win_tests)

# The engine's tests. Those of the script format compare with files that python3 makes, through a
# POSIX pipe: they run in the native build only; the script files' Windows layer has its own tests
# among the back end's (tests/win/script_files_test.cpp).
add_executable(mirvane_core_tests
    ${MIRVANE_ROOT}/tests/engine/action_test.cpp
    ${MIRVANE_ROOT}/tests/engine/clock_test.cpp
    ${MIRVANE_ROOT}/tests/engine/keys_test.cpp
    ${MIRVANE_ROOT}/tests/engine/playback_step_test.cpp
    ${MIRVANE_ROOT}/tests/engine/player_test.cpp
    ${MIRVANE_ROOT}/tests/engine/recorder_test.cpp
    ${MIRVANE_ROOT}/tests/engine/repeat_count_test.cpp
    ${MIRVANE_ROOT}/tests/engine/spin_margin_test.cpp)
target_link_libraries(mirvane_core_tests PRIVATE mirvane_core GTest::gtest GTest::gtest_main GTest::gmock)
target_include_directories(mirvane_core_tests PRIVATE ${MIRVANE_ROOT}/tests)
target_compile_definitions(mirvane_core_tests PRIVATE MIRVANE_TEST_DATA="${MIRVANE_ROOT}/tests/data")
add_test(NAME mirvane_core_tests COMMAND mirvane_core_tests)
set_tests_properties(mirvane_win_tests mirvane_core_tests PROPERTIES TIMEOUT 300)

# Benchmark programs of the Windows back end (bench/win_*.cpp), built as bench_<name>.
foreach(name win_wait_precision)
    add_executable(bench_${name} ${MIRVANE_ROOT}/bench/${name}.cpp)
    target_link_libraries(bench_${name} PRIVATE mirvane_win)
    target_compile_definitions(bench_${name} PRIVATE ${MIRVANE_WIN_DEFINITIONS})
endforeach()
# Under Wine the tests need a display and, best, a prefix of their own: .ci/windows-tests sets both
# up and runs ctest.
