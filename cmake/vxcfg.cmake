# vxcfg (writes VORTX.CFG), the demo BBS generator and the manual pages.
include(GNUInstallDirs)

# Its own library beside vxnet's, on WWIV's formats (to read the configuration
# as vortelix does) and os alone: no screen library.
vx_layer(vx_vxcfg vxcfg)
target_link_libraries(vx_vxcfg PUBLIC vx_wwiv vx_os)

add_executable(vxcfg ${CMAKE_SOURCE_DIR}/src/vxcfg/main.cpp)
target_compile_options(vxcfg PRIVATE ${VX_WARNINGS})
target_link_libraries(vxcfg PRIVATE vx_vxcfg)
set_target_properties(vxcfg PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
install(TARGETS vxcfg RUNTIME DESTINATION bin)
# The built program asks the dynamic linker for no curses library.
find_program(LDD ldd)
if(LDD)
  add_test(NAME vxcfg_links_no_screen_library COMMAND ${LDD} $<TARGET_FILE:vxcfg>)
  set_tests_properties(vxcfg_links_no_screen_library PROPERTIES
    PASS_REGULAR_EXPRESSION "libc\\.so"
    FAIL_REGULAR_EXPRESSION "curses|tinfo|not a dynamic")
endif()

# Only for trying the tool out; not installed.
add_executable(vortelix-mkdemo ${CMAKE_SOURCE_DIR}/tools/mkdemo/mkdemo.cpp)
target_compile_options(vortelix-mkdemo PRIVATE ${VX_WARNINGS})
# WWIV's record layouts come from the wwiv layer, as the programs read them.
target_link_libraries(vortelix-mkdemo PRIVATE vx_wwiv)
set_target_properties(vortelix-mkdemo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The manual pages are installed compressed (cmake/package.cmake).

foreach(test vxcfg_test root_tree_test vxnet_test)
  if(TARGET ${test})
    target_compile_definitions(${test} PRIVATE VXCFG_BINARY="$<TARGET_FILE:vxcfg>")
    add_dependencies(${test} vxcfg)
  endif()
endforeach()
if(TARGET mkdemo_test)
  target_compile_definitions(mkdemo_test PRIVATE
    MKDEMO_BINARY="$<TARGET_FILE:vortelix-mkdemo>"
    VXCFG_BINARY="$<TARGET_FILE:vxcfg>"
    VXNET_BINARY="$<TARGET_FILE:vxnet>"
    DEMO_SCRIPT="${CMAKE_SOURCE_DIR}/tools/demo.sh")
  add_dependencies(mkdemo_test vortelix-mkdemo vxcfg vxnet)
endif()
# WWIV's own programs read the demo's users and node list.
if(TARGET interop_demo_test)
  target_compile_definitions(interop_demo_test PRIVATE
    MKDEMO_BINARY="$<TARGET_FILE:vortelix-mkdemo>")
  add_dependencies(interop_demo_test vortelix-mkdemo)
endif()

# The manual pages must format without a warning; skipped where groff is missing.
add_test(NAME man_pages
  COMMAND sh ${CMAKE_SOURCE_DIR}/tools/check-man.sh
          ${CMAKE_SOURCE_DIR}/docs/vortelix.1 ${CMAKE_SOURCE_DIR}/docs/vxcfg.1
          ${CMAKE_SOURCE_DIR}/docs/vxnet.1)
set_tests_properties(man_pages PROPERTIES SKIP_RETURN_CODE 77)
# The check itself fails on a page with a stray control byte or a warning.
add_test(NAME man_page_check
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/man/check_man_test.sh
          ${CMAKE_SOURCE_DIR}/tools/check-man.sh ${CMAKE_SOURCE_DIR}/tests/man)
set_tests_properties(man_page_check PROPERTIES SKIP_RETURN_CODE 77)
