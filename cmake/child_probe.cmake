# The stand-in child of the tests of what root's children get (its ids,
# session, terminal and descriptors; a TIOCSTI; an editor on its terminal;
# set-id calls that change nothing), and the tests that start it.
add_executable(child_probe ${CMAKE_SOURCE_DIR}/tests/tools/child_probe.cpp)
target_compile_options(child_probe PRIVATE ${VX_WARNINGS})

foreach(test spawn_test root_tree_test tty_root_tree_test root_children_test tty_root_children_test interop_root_test)
  if(TARGET ${test})
    target_compile_definitions(${test} PRIVATE CHILD_PROBE="$<TARGET_FILE:child_probe>")
    add_dependencies(${test} child_probe)
  endif()
endforeach()
