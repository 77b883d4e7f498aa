# One static library per layer of src/, each linking only the layers below
# it: os <- wwiv <- video <- screen <- ui. tools/check-layers.sh (a test)
# keeps the includes the same way round. Shared by the main build and the
# fuzzers' build of their own; each defines the layers it needs, in order.
# Expects PkgConfig::NCURSESW and nlohmann_json::nlohmann_json (and, for ui,
# Threads::Threads) to be found already.
function(vx_layer target folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${VX_SOURCE_ROOT}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${VX_SOURCE_ROOT})
  target_compile_options(${target} PRIVATE ${VX_WARNINGS})
endfunction()

# The layers up to and including `last` (os, wwiv, video, screen or ui).
macro(vx_layers last)
  vx_layer(vx_os os)
  if(NOT "${last}" STREQUAL "os")
    vx_layer(vx_wwiv wwiv)
    target_link_libraries(vx_wwiv PUBLIC vx_os nlohmann_json::nlohmann_json)
    # The project's version, which wwiv/packets/version.h gives every program.
    target_compile_definitions(vx_wwiv PUBLIC
      VORTELIX_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
      VORTELIX_VERSION_MINOR=${PROJECT_VERSION_MINOR}
      VORTELIX_VERSION_REVISION=${PROJECT_VERSION_PATCH})
  endif()
  if("${last}" MATCHES "^(video|screen|ui)$")
    vx_layer(vx_video video)
    target_link_libraries(vx_video PUBLIC vx_wwiv PkgConfig::NCURSESW)
  endif()
  if("${last}" MATCHES "^(screen|ui)$")
    vx_layer(vx_screen screen)
    target_link_libraries(vx_screen PUBLIC vx_video vx_os)
  endif()
  if("${last}" STREQUAL "ui")
    vx_layer(vx_ui ui)
    target_link_libraries(vx_ui PUBLIC vx_screen vx_wwiv vx_os Threads::Threads)
  endif()
endmacro()
