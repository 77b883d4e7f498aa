# Benchmarks built with everything else and run by hand (not tests).
add_executable(packet_naming ${CMAKE_SOURCE_DIR}/tools/bench/packet_naming.cpp)
target_compile_options(packet_naming PRIVATE ${VX_WARNINGS})
target_link_libraries(packet_naming PRIVATE vx_wwiv)

add_executable(mail_all_users ${CMAKE_SOURCE_DIR}/tools/bench/mail_all_users.cpp)
target_compile_options(mail_all_users PRIVATE ${VX_WARNINGS})
target_link_libraries(mail_all_users PRIVATE vx_wwiv)

add_executable(relay_output ${CMAKE_SOURCE_DIR}/tools/bench/relay_output.cpp)
target_compile_options(relay_output PRIVATE ${VX_WARNINGS})
target_link_libraries(relay_output PRIVATE vx_os util)
