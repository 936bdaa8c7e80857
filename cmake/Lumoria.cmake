# Shared build rules: compiler cache, warnings, sanitizers, precompiled Qt headers.

find_program(LUMORIA_CCACHE ccache)
if(LUMORIA_CCACHE)
    # Precompiled headers need these sloppiness settings, or ccache never hits.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${LUMORIA_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# GCC calls the sized operator delete that our wiping allocators define; clang only when asked.
# LibRaw's link flags ask for OpenMP; it was built against GCC's runtime, so clang links that one.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsized-deallocation)
    add_link_options(-fopenmp=libgomp)
endif()

if(LUMORIA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Fuzzing: the whole program gets libFuzzer's coverage hooks, and the targets under tests/fuzz link
# libFuzzer's main. Without clang's libFuzzer the targets are replay programs (the normal test build).
set(LUMORIA_LIBFUZZER OFF)
if(LUMORIA_FUZZ)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
    check_cxx_source_compiles("
        #include <cstddef>
        #include <cstdint>
        extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }"
        LUMORIA_HAVE_LIBFUZZER)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND LUMORIA_HAVE_LIBFUZZER)
        set(LUMORIA_LIBFUZZER ON)
        add_compile_options(-fsanitize=fuzzer-no-link)
    else()
        message(WARNING "LUMORIA_FUZZ needs clang with libFuzzer (scripts/fuzz sets it up); "
                        "the fuzz targets are built as replay programs")
    endif()
endif()

# ThreadSanitizer, for the thread code: scripts/test-threads builds the core tests with it and runs
# the thread tests (Qt itself is not built with it, so the rest of the suite is not run this way).
option(LUMORIA_TSAN "Build with ThreadSanitizer" OFF)
if(LUMORIA_TSAN)
    if(LUMORIA_SANITIZE)
        message(FATAL_ERROR "LUMORIA_TSAN and LUMORIA_SANITIZE exclude each other")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Programs export their symbols, so traces name routines even without symbol tables.
set(LUMORIA_PROGRAM_LINK_OPTIONS -rdynamic)

set(LUMORIA_PCH_HEADERS <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
    <memory> <functional> <string> <vector>)

# Position-independent relative relocations packed into one table: a sanitizer build's programs carry
# millions of them (a third of each file), and the test tree must fit a build machine's disk.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" LUMORIA_HAVE_PACKED_RELOCS)
if(LUMORIA_HAVE_PACKED_RELOCS)
    add_link_options(-Wl,-z,pack-relative-relocs)
endif()

# Debug sections compressed in objects and programs: their line tables are a large share of the sanitizer
# test tree, and the sanitizers' symbolizer, gdb and the crash report's backtrace read them compressed.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-gz=zlib LUMORIA_HAVE_COMPRESSED_DEBUG)
if(LUMORIA_HAVE_COMPRESSED_DEBUG)
    add_compile_options(-gz=zlib)
    add_link_options(-gz=zlib)
endif()

# lumoria_precompiled_headers(<target> [TEST])
# With GCC every target reuses one precompiled header (one with GoogleTest's for tests): a header per
# target took 120 MB each in a sanitizer build. Every target compiles with -fPIC last (Qt asks it), so one
# header fits all. clang refuses a header made under other macro definitions, so there each target makes
# its own.
function(lumoria_precompiled_headers name)
    cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
    set(headers ${LUMORIA_PCH_HEADERS})
    set(shared LumoriaPch)
    if(ARG_TEST)
        list(APPEND headers <gtest/gtest.h>)
        set(shared LumoriaTestPch)
    endif()
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_precompile_headers(${name} PRIVATE ${headers})
        return()
    endif()
    if(NOT TARGET ${shared})
        add_library(${shared} OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled_headers.cpp)
        target_link_libraries(${shared} PRIVATE Qt6::Core)
        if(ARG_TEST)
            target_link_libraries(${shared} PRIVATE GTest::gtest GTest::gmock)
        endif()
        target_precompile_headers(${shared} PRIVATE ${headers})
    endif()
    target_precompile_headers(${name} REUSE_FROM ${shared})
endfunction()

# lumoria_library(<name> SOURCES ... [PUBLIC_LINK ...] [PRIVATE_LINK ...])
# A static library whose own folder is its only public include path.
function(lumoria_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LINK;PRIVATE_LINK" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LINK} PRIVATE ${ARG_PRIVATE_LINK})
    lumoria_precompiled_headers(${name})
endfunction()

# lumoria_test(<name> [APP CORE|GUI|WIDGETS] SOURCES ... LINK ...)
# One GoogleTest executable per area, run by CTest under the offscreen platform; APP names the
# Qt application object its main makes (CORE by default; PROGRAM makes none: the test starts the
# program, which makes its own). Each test process runs in a home of its own.
function(lumoria_test name)
    cmake_parse_arguments(ARG "" "APP" "SOURCES;LINK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/TestMain.cpp
        ${PROJECT_SOURCE_DIR}/tests/Support/TestSandbox.cpp)
    if(ARG_APP STREQUAL "WIDGETS")
        target_compile_definitions(${name} PRIVATE LUMORIA_TEST_WIDGETS)
        target_link_libraries(${name} PRIVATE Qt6::Widgets)
    elseif(ARG_APP STREQUAL "PROGRAM")
        # The test runs the program's own start, which makes the application object itself.
        target_compile_definitions(${name} PRIVATE LUMORIA_TEST_PROGRAM)
        target_link_libraries(${name} PRIVATE Qt6::Widgets)
    elseif(ARG_APP STREQUAL "GUI")
        target_compile_definitions(${name} PRIVATE LUMORIA_TEST_GUI)
        target_link_libraries(${name} PRIVATE Qt6::Gui)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/Support)
    # Screenshots for a person to look at go under the test build's own folder.
    target_compile_definitions(${name} PRIVATE LUMORIA_TEST_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/screenshots")
    if(LUMORIA_TSAN)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/tsan_default_options.cpp)
    endif()
    target_link_options(${name} PRIVATE ${LUMORIA_PROGRAM_LINK_OPTIONS})
    lumoria_precompiled_headers(${name} TEST)
    # A hung test fails after five minutes rather than CTest's default 25; the waits inside tests are
    # shorter still.
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300
        DISCOVERY_TIMEOUT 60)
endfunction()

# lumoria_version_info(<program target> <file description>)
# Gives a program its version block: an ELF section ".lumoria_version" read by GetEXEVersionData.
# Layout: "LUMVER1\0", then "key\0value\0" pairs, then one more "\0".
function(lumoria_version_info target description)
    set(LUMORIA_VERSION_DESCRIPTION "${description}")
    set(LUMORIA_VERSION_TARGET "${target}")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_info.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/templates/version_info.cpp.in ${out} @ONLY)
    target_sources(${target} PRIVATE ${out})
endfunction()

# lumoria_uses_decode_helper(<test target>)
# The test loads pictures through the decoding helper of this build tree.
function(lumoria_uses_decode_helper name)
    add_dependencies(${name} lumoria-decode)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/Support/DecodeHelperSupport.cpp)
    target_compile_definitions(${name} PRIVATE LUMORIA_DECODE_HELPER="$<TARGET_FILE:lumoria-decode>")
endfunction()
