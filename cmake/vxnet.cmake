# vxnet: network traffic from the command line, on the format layer alone.
# It links vx_wwiv and vx_os and no screen library; the test below holds it
# to that, so the layers stay apart.
find_package(CLI11 2 REQUIRED)
include(GNUInstallDirs)

vx_layer(vx_cli cli)
target_link_libraries(vx_cli PUBLIC vx_wwiv vx_os CLI11::CLI11)

add_executable(vxnet ${CMAKE_SOURCE_DIR}/src/cli/main.cpp)
target_compile_options(vxnet PRIVATE ${VX_WARNINGS})
target_link_libraries(vxnet PRIVATE vx_cli)
set_target_properties(vxnet PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
install(TARGETS vxnet RUNTIME DESTINATION bin)

foreach(test vxnet_test tty_vxnet_test root_tree_test tty_root_tree_test root_children_test
             tty_root_children_test)
  if(TARGET ${test})
    target_compile_definitions(${test} PRIVATE VXNET_BINARY="$<TARGET_FILE:vxnet>")
    add_dependencies(${test} vxnet)
  endif()
endforeach()

# The built program asks the dynamic linker for no curses library.
find_program(LDD ldd)
if(LDD)
  add_test(NAME vxnet_links_no_screen_library COMMAND ${LDD} $<TARGET_FILE:vxnet>)
  set_tests_properties(vxnet_links_no_screen_library PROPERTIES
    PASS_REGULAR_EXPRESSION "libc\\.so"
    FAIL_REGULAR_EXPRESSION "curses|tinfo|not a dynamic")
endif()
