# What `cmake --install` puts under the prefix, and the Debian package.
#
#   bin/twn                    the main program
#   bin/twn-install            the installer: a link into the distribution,
#                              because the installer reads its files from its
#                              own directory (links resolved); named so, as
#                              /usr/bin/install is the host's own install(1)
#   lib/twn/                   the distribution: install, twn311s (a link to
#                              bin/twn), TWN.SAV, WHATSNEW, twnread.me,
#                              VENDOR.DOC; TWN copies this TWN.SAV into the
#                              per-user folder when its own cannot be written
#   share/man/man1/twn.1       the manual page
#
# lib/twn is fixed (not the multiarch libdir): TWN finds the distribution's
# TWN.SAV at ../lib/twn beside its own bin directory.
set(TWN_PKG_DIR ${CMAKE_BINARY_DIR}/pkg)
file(MAKE_DIRECTORY ${TWN_PKG_DIR})
file(CREATE_LINK ../lib/twn/install ${TWN_PKG_DIR}/twn-install SYMBOLIC)
file(CREATE_LINK ../../bin/twn ${TWN_PKG_DIR}/twn311s SYMBOLIC)

install(TARGETS twn RUNTIME DESTINATION bin)
install(FILES ${TWN_PKG_DIR}/twn-install DESTINATION bin)
install(TARGETS twn_installer RUNTIME DESTINATION lib/twn)
install(FILES ${TWN_PKG_DIR}/twn311s DESTINATION lib/twn)
install(FILES ${TWN_DIST_DIR}/TWN.SAV ${CMAKE_CURRENT_SOURCE_DIR}/dist/WHATSNEW
              ${CMAKE_CURRENT_SOURCE_DIR}/dist/twnread.me
              ${CMAKE_CURRENT_SOURCE_DIR}/dist/VENDOR.DOC
        DESTINATION lib/twn)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/twn.1 DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME twn)
set(CPACK_PACKAGE_VERSION 3.11s)
set(CPACK_PACKAGE_CONTACT "Geminator Software Workshop <twn@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Geminator, a full-screen text-mode duplicate file finder")
set(CPACK_PACKAGE_DESCRIPTION
    "TWN scans chosen directories (as DOS drives) and lists duplicate files by name, length, CRC-32 or contents, also inside ZIP, 7Z, TAR (also compressed), LZH and ARJ archives, in a DOS-style terminal interface with a headless key-script and batch mode.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The run-time libraries, found from the programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The archivers and the compare program of the ready definitions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unzip, zip, 7zip | p7zip-full, arj, diffutils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "lhasa")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME twn_3.11s)
include(CPack)
