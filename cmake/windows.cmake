# The Windows build: Install.exe, its tools and the tests that run under Wine.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")
enable_language(RC)

# Windows Vista is the oldest system the manifest declares: its headers' version keeps every newer
# function and flag out of the program unnoticed.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                        _WIN32_WINNT=0x0600 WINVER=0x0600 _WIN32_IE=0x0700)
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-cast-function-type)
set(STATIC_LINK -static -static-libgcc -static-libstdc++)

set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# A 32-bit program runs through "wine"; a 64-bit one through the 64-bit loader itself, which also
# works on machines whose kernel cannot run 32-bit code (see README, "Test flavour").
if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND EXISTS /usr/lib/wine/wine64)
    set(WINE_LOADER /usr/lib/wine/wine64)
else()
    set(WINE_LOADER wine)
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
# On Windows itself the test programs run directly and the Wine scenarios are left out.
if(CMAKE_HOST_WIN32)
    set(TEST_LAUNCHER "")
else()
    set(TEST_LAUNCHER ${WINE_RUN})
endif()

# Every Windows source of the layers goes into one library; the program and the tests link it.
# A layer may group its sources in folders by job (install/run, install/copy, ...); its "portable"
# folder is the platform-free part, listed above.
set(LAYER_GLOBS)
foreach(layer ${LAYERS})
    list(APPEND LAYER_GLOBS ${CMAKE_SOURCE_DIR}/${layer}/*.cpp ${CMAKE_SOURCE_DIR}/${layer}/*/*.cpp)
endforeach()
file(GLOB LAYER_SOURCES CONFIGURE_DEPENDS ${LAYER_GLOBS})
list(FILTER LAYER_SOURCES EXCLUDE REGEX "/portable/")
add_library(InstallLib STATIC ${LAYER_SOURCES} ${PORTABLE_SOURCES})
target_include_directories(InstallLib PUBLIC ${CMAKE_SOURCE_DIR})
# Only DLLs the system always takes from its own folder (the KnownDLLs, and comctl32 through the
# manifest) may be imported: an import is resolved before the program's first instruction, where a
# DLL beside the program would be found first. Everything else is loaded at run time from the
# system folder (framework/DllSearch.h); tests/imports/check_imports.sh keeps it so.
target_link_libraries(InstallLib PUBLIC
    comctl32 shell32 shlwapi ole32 oleaut32 uuid advapi32 gdi32 user32 kernel32 comdlg32)

# Resources: the manifest, the string table, the INFO document, the pictures and the glyphs.
file(GLOB RESOURCE_DEPENDS CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/resources/*.rc ${CMAKE_SOURCE_DIR}/resources/*.manifest
     ${CMAKE_SOURCE_DIR}/resources/*.rtf ${CMAKE_SOURCE_DIR}/resources/*.ico
     ${CMAKE_SOURCE_DIR}/resources/*/*.png ${CMAKE_SOURCE_DIR}/resources/*.h)
list(APPEND RESOURCE_DEPENDS ${CMAKE_BINARY_DIR}/generated/common/Version.h)
set(INSTALL_RC ${CMAKE_SOURCE_DIR}/resources/Install.rc)
set_source_files_properties(${INSTALL_RC} PROPERTIES OBJECT_DEPENDS "${RESOURCE_DEPENDS}")

add_executable(Install WIN32 ${CMAKE_SOURCE_DIR}/app/Install.cpp ${INSTALL_RC})
target_link_libraries(Install PRIVATE InstallLib ${STATIC_LINK})
target_link_options(Install PRIVATE -municode -s)

# Small programs of ours, a folder each in a group of tools/: the GUI driver and the probes of the
# tests (drivers/), the medium's stand-ins (media/), the timers of the benches (bench/).
file(GLOB TOOL_PROGRAMS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*/*/main.cpp)
foreach(src ${TOOL_PROGRAMS})
    get_filename_component(dir ${src} DIRECTORY)
    get_filename_component(name ${dir} NAME)
    file(GLOB tool_sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    add_executable(${name} ${tool_sources})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${STATIC_LINK} user32 gdi32 comctl32 shell32 ole32)
    target_link_options(${name} PRIVATE -municode)
endforeach()
# The timer of the run's parts (tools/bench/bench-parts.sh) calls the engine itself.
target_link_libraries(timeparts PRIVATE InstallLib)

# GoogleTest, built for Windows.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# One test program per folder of tests/win; CTest runs each test suite of it under Wine.
file(GLOB WIN_TEST_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*)
foreach(dir ${WIN_TEST_DIRS})
    get_filename_component(name ${dir} NAME)
    if(NOT IS_DIRECTORY ${dir} OR name STREQUAL "support")
        continue()
    endif()
    file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.rc)
    if(NOT test_sources)
        continue()
    endif()
    set(target win_${name}_tests)
    file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/support/*.cpp)
    add_executable(${target} ${test_sources} ${support_sources}
                   ${INSTALL_RC})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/win)
    target_link_libraries(${target} PRIVATE InstallLib gtest ${STATIC_LINK})
    target_link_options(${target} PRIVATE -municode)
    add_test(NAME ${target} COMMAND ${TEST_LAUNCHER} $<TARGET_FILE:${target}> --gtest_color=no)
    set_tests_properties(${target} PROPERTIES TIMEOUT 600 LABELS wine)
    # The window tests press keys and check the keyboard focus: with two programs' windows on one
    # display, each could take the focus from the other, so they run alone.
    if(name STREQUAL "wizard" OR name STREQUAL "ui" OR name STREQUAL "framework")
        set_tests_properties(${target} PROPERTIES RUN_SERIAL TRUE)
    endif()
    # The shell tests point the user's shell folders (the desktop among them) elsewhere in the
    # shared prefix's registry, and the shell writes its own values back there whenever another
    # program of that prefix asks for a known folder, as the uninstaller's tests do: not at once.
    if(name STREQUAL "shell" OR name STREQUAL "install")
        set_tests_properties(${target} PROPERTIES RESOURCE_LOCK wine_shell_folders)
    endif()
endforeach()

# End-to-end scenarios: shell scripts that drive the real Install.exe under Wine. A scenario that
# cannot run here (no root for a mount, no FUSE) ends with exit code 77 (e2e_skip in
# tests/e2e/lib.sh), which CTest reports as skipped, and leaves its reason in skipped/.
file(GLOB E2E_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.sh)
if(CMAKE_HOST_WIN32)
    set(E2E_SCRIPTS "")
endif()
list(FILTER E2E_SCRIPTS EXCLUDE REGEX "/lib\\.sh$")
foreach(script ${E2E_SCRIPTS})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME e2e_${name} COMMAND sh ${script})
    set_tests_properties(e2e_${name} PROPERTIES TIMEOUT 900 LABELS e2e RUN_SERIAL TRUE SKIP_RETURN_CODE 77
        ENVIRONMENT "BUILD_DIR=${CMAKE_BINARY_DIR};SOURCE_DIR=${CMAKE_SOURCE_DIR};WINE_RUN=${WINE_RUN}")
endforeach()

# The marker DLL of the planted-DLL scenario: copied under system DLLs' names, it records each load.
add_library(markerdll SHARED ${CMAKE_SOURCE_DIR}/tests/markerdll/MarkerDll.cpp)
set_target_properties(markerdll PROPERTIES PREFIX "")
target_link_libraries(markerdll PRIVATE -static-libgcc -static-libstdc++)

# The version resource of the built program, read back through the system's version library:
# the version numbers from the project's version, the names as the resource writes them.
add_test(NAME version_resource COMMAND ${TEST_LAUNCHER} $<TARGET_FILE:verinfo> $<TARGET_FILE:Install>
    FIXED=${PRODUCT_VERSION} FileVersion=${PRODUCT_VERSION} ProductVersion=${PRODUCT_VERSION}
    OriginalFilename=Install.exe InternalName=Install Translation=041904b0
    "CompanyName=ООО «Образец-Мед»" "LegalCopyright=© ООО «Образец-Мед»" "ProductName=Торвейн - Vozire")
set_tests_properties(version_resource PROPERTIES TIMEOUT 120 LABELS wine)

# Signing a release with tools/signing/sign.sh and a throwaway certificate; the signed program is run.
if(NOT CMAKE_HOST_WIN32)
    add_test(NAME sign_release COMMAND sh ${CMAKE_SOURCE_DIR}/tests/signing/sign_release.sh
             $<TARGET_FILE:Install> ${CMAKE_BINARY_DIR}/sign-release ${WINE_RUN})
    set_tests_properties(sign_release PROPERTIES TIMEOUT 300 LABELS wine SKIP_RETURN_CODE 77)
endif()

# The shipped program imports only DLLs that Windows takes from its own folder.
add_test(NAME import_table COMMAND sh ${CMAKE_SOURCE_DIR}/tests/imports/check_imports.sh ${CMAKE_OBJDUMP}
         $<TARGET_FILE:Install>)
set_tests_properties(import_table PROPERTIES TIMEOUT 60)

# The sample medium and its Windows Installer package (tools/media/make-medium.sh, tools/media/make-msi.sh):
# build/<flavour>/sample-medium/ and sample-medium.msi, made with every full build where wixl and
# msibuild are there (tools/build/bootstrap.sh installs them).
if(NOT CMAKE_HOST_WIN32)
    find_program(WIXL_PROGRAM wixl)
    find_program(MSIBUILD_PROGRAM msibuild)
    if(WIXL_PROGRAM AND MSIBUILD_PROGRAM)
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/sample-medium.msi
            COMMAND sh ${CMAKE_SOURCE_DIR}/tools/media/make-medium.sh ${CMAKE_BINARY_DIR}/sample-medium ${CMAKE_BINARY_DIR}
            COMMAND sh ${CMAKE_SOURCE_DIR}/tools/media/make-msi.sh ${CMAKE_BINARY_DIR}/sample-medium
                    ${CMAKE_BINARY_DIR}/sample-medium.msi
            DEPENDS Install FTDIDriverInstall ${CMAKE_SOURCE_DIR}/tools/media/make-medium.sh ${CMAKE_SOURCE_DIR}/tools/media/make-msi.sh
            COMMENT "The sample medium and its Windows Installer package"
            VERBATIM)
        add_custom_target(sample_msi ALL DEPENDS ${CMAKE_BINARY_DIR}/sample-medium.msi)
    else()
        message(STATUS "wixl or msibuild is missing: no sample Windows Installer package (tools/build/bootstrap.sh)")
    endif()
endif()
