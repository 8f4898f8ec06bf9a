# kovax_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; its tests are discovered one by one for CTest.
# Included by the top-level CMakeLists.txt before any folder that declares tests,
# so that library folders (tests/support) can register their own tests too.
function(kovax_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
        KOVAX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        KOVAX_EXE="$<TARGET_FILE:kovax>"
        KOVAX_LHA_EXE="$<TARGET_FILE:kovax-lha>"
        KOVAX_VERSION="${PROJECT_VERSION}")
    add_dependencies(${name} kovax kovax-lha)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
