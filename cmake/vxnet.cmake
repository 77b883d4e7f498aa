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

# The shell completions, made by the built vxnet from its own command line
# (vxnet completion SHELL), each where its shell looks for a package's.
set(VX_COMPLETION_DIR ${CMAKE_BINARY_DIR}/completion)
set(VX_COMPLETIONS
  "bash|vxnet|${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions"
  "zsh|_vxnet|${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions"
  "fish|vxnet.fish|${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d")
set(VX_COMPLETION_FILES "")
foreach(entry ${VX_COMPLETIONS})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 shell)
  list(GET entry 1 file)
  list(GET entry 2 destination)
  add_custom_command(OUTPUT ${VX_COMPLETION_DIR}/${shell}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VX_COMPLETION_DIR}/${shell}
    COMMAND sh -c "\"$1\" completion ${shell} > \"$2\"" sh $<TARGET_FILE:vxnet>
            ${VX_COMPLETION_DIR}/${shell}/${file}
    DEPENDS vxnet
    VERBATIM)
  list(APPEND VX_COMPLETION_FILES ${VX_COMPLETION_DIR}/${shell}/${file})
  install(FILES ${VX_COMPLETION_DIR}/${shell}/${file} DESTINATION ${destination})
endforeach()
add_custom_target(vxnet_completions ALL DEPENDS ${VX_COMPLETION_FILES})

foreach(test vxnet_test tty_vxnet_test root_tree_test tty_root_tree_test root_children_test
             tty_root_children_test completion_test)
  if(TARGET ${test})
    target_compile_definitions(${test} PRIVATE VXNET_BINARY="$<TARGET_FILE:vxnet>")
    add_dependencies(${test} vxnet)
  endif()
endforeach()
if(TARGET completion_test)
  target_compile_definitions(completion_test PRIVATE COMPLETION_DIR="${VX_COMPLETION_DIR}")
  add_dependencies(completion_test vxnet_completions)
endif()

# The built program asks the dynamic linker for no curses library.
find_program(LDD ldd)
if(LDD)
  add_test(NAME vxnet_links_no_screen_library COMMAND ${LDD} $<TARGET_FILE:vxnet>)
  set_tests_properties(vxnet_links_no_screen_library PROPERTIES
    PASS_REGULAR_EXPRESSION "libc\\.so"
    FAIL_REGULAR_EXPRESSION "curses|tinfo|not a dynamic")
endif()
