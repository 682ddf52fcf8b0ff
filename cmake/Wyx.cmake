# Helpers shared by every folder: modules, test executables, benchmarks and fuzz targets.

if(WYX_SANITIZE)
  add_compile_options(-fsanitize=${WYX_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${WYX_SANITIZE})
endif()
if(WYX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# Every function and object in a section of its own: the programs and modules shipped with a setup
# are linked with --gc-sections, which then leaves out what nothing in them reaches.
add_compile_options(-ffunction-sections -fdata-sections)
if(WYX_WERROR)
  add_compile_options(-Werror)
  # gcc's flow analysis sees sanitizer instrumentation inside libstdc++ (std::regex's
  # std::function states) as "maybe uninitialized": still shown, not fatal, in those builds.
  if(WYX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-error=maybe-uninitialized)
  endif()
endif()

# wyx_add_module(<target> [DEPS <targets or imported libs>...] [FOLDERS <sub-folders>...])
# A static library of every .cpp/.c in the calling folder and in the sub-folders it names (a
# library whose files are kept in folders by kind); headers are included as "folder/name.h" from
# the repository root.
function(wyx_add_module target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;FOLDERS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${more})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# What the shipped programs are stripped of: debug information and symbol table; a sanitizer build
# keeps the symbol table, so that its reports name the functions.
if(WYX_SANITIZE OR WYX_FUZZ)
  set(WYX_STRIP_SHIPPED --strip-debug)
else()
  set(WYX_STRIP_SHIPPED --strip-all)
endif()

# wyx_engine_program(<target>): a program the engine starts, placed beside it (in the engine's
# build folder, when the engine is built, and built with it), linked without the code it never
# reaches and stripped of its debug information and symbol table, as wyxpack ships it beside the
# stripped engine.
function(wyx_engine_program target)
  if(TARGET wyxstub)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/apps/wyxstub)
    add_dependencies(wyxstub ${target})
  endif()
  target_link_options(${target} PRIVATE LINKER:--gc-sections)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_STRIP} ${WYX_STRIP_SHIPPED} $<TARGET_FILE:${target}>
    COMMENT "Stripping ${target}"
    VERBATIM)
endfunction()

# wyx_add_tests(<target> LABEL <label> [LIBS ...] [ENV NAME=VALUE])
# One GoogleTest executable from every .cpp in the calling folder.
function(wyx_add_tests target)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS;ENV" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    WYX_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    WYX_BUILD_DIR="${PROJECT_BINARY_DIR}"
    WYX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # gtest_discover_tests passes a list property on as separate arguments, so one entry only.
  list(LENGTH ARG_ENV env_count)
  if(env_count GREATER 1)
    message(FATAL_ERROR "wyx_add_tests(${target}): ENV takes one NAME=VALUE; set the others in the tests")
  endif()
  gtest_discover_tests(${target}
    PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "${ARG_ENV}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# wyx_add_bench(<target> SOURCES ... LIBS ...): a Google Benchmark program, never run by ctest.
function(wyx_add_bench target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# wyx_add_fuzzer(<target> SOURCES ... LIBS ...): a libFuzzer target with WYX_FUZZ; in the normal
# build the same source as a plain program that replays the target's seed corpus
# (fuzz/corpus/<name>), run as a test of label `fuzz`, so a target that stops compiling or a seed
# that starts crashing fails the build or the tests. wyx.lib is built first (one target opens it).
function(wyx_add_fuzzer target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(libs ${ARG_LIBS})
  if(TARGET wyx_archive_api)
    list(APPEND libs wyx_archive_api)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${libs})
  if(WYX_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    if(NOT TARGET fuzzers)
      add_custom_target(fuzzers)
    endif()
    add_dependencies(fuzzers ${target})
    return()
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay/replay_main.cpp)
  string(REGEX REPLACE "^fuzz_" "" name ${target})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "${target}: no seed corpus in ${corpus}")
  endif()
  add_test(NAME ${target} COMMAND ${target} ${corpus})
  set_tests_properties(${target} PROPERTIES LABELS fuzz)
endfunction()

# wyx_add_each(<prefix> <function>): one program per .cpp of the calling folder, linked with
# every library that exists (used by bench/ and fuzz/).
function(wyx_add_each prefix fn)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(libs)
  foreach(lib wyx_win wyx_ui wyx_msi wyx_iis wyx_support wyx_script wyx_exec wyx_wizard wyx_actions
              vtm_core vtm_report)
    if(TARGET ${lib})
      list(APPEND libs ${lib})
    endif()
  endforeach()
  foreach(src IN LISTS sources)
    get_filename_component(name ${src} NAME_WE)
    cmake_language(CALL ${fn} ${prefix}${name} SOURCES ${src} LIBS ${libs})
  endforeach()
endfunction()
