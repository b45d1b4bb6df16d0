# zel_test(<name> [STATIC_PLATFORM] [LONG [COMPUTES]] SOURCES ... [LIBS ...] [PROPERTIES ...])
# One GoogleTest executable; tests are listed at test time so the build does
# not run every test binary once just to enumerate it. PROPERTIES are set on
# each of its tests (fixtures, resource locks). STATIC_PLATFORM links the
# platform's static variant, for a program that calls the layer below what
# it exports and loads no module (see platform/CMakeLists.txt). LONG: its
# tests take up to minutes each (the end-to-end ones); ctest starts them
# before the short ones, which then fill the gaps, so a run does not end
# waiting on a long test that started last. They spend that time waiting
# (on the line, the simulator's lateness, time-outs, the programs they
# start), not computing: every other test holds a slot of the processors'
# resource ("cpus", of which scripts/test gives as many slots as it runs
# tests at once), a LONG one none, so that more places can be given to the
# waiting tests alone. A ctest without a resource file runs all alike. COMPUTES: a
# LONG program whose tests compute all the same (in this process, on the
# virtual clock), which keeps its slot.
function(zel_test name)
  cmake_parse_arguments(T "STATIC_PLATFORM;LONG;COMPUTES" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  set(cost RESOURCE_GROUPS cpus:1)
  if(T_LONG)
    set(cost COST 100)
    if(T_COMPUTES)
      list(APPEND cost RESOURCE_GROUPS cpus:1)
    endif()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock zeltestmain Threads::Threads)
  if(T_STATIC_PLATFORM)
    set_target_properties(${name} PROPERTIES ZEL_STATIC_PLATFORM ON)
    target_link_libraries(${name} PRIVATE zelplatform zelplatformguard)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Each test carries its program's name as a label, so a leg of CI can run
  # the tests of some programs (ctest -L). A skipped test exits with 77
  # (tests/support/testmain.cpp; under CI it fails instead).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES ENVIRONMENT "ZELDTM_BIN=${ZEL_BIN_DIR}" LABELS ${name} SKIP_RETURN_CODE 77 ${cost} ${T_PROPERTIES})
  set_property(GLOBAL APPEND PROPERTY ZEL_TEST_PROGRAMS ${name})
endfunction()

# The file and product version of every deliverable of the system.
set(ZEL_DELIVERABLE_VERSION 1.6.1.0)
set(ZEL_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# zel_deliverable(<name> SOURCES ... [LIBS ...])
# A COM in-process server: a shared library that exports only its Dll* entry
# points (and what it marks exported itself), so two deliverables built from
# the same framework sources never bind to each other's copies.
function(zel_deliverable name)
  cmake_parse_arguments(D "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${D_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  target_link_libraries(${name} PRIVATE ${D_LIBS} zelplatform)
  # The system's own servers (not the tests' fakes) are part of what the
  # main job builds, and each carries its project name (string 100) and its
  # version record.
  file(RELATIVE_PATH _zel_folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT _zel_folder MATCHES "^tests(/|$)")
    set_property(GLOBAL APPEND PROPERTY ZEL_DELIVERABLES ${name})
    set(ZEL_DELIVERABLE_NAME ${name})
    configure_file(${ZEL_CMAKE_DIR}/DeliverableResources.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.cpp @ONLY)
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.cpp)
  endif()
endfunction()

# zel_platform_part(<part> SOURCES ... [LIBS ...])
# One folder of the platform layer, compiled once into the objects of both
# variants of the platform library.
function(zel_platform_part part)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(platform_${part} OBJECT ${P_SOURCES})
  target_include_directories(platform_${part} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(platform_${part} PUBLIC Threads::Threads ${P_LIBS})
  # Only what is marked ZEL_PLATFORM_API leaves the library.
  set_target_properties(platform_${part} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
