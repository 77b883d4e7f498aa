# Benchmarks built with everything else and run by hand (not tests).
add_executable(packet_naming ${CMAKE_SOURCE_DIR}/tools/bench/packet_naming.cpp)
target_compile_options(packet_naming PRIVATE ${VX_WARNINGS})
target_link_libraries(packet_naming PRIVATE vx_wwiv)

add_executable(mail_all_users ${CMAKE_SOURCE_DIR}/tools/bench/mail_all_users.cpp)
target_compile_options(mail_all_users PRIVATE ${VX_WARNINGS})
target_link_libraries(mail_all_users PRIVATE vx_wwiv)

# The ones that run the built programs, and WWIV's own from the kit
# (../shared/wwiv beside the source tree unless --kit names another).
get_filename_component(VX_BENCH_KIT "${CMAKE_SOURCE_DIR}/../shared/wwiv" ABSOLUTE)
foreach(bench subs_scale json_depth queue_json)
  add_executable(${bench} ${CMAKE_SOURCE_DIR}/tools/bench/${bench}.cpp)
  target_compile_options(${bench} PRIVATE ${VX_WARNINGS})
  target_compile_definitions(${bench} PRIVATE
    VXNET_BINARY="$<TARGET_FILE:vxnet>"
    VORTELIX_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VORTELIX_WWIV_KIT_DEFAULT="${VX_BENCH_KIT}")
  add_dependencies(${bench} vxnet vxcfg vortelix)
endforeach()
target_link_libraries(queue_json PRIVATE vx_wwiv)

add_executable(relay_output ${CMAKE_SOURCE_DIR}/tools/bench/relay_output.cpp)
target_compile_options(relay_output PRIVATE ${VX_WARNINGS})
target_link_libraries(relay_output PRIVATE vx_os util)
