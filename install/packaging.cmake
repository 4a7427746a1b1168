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
#                              per-user folder, where every user keeps it
#   share/man/man1/            twn.1.gz and twn-install.1.gz
#   share/doc/twn/             copyright and changelog.gz
#
# lib/twn is fixed (not the multiarch libdir): TWN finds the distribution's
# TWN.SAV at ../lib/twn beside its own bin directory.
set(TWN_PKG_DIR ${CMAKE_BINARY_DIR}/pkg)
file(MAKE_DIRECTORY ${TWN_PKG_DIR})
file(CREATE_LINK ../lib/twn/install ${TWN_PKG_DIR}/twn-install SYMBOLIC)
file(CREATE_LINK ../../bin/twn ${TWN_PKG_DIR}/twn311s SYMBOLIC)

# The manual pages and the changelog are shipped compressed, as Debian
# keeps them (gzip -n: no name or time stamp, so a rebuild makes the same
# bytes).
set(_pkg_docs)
foreach(doc twn.1 twn-install.1 package/changelog)
  get_filename_component(_name ${doc} NAME)
  add_custom_command(OUTPUT ${TWN_PKG_DIR}/${_name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TWN_PKG_DIR}
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${doc} > ${TWN_PKG_DIR}/${_name}.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${doc})
  list(APPEND _pkg_docs ${TWN_PKG_DIR}/${_name}.gz)
endforeach()
add_custom_target(twn_docs ALL DEPENDS ${_pkg_docs})

# Installing (and so cpack) builds what it ships and nothing else: the
# install step does not wait for every target (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY
# in the top CMakeLists.txt), this first rule builds the shipped ones.
cmake_host_system_information(RESULT _twn_cores QUERY NUMBER_OF_LOGICAL_CORES)
install(CODE "
  execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\"
                          --target twn twn_installer dist twn_docs --parallel ${_twn_cores}
                  RESULT_VARIABLE _twn_built)
  if(NOT _twn_built EQUAL 0)
    message(FATAL_ERROR \"building the shipped programs failed\")
  endif()")
install(TARGETS twn RUNTIME DESTINATION bin)
install(FILES ${TWN_PKG_DIR}/twn-install DESTINATION bin)
install(TARGETS twn_installer RUNTIME DESTINATION lib/twn)
install(FILES ${TWN_PKG_DIR}/twn311s DESTINATION lib/twn)
install(FILES ${TWN_DIST_DIR}/TWN.SAV ${CMAKE_CURRENT_SOURCE_DIR}/dist/WHATSNEW
              ${CMAKE_CURRENT_SOURCE_DIR}/dist/twnread.me
              ${CMAKE_CURRENT_SOURCE_DIR}/dist/VENDOR.DOC
        DESTINATION lib/twn)
install(FILES ${TWN_PKG_DIR}/twn.1.gz ${TWN_PKG_DIR}/twn-install.1.gz
        DESTINATION share/man/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/package/copyright ${TWN_PKG_DIR}/changelog.gz
        DESTINATION share/doc/twn)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME twn)
set(CPACK_PACKAGE_VERSION 3.11s)
set(CPACK_PACKAGE_CONTACT "Geminator Software Workshop <twn@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode duplicate file finder")
# The long description (cpack puts the summary above it), in lines
# Debian's tools show unwrapped.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "TWN (Geminator) scans the directories you name, as DOS drives, and lists
duplicate files by name, by the first letters of the name, by length, by
CRC-32 or by contents, also inside ZIP, 7Z, TAR (also compressed), LZH
and ARJ archives.
It runs in a DOS-style text-mode screen with menus; a batch mode writes
the list as text, as JSON or as host paths for shell scripts, and a
headless mode reads its keys from a script.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries, found from the programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The archivers and the compare program of the ready definitions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unzip, zip, 7zip | p7zip-full, arj, diffutils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "lhasa")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME twn_3.11s)
include(CPack)
