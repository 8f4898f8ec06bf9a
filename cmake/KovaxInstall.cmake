# Installing the two programs with their manual pages and documents, and the
# Debian package made of them (cpack -G DEB in a build of the release preset).
include(GNUInstallDirs)

install(TARGETS kovax kovax-lha RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/kovax.1 doc/kovax-lha.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovax)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KOVAX developers")
set(CPACK_PACKAGE_CONTACT "KOVAX developers <kovax@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converts XM tracker modules into YM files for the YM2149 sound chip")
set(CPACK_PACKAGE_DESCRIPTION
    "kovax converts a tracker song in the Extended module (XM) format into a YM file, the \
frame-by-frame register dump of the YM2149 sound chip of the Atari ST (YM5, or YM3b), with \
digidrums and chip effects, packed into an LHA archive by its own archiver kovax-lha.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
