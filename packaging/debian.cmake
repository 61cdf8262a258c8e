# cpack -G DEB: the install rules as a Debian package under /usr that lintian passes,
# needing only Debian's Qt runtime. The programs are stripped and no debug-symbols
# package is made.
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/bramblequist)
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/packaging/changelog ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(bramblequist-changelog ALL DEPENDS ${changelog})
# The version has no Debian revision, so the package is native and its changelog is
# changelog.gz.
install(FILES ${changelog} ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${doc_dir})

set(CPACK_PACKAGE_NAME bramblequist)
set(CPACK_PACKAGE_VENDOR Tarnhollow)
set(CPACK_PACKAGE_CONTACT "Tarnhollow <bramblequist@tarnhollow.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps pairs of directories in step")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/packaging/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.36), libstdc++6 (>= 12), libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6network6 (>= 6.4)")
include(CPack)
