# lyr_add_gtest(<target> SOURCES ... [LIBS ...] [LABELS ...] [GUI] [TIMEOUT s])
#
# One GoogleTest binary per library. Tests are discovered when ctest runs, so a
# build never executes test code. Every test runs offscreen with its own
# settings and data folders (see test/support/TestHome.h).
find_package(GTest REQUIRED)
include(GoogleTest)

# Sanitizer builds run several times slower; scripts/sanitize raises this.
set(LYR_TEST_TIMEOUT_FACTOR 1 CACHE STRING "Multiplies every test's time limit")

function(lyr_add_gtest target)
    cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    if(ARG_GUI)
        target_link_libraries(${target} PRIVATE lyrtestmain_gui)
    else()
        target_link_libraries(${target} PRIVATE lyrtestmain_core)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} lyrtestsupport GTest::gtest GTest::gmock)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${LYR_TEST_TIMEOUT_FACTOR}")
    math(EXPR discovery_timeout "60 * ${LYR_TEST_TIMEOUT_FACTOR}")
    set(env
        "QT_QPA_PLATFORM=offscreen"
        "LYR_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        "LYR_BINARY_DIR=${PROJECT_BINARY_DIR}")
    if(TARGET lyr-sim)
        list(APPEND env "LYR_SIM=$<TARGET_FILE:lyr-sim>")
    endif()
    if(TARGET lyr-admin)
        list(APPEND env "LYR_ADMIN=$<TARGET_FILE:lyr-admin>")
    endif()
    if(TARGET lyr)
        list(APPEND env "LYR_APP=$<TARGET_FILE:lyr>")
    endif()
    # gtest_discover_tests flattens its PROPERTIES, so an ENVIRONMENT list
    # would keep only its first entry; the variables reach the tests (and the
    # listing of the tests) through env(1) in front of the test program.
    set(launcher env ${env})
    if(LYR_ASAN OR LYR_TSAN)
        # Names each sanitizer report after its test (see scripts/sanitize).
        list(PREPEND launcher ${PROJECT_SOURCE_DIR}/scripts/sanitize.d/run-test)
    endif()
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${launcher})
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT ${discovery_timeout}
        PROPERTIES
            LABELS "${target};${ARG_LABELS}"
            TIMEOUT ${ARG_TIMEOUT})
endfunction()
