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

# The licence in the form Debian reads (debian/copyright's machine-readable format), made from
# LICENSE so that the text is written once: its permission paragraphs, each line indented by one
# blank and an empty line written as " .".
set(NUKO_CONTACT "Seed 5e2fde08 maintainers <maintainers@users.noreply.c-seed-5e2fde08.example>")
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE license_lines)
list(SUBLIST license_lines 4 -1 license_lines)  # after the title and the copyright line
set(NUKO_LICENSE_TEXT "")
foreach(line IN LISTS license_lines)
  if(line STREQUAL "")
    string(APPEND NUKO_LICENSE_TEXT " .\n")
  else()
    string(APPEND NUKO_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
string(STRIP "${NUKO_LICENSE_TEXT}" NUKO_LICENSE_TEXT)
string(PREPEND NUKO_LICENSE_TEXT " ")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)

# The changes, compressed as Debian keeps them for a package that is its own upstream.
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog ${changelog}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog})

set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${NUKO_PACKAGE_NAME})
install(TARGETS nuko veldrix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# What the compiler writes about itself (.comment) and a section named .note alone are no use
# to anyone who runs the programs; the debug sections go with CPACK_STRIP_FILES below. The
# notes a Debian program carries stay: .note.gnu.property (its hardening), .note.gnu.build-id
# and .note.ABI-tag.
if(CMAKE_OBJCOPY)
  foreach(program nuko veldrix)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")")
  endforeach()
endif()
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion looks for a command's completion when it is first completed.
install(FILES packaging/bash-completion/nuko packaging/bash-completion/veldrix
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
install(FILES README.md DESTINATION ${doc_dir})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${changelog} DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${NUKO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${NUKO_CONTACT}")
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
