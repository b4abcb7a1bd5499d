# What `cmake --install` puts where, and the Debian package that CPack builds from it:
#   cmake --install build --prefix /usr/local      (DESTDIR=... for a staging tree)
#   cpack --config build/CPackConfig.cmake -G DEB  (or: cmake --workflow --preset package)
include(GNUInstallDirs)

set(NUKO_PACKAGE_NAME nuko-veldrix)

# Manual pages are installed compressed, as Debian wants them and man reads them.
set(manual_pages "")
foreach(page nuko.1 veldrix.1)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${CMAKE_CURRENT_SOURCE_DIR}/man/${page} ${compressed}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/${page} VERBATIM)
  list(APPEND manual_pages ${compressed})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${manual_pages})

install(TARGETS nuko veldrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${NUKO_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${NUKO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Seed 5e2fde08 maintainers <maintainers@users.noreply.c-seed-5e2fde08.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extended file deleter and directory attribute tool from OS/2")
# The summary is the package's first description line; this text follows it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "NUKO deletes files by name, wildcard mask and input list, optionally in all
subdirectories, narrowed by date, size, content and exclusion patterns. It can
overwrite a file with a byte pattern, rename and move it, or cut it to length 0
before deleting it, remove extended attributes instead of files, and remove
directories that have become empty. It asks before it starts and stops at a
key press.
VELDRIX shows or changes the read-only, hidden, system and archive attributes
of one directory, kept where Samba and Wine keep them.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies come from the shared libraries the programs link (dpkg-shlibdeps, in
# dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
