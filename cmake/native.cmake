# The native build: the platform-free sources and their tests under the sanitizers.
set(SANITIZE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_compile_options(-Wall -Wextra)

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(Portable STATIC ${PORTABLE_SOURCES})
target_include_directories(Portable PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(Portable PUBLIC ${SANITIZE})
target_link_options(Portable PUBLIC ${SANITIZE})

file(GLOB NATIVE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*.cpp)
add_executable(native_tests ${NATIVE_TESTS})
target_link_libraries(native_tests PRIVATE Portable gtest gtest_main)
add_test(NAME native_tests COMMAND native_tests --gtest_color=no)

# Replay of the fuzz corpora: each target of tests/fuzz/ linked with a main that feeds it every
# file of its corpus once (tools/checks/fuzz.sh does the fuzzing itself, with clang).
file(GLOB FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
foreach(src ${FUZZ_TARGETS})
    get_filename_component(name ${src} NAME_WE)
    add_executable(replay_${name} ${src} ${CMAKE_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp)
    target_link_libraries(replay_${name} PRIVATE Portable)
    add_test(NAME ${name} COMMAND replay_${name} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
endforeach()

# The FUSE medium of the end-to-end scenarios checked on this machine; skipped (exit code 77, the
# reason in skipped/) where FUSE or root is missing.
add_test(NAME fusemedium_selftest COMMAND sh ${CMAKE_SOURCE_DIR}/tools/media/fusemedium-selftest.sh)
set_tests_properties(fusemedium_selftest PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
    ENVIRONMENT "SKIP_DIR=${CMAKE_BINARY_DIR}/skipped")

# Native benchmarks (not tests): tools/bench/*.cpp, each its own program.
add_library(PortableFast STATIC ${PORTABLE_SOURCES})
target_include_directories(PortableFast PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(PortableFast PRIVATE -O2)
file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/bench/*.cpp)
foreach(src ${BENCH_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(bench_${name} ${src})
    target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(bench_${name} PRIVATE PortableFast)
endforeach()
