# vxcfg (writes VORTX.CFG), the demo BBS generator and the manual pages.
include(GNUInstallDirs)

add_executable(vxcfg ${CMAKE_SOURCE_DIR}/tools/vxcfg/vxcfg.cpp)
target_compile_options(vxcfg PRIVATE ${VX_WARNINGS})
target_compile_definitions(vxcfg PRIVATE VXCFG_VERSION="${PROJECT_VERSION}")
set_target_properties(vxcfg PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
install(TARGETS vxcfg RUNTIME DESTINATION bin)

install(FILES ${CMAKE_SOURCE_DIR}/docs/vxcfg.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET vxcfg_test)
  target_compile_definitions(vxcfg_test PRIVATE VXCFG_BINARY="$<TARGET_FILE:vxcfg>")
  add_dependencies(vxcfg_test vxcfg)
endif()
