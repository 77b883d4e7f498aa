# The terminal backend on a pseudo-terminal: a small driver program that the
# terminal test runs and reads back through libvterm, and the byte-count
# benchmark (built, not run as a test).
pkg_check_modules(VTERM IMPORTED_TARGET vterm)

add_executable(grid_demo ${CMAKE_SOURCE_DIR}/tests/tools/grid_demo.cpp)
target_compile_options(grid_demo PRIVATE ${VX_WARNINGS})
target_link_libraries(grid_demo PRIVATE vortelix_core)

# One libvterm screen, fed as the terminal it stands for, and programs run on
# pseudo-terminals through it: for the tests below and the benchmark, so it
# needs no GoogleTest.
if(VTERM_FOUND)
  add_library(vortelix_vterm STATIC ${CMAKE_SOURCE_DIR}/tests/support/vterm_screen.cpp
                                    ${CMAKE_SOURCE_DIR}/tests/support/pty_program.cpp)
  target_compile_options(vortelix_vterm PRIVATE ${VX_WARNINGS})
  target_include_directories(vortelix_vterm PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(vortelix_vterm PUBLIC vx_video PkgConfig::VTERM util)
endif()

# The tests that read a terminal back through libvterm (without it they say
# they were skipped).
foreach(suite terminal_test output_paths_test screen_writer_test)
  if(TARGET ${suite} AND VTERM_FOUND)
    target_link_libraries(${suite} PRIVATE vortelix_vterm)
    target_compile_definitions(${suite} PRIVATE VORTELIX_HAVE_VTERM=1)
  endif()
endforeach()

if(TARGET terminal_test)
  add_dependencies(terminal_test grid_demo)
  target_compile_definitions(terminal_test PRIVATE GRID_DEMO="$<TARGET_FILE:grid_demo>")
endif()

# The byte-count benchmark replays what it measures through libvterm.
if(VTERM_FOUND)
  add_executable(term_bytes ${CMAKE_SOURCE_DIR}/tools/bench/term_bytes.cpp)
  target_compile_options(term_bytes PRIVATE ${VX_WARNINGS})
  target_compile_definitions(term_bytes PRIVATE VORTELIX_BINARY="$<TARGET_FILE:vortelix>")
  target_link_libraries(term_bytes PRIVATE vortelix_core vortelix_vterm)
  add_dependencies(term_bytes vortelix)
endif()

# The tmux suite once more with the terminal library drawing: every screen it
# expects must come out the same on that path (the tmux server hands the
# variable to the program).
foreach(suite tty_session_test tty_packets_test)
  if(TARGET ${suite})
    add_test(NAME ${suite}_through_ncurses COMMAND ${suite})
    set_tests_properties(${suite}_through_ncurses PROPERTIES
      ENVIRONMENT VORTELIX_OUTPUT=ncurses TIMEOUT 600)
  endif()
endforeach()

# Start-up CPU, idle wake-ups and peak memory, each beside dialog and
# whiptail in the same run (built, not run as tests).
if(VTERM_FOUND)
  foreach(bench startup_cpu idle_wakeups peak_memory)
    add_executable(${bench} ${CMAKE_SOURCE_DIR}/tools/bench/${bench}.cpp)
    target_compile_options(${bench} PRIVATE ${VX_WARNINGS})
    target_compile_definitions(${bench} PRIVATE VORTELIX_BINARY="$<TARGET_FILE:vortelix>")
    target_link_libraries(${bench} PRIVATE vortelix_vterm)
    add_dependencies(${bench} vortelix)
  endforeach()
endif()
