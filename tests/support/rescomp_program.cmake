# Tests that run the resource compiler program itself: build it first and
# tell the tests where it is.
add_dependencies(test_${name} rescomp)
target_compile_definitions(test_${name} PRIVATE VESK_RESCOMP="$<TARGET_FILE:rescomp>")
