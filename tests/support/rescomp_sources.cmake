# Tests that compile resources in-process with the resource compiler's own
# code (everything but its main function).
file(GLOB TEST_RESCOMP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/rescomp/*.cpp)
list(FILTER TEST_RESCOMP_SOURCES EXCLUDE REGEX "rescomp_main\\.cpp$")
target_sources(test_${name} PRIVATE ${TEST_RESCOMP_SOURCES})
target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tools/rescomp)
