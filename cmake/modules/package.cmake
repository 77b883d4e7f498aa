# The Debian package: `cmake --build build --target package` writes
# build/vortelix_<version>_<arch>.deb from the install rules, with the manual
# pages compressed, the copyright and changelog where Debian keeps them and
# the shell completions of vxnet.
include(GNUInstallDirs)

# Manual pages go out compressed, as Debian's policy asks; -n keeps the name
# and time out of the gzip header, so a rebuild gives the same bytes.
find_program(GZIP gzip REQUIRED)
set(VX_MAN_PAGES vortelix.1 vxcfg.1 vxnet.1)
set(VX_MAN_GZ "")
foreach(page ${VX_MAN_PAGES})
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/docs/${page} > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/${page}
    VERBATIM)
  list(APPEND VX_MAN_GZ ${out})
endforeach()
set(VX_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${VX_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/debian/changelog > ${VX_CHANGELOG_GZ}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
  VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS ${VX_MAN_GZ} ${VX_CHANGELOG_GZ})

install(FILES ${VX_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# A native package's changelog is changelog.gz (Debian's policy, 12.7).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${VX_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vortelix)

# The programs get the hardening Debian builds its packages with (fortified
# calls where optimised, stack protector, immediate binding).
foreach(target vortelix vxnet vxcfg vx_os vx_wwiv vx_video vx_screen vx_ui vx_cli vx_vxcfg)
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endforeach()
foreach(program vortelix vxnet vxcfg)
  target_link_options(${program} PRIVATE LINKER:-z,relro LINKER:-z,now)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vortelix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "The Vortelix developers <maintainers@vortelix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "WWIV network traffic by hand, full-screen and from scripts")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Vortelix is a tool for the sysop of a WWIV 5 bulletin-board system. Started
in the BBS's main directory, it reads WWIV's configuration and network list
and sends e-mail, SSMs, posts to network subs, mail to every user or every
node's sysop and FidoNet netmail on any configured network, each as packets
in a fresh file that WWIV's network software routes, and starts WWIV's
network programs.

vortelix is the full-screen program (80x25, code page 437, light-bar menus);
vxnet sends the same traffic from scripts and cron jobs and shows what waits
in the network folders; vxcfg writes vortelix's own VORTX.CFG.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# sensible-editor is the last editor the programs try.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "sensible-utils")
# WWIV's FTN gateway (networkf) packs its bundles with zip.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zip")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/" "/demo/" "/\\.git/")
include(CPack)

# What the package holds and whether it runs, checked on a .deb made for the
# test in a folder of its own.
# Not of the sanitizers' build, whose programs are no package's.
if(NOT VORTELIX_SANITIZE)
  add_test(NAME debian_package
    COMMAND sh ${CMAKE_SOURCE_DIR}/tools/check-package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
