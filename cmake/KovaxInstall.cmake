# Installing the two programs with their manual pages and documents, and the
# Debian package made of them (cpack -G DEB in a build of the release preset).
include(GNUInstallDirs)

# Who answers for the package. The project's own address is the default; a
# distributor who builds the package sets theirs.
set(kovaxContact "KOVAX developers <kovax-dev@kovax.example>")
set(KOVAX_PACKAGE_MAINTAINER "${kovaxContact}" CACHE STRING
    "The Maintainer field of the Debian package, as 'Name <address>'")
if(NOT KOVAX_PACKAGE_MAINTAINER MATCHES "^[^<>@]+ <[^<>@ ]+@[^<>@ ]+[.][^<>@ .]+>$")
    message(FATAL_ERROR "KOVAX_PACKAGE_MAINTAINER is '${KOVAX_PACKAGE_MAINTAINER}', "
                        "not 'Name <user@host.domain>'")
endif()

# The package's version is the project's, and its changelog must say what
# that version brings: a version raised without an entry stops here.
set(kovaxChangelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kovaxChangelog})
file(READ ${kovaxChangelog} kovaxChangelogText)
string(REGEX MATCH "^[^\n]*" kovaxChangelogTop "${kovaxChangelogText}")
string(REPLACE "." "[.]" kovaxVersionPattern "${PROJECT_VERSION}")
if(NOT kovaxChangelogTop MATCHES "^kovax \\(${kovaxVersionPattern}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog begins with '${kovaxChangelogTop}'; "
                        "its first entry must be for kovax ${PROJECT_VERSION}")
endif()

# The Debian copyright file carries the notice and the terms of LICENSE,
# taken from it so that the two cannot differ.
set(kovaxLicenseFile ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kovaxLicenseFile})
file(READ ${kovaxLicenseFile} kovaxLicense)
if(NOT kovaxLicense MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
    message(FATAL_ERROR "LICENSE is not the MIT license with one copyright line: "
                        "cmake/debian/copyright.in needs the new terms")
endif()
set(kovaxCopyright "${CMAKE_MATCH_1}")
# A field's continuation lines begin with a space; an empty line is " .".
string(REPLACE "\n" "\n " kovaxLicense " ${CMAKE_MATCH_2}")
string(REPLACE "\n \n" "\n .\n" kovaxLicense "${kovaxLicense}")
configure_file(cmake/debian/copyright.in debian/copyright @ONLY)

# Manual pages and the changelog are installed compressed, as Debian keeps
# them: gzip -9n, without the name and time that would make each build's
# file differ.
find_program(KOVAX_GZIP gzip REQUIRED)
set(kovaxCompressed)
foreach(source doc/kovax.1 doc/kovax-lha.1 cmake/debian/changelog)
    cmake_path(GET source FILENAME name)
    set(copy ${PROJECT_BINARY_DIR}/compressed/${name})
    add_custom_command(OUTPUT ${copy}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${copy}
                       COMMAND ${KOVAX_GZIP} -9nf ${copy}
                       DEPENDS ${PROJECT_SOURCE_DIR}/${source}
                       COMMENT "Compressing ${source}"
                       VERBATIM)
    list(APPEND kovaxCompressed ${copy}.gz)
endforeach()
add_custom_target(kovax_compressed_docs ALL DEPENDS ${kovaxCompressed})

install(TARGETS kovax kovax-lha RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/compressed/kovax.1.gz
              ${PROJECT_BINARY_DIR}/compressed/kovax-lha.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE ${PROJECT_BINARY_DIR}/debian/copyright
              ${PROJECT_BINARY_DIR}/compressed/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kovax)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KOVAX developers")
set(CPACK_PACKAGE_CONTACT "${KOVAX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KOVAX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of XM tracker modules into YM chip music files")
# One line of the control file each; lintian wants them within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
kovax converts a tracker song in the Extended module (XM) format into a
YM file, the frame-by-frame register dump of the YM2149 sound chip of the
Atari ST (YM5, or YM3b), with digidrums and chip effects. The YM file is
packed into an LHA archive by kovax-lha, the archiver that comes with it.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
