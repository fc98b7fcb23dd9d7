# Debian packages from the install components:
#   libdb-base-api1     component runtime: the versioned library and its SONAME link
#   libdb-base-api-dev  component dev: headers, the libdb_base_api.so link, the CMake package,
#                       the pkg-config file and whatever else installs as dev (the doctor)
# Configure with -DCMAKE_INSTALL_PREFIX=/usr, so that GNUInstallDirs picks Debian's multiarch
# library folder (lib/<triplet>), then run "cpack -G DEB" in the build folder. Run-time
# dependencies come from dpkg-shlibdeps (package dpkg-dev; CPack also needs "file").

if(NOT CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
  message(STATUS "Debian packages install under /usr, but this build is configured for "
                 "${CMAKE_INSTALL_PREFIX}: configure with -DCMAKE_INSTALL_PREFIX=/usr before "
                 "running cpack -G DEB")
endif()

set(DBAPI_DEB_RUNTIME "libdb-base-api${PROJECT_VERSION_MAJOR}")
set(DBAPI_DEB_DEV "libdb-base-api-dev")

set(CPACK_PACKAGE_NAME "db_base_api")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# No person: the packages are the project's. Give -DCPACK_PACKAGE_CONTACT="Name <mail>" to sign.
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "db_base_api developers")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs of the dev package link the library being packaged, which no installed package
# describes yet: let dpkg-shlibdeps find it in the build tree; the dev package names the
# runtime package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_CURRENT_BINARY_DIR}")
# The shlibs file lets dpkg-shlibdeps of programs built against this library name the package.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# Each description's first line is its package's synopsis: CPack would put a
# CPACK_PACKAGE_DESCRIPTION_SUMMARY in front of both, so none is set.
set(_dbapi_deb_summary "C++ interface to five SQL databases on Qt 5 SQL")
string(CONCAT _dbapi_deb_about
    "db_base_api gives a Qt 5 application one C++ interface to MySQL, Oracle, SQLite,\n"
    "openGauss and Kingbase databases through Qt's SQL drivers: it opens the connection\n"
    "with each database's session set-up, writes SELECT, INSERT, UPDATE, DELETE and DROP\n"
    "statements in the database's dialect, and reports every failure through an error\n"
    "state.\n")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "${DBAPI_DEB_RUNTIME}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION "libs")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "${_dbapi_deb_summary}\n${_dbapi_deb_about}\nThis package holds the shared library.")

if(DBAPI_BUILD_TOOLS AND EXISTS "${PROJECT_SOURCE_DIR}/tools/doctor/CMakeLists.txt")
  set(_dbapi_dev_contents "the headers, the CMake package, the pkg-config file and the\n"
                          "connection checker dbapi-doctor")
else()
  set(_dbapi_dev_contents "the headers, the CMake package and the pkg-config file")
endif()
string(CONCAT _dbapi_dev_contents ${_dbapi_dev_contents})
set(CPACK_DEBIAN_DEV_PACKAGE_NAME "${DBAPI_DEB_DEV}")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION "libdevel")
# The headers include Qt's, and the CMake package and the .pc file ask for Qt5Core and Qt5Sql.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${DBAPI_DEB_RUNTIME} (= ${PROJECT_VERSION}), qtbase5-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "${_dbapi_deb_summary} - development files\n${_dbapi_deb_about}\nThis package holds ${_dbapi_dev_contents}.")

include(CPack)
