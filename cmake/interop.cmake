# The interop suite: WWIV 5's own programs (the kit, ../shared/wwiv beside the
# source tree or VORTELIX_WWIV_KIT) judge what vortelix, vxnet and vxcfg write
# and read. Each tests/interop*_test.cpp is one of its programs.
if(TARGET vortelix_test_support)
  get_filename_component(VX_WWIV_KIT_DEFAULT "${CMAKE_SOURCE_DIR}/../shared/wwiv" ABSOLUTE)
  target_compile_definitions(vortelix_test_support PRIVATE
    VORTELIX_WWIV_KIT_DEFAULT="${VX_WWIV_KIT_DEFAULT}")
  # ctest shows a skipped test's reason only with -V, so say it once here.
  if(NOT DEFINED ENV{VORTELIX_WWIV_KIT} AND NOT EXISTS "${VX_WWIV_KIT_DEFAULT}/bin/network1")
    message(NOTICE
      "No WWIV kit in ${VX_WWIV_KIT_DEFAULT}: the interop tests (ctest -L interop) will be "
      "reported as skipped unless VORTELIX_WWIV_KIT=DIR names one when they run. Why each was "
      "skipped: ctest --test-dir ${CMAKE_BINARY_DIR} -L interop -V | grep -m1 -A1 ': Skipped$'")
  endif()
  foreach(test_src ${VX_TESTS})
    get_filename_component(test_name ${test_src} NAME_WE)
    if(test_name MATCHES "^interop")
      target_compile_definitions(${test_name} PRIVATE
        VXNET_BINARY="$<TARGET_FILE:vxnet>" VXCFG_BINARY="$<TARGET_FILE:vxcfg>")
      add_dependencies(${test_name} vxnet vxcfg)
    endif()
  endforeach()
endif()
