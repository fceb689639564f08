# The form manager benchmark compiles its form with the resource compiler's
# own code and hands it to the loader as a loose resource file.
file(GLOB FORMMAN_BENCH_RESCOMP CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/rescomp/*.cpp)
list(FILTER FORMMAN_BENCH_RESCOMP EXCLUDE REGEX "rescomp_main\\.cpp$")
target_sources(bench_${name} PRIVATE ${FORMMAN_BENCH_RESCOMP})
target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tools/rescomp)
