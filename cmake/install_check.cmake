# `cmake --install` into a fresh prefix must give the three programs and their
# manual pages where a sysop looks for them. Included by the build it adds the
# test; run with -P it is the test.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  add_test(NAME install_layout
    COMMAND ${CMAKE_COMMAND}
            -DBUILD_DIR=${CMAKE_BINARY_DIR}
            -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -DPREFIX=${CMAKE_BINARY_DIR}/install-check
            -P ${CMAKE_CURRENT_LIST_FILE})
  return()
endif()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(problems "")
foreach(program vortelix vxcfg vxnet)
  if(NOT EXISTS ${PREFIX}/bin/${program} OR IS_DIRECTORY ${PREFIX}/bin/${program})
    string(APPEND problems "bin/${program} is missing\n")
  else()
    execute_process(COMMAND test -x ${PREFIX}/bin/${program} RESULT_VARIABLE not_executable)
    if(NOT not_executable EQUAL 0)
      string(APPEND problems "bin/${program} is not executable\n")
    endif()
  endif()
endforeach()
foreach(page vortelix.1 vxcfg.1 vxnet.1)
  set(installed ${PREFIX}/share/man/man1/${page}.gz)
  if(NOT EXISTS ${installed})
    string(APPEND problems "share/man/man1/${page}.gz is missing\n")
  else()
    execute_process(COMMAND gzip -dc ${installed} OUTPUT_VARIABLE got)
    file(READ ${SOURCE_DIR}/docs/${page} want)
    if(NOT got STREQUAL want)
      string(APPEND problems "share/man/man1/${page}.gz is not docs/${page}\n")
    endif()
  endif()
endforeach()
# Nothing for trying out or testing goes along.
file(GLOB_RECURSE everything RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT everything)
set(expected bin/vortelix bin/vxcfg bin/vxnet
    share/bash-completion/completions/vxnet
    share/doc/vortelix/changelog.gz share/doc/vortelix/copyright
    share/fish/vendor_completions.d/vxnet.fish
    share/man/man1/vortelix.1.gz share/man/man1/vxcfg.1.gz share/man/man1/vxnet.1.gz
    share/zsh/vendor-completions/_vxnet)
if(NOT everything STREQUAL expected)
  string(APPEND problems "installed files: ${everything}\nexpected only: ${expected}\n")
endif()
file(REMOVE_RECURSE ${PREFIX})
if(problems)
  message(FATAL_ERROR "install layout under ${PREFIX}:\n${problems}")
endif()
message(STATUS "installed: ${everything}")
