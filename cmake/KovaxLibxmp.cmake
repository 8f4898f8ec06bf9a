# libxmp, the module player library (Debian: libxmp-dev), found with pkg-config
# and linked dynamically. The tracker replay plays songs through it; the module
# builders' tests load what they build with it. Whatever links it names the
# imported target PkgConfig::libxmp.
#
# Version 4.5 is the one the tests are checked against (Debian 12's); it is
# also the first whose xmp_load_module_from_memory() takes a const buffer.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(libxmp QUIET IMPORTED_TARGET GLOBAL libxmp>=4.5)
endif()
if(NOT libxmp_FOUND)
    message(FATAL_ERROR
        "The converter needs libxmp 4.5 or later (looked up with pkg-config), which was not "
        "found. Install it (Debian: apt install libxmp-dev pkgconf).")
endif()
