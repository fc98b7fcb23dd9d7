# Debian packages from the install components:
#   libdb-base-api1     component runtime: the versioned library and its SONAME link
#   libdb-base-api-dev  component dev: headers, the libdb_base_api.so link, the CMake package,
#                       the pkg-config file and whatever else installs as dev (the doctor)
# A Qt 6 build (-DDBAPI_QT_MAJOR=6) makes libdb-base-api-qt6-1 and libdb-base-api-qt6-dev with
# the same split, its own names throughout and no doctor.
# Configure with -DCMAKE_INSTALL_PREFIX=/usr, so that GNUInstallDirs picks Debian's multiarch
# library folder (lib/<triplet>), then run "cpack -G DEB" in the build folder. Run-time
# dependencies come from dpkg-shlibdeps (package dpkg-dev; CPack also needs "file").

if(NOT CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
  message(STATUS "Debian packages install under /usr, but this build is configured for "
                 "${CMAKE_INSTALL_PREFIX}: configure with -DCMAKE_INSTALL_PREFIX=/usr before "
                 "running cpack -G DEB")
endif()

# A Qt 6 build: libdb-base-api-qt6-1 and libdb-base-api-qt6-dev (Debian puts a hyphen between a
# name ending in a digit and the SONAME's version), installable next to the Qt 5 pair.
if(DBAPI_QT_MAJOR STREQUAL "6")
  set(DBAPI_DEB_RUNTIME "libdb-base-api-qt6-${PROJECT_VERSION_MAJOR}")
  set(DBAPI_DEB_DEV "libdb-base-api-qt6-dev")
  set(DBAPI_DEB_QT_DEV "qt6-base-dev")
else()
  set(DBAPI_DEB_RUNTIME "libdb-base-api${PROJECT_VERSION_MAJOR}")
  set(DBAPI_DEB_DEV "libdb-base-api-dev")
  set(DBAPI_DEB_QT_DEV "qtbase5-dev")
endif()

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
# The shlibs file lets dpkg-shlibdeps of programs built against this library name the package,
# at the first version with every symbol they may use: symbols only come with a minor version
# (scripts/checks/abi fails otherwise), so X.Y.0 is enough and a patch release is not forced.
set(DBAPI_DEB_SHLIBS_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0")

# Each description's first line is its package's synopsis: CPack would put a
# CPACK_PACKAGE_DESCRIPTION_SUMMARY in front of both, so none is set. The lines stay within
# Debian's 80 columns.
set(_dbapi_deb_summary "C++ interface to five SQL databases on Qt ${DBAPI_QT_MAJOR} SQL")
string(CONCAT _dbapi_deb_about
    "db_base_api gives a Qt ${DBAPI_QT_MAJOR} application one C++ interface to MySQL, Oracle,\n"
    "SQLite, openGauss and Kingbase databases through Qt's SQL drivers: it opens\n"
    "the connection with each database's session set-up, writes SELECT, INSERT,\n"
    "UPDATE, DELETE and DROP statements in the database's dialect, and reports\n"
    "every failure through an error state.\n")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "${DBAPI_DEB_RUNTIME}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION "libs")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "${_dbapi_deb_summary}\n${_dbapi_deb_about}\nThis package holds the shared library.")

if(DBAPI_INSTALL_DOCTOR)
  set(_dbapi_dev_contents "the headers, the CMake package, the pkg-config file and\n"
                          "the connection checker dbapi-doctor")
else()
  set(_dbapi_dev_contents "the headers, the CMake package and the pkg-config file")
endif()
string(CONCAT _dbapi_dev_contents ${_dbapi_dev_contents})
set(CPACK_DEBIAN_DEV_PACKAGE_NAME "${DBAPI_DEB_DEV}")
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION "libdevel")
# The headers include Qt's, and the CMake package and the .pc file ask for Qt's Core and Sql.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${DBAPI_DEB_RUNTIME} (= ${PROJECT_VERSION}), ${DBAPI_DEB_QT_DEV}")
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "${_dbapi_deb_summary} - development files\n${_dbapi_deb_about}\nThis package holds ${_dbapi_dev_contents}.")

# Only a Debian system's own libraries call ldconfig from maintainer scripts: a package uses
# the ldconfig trigger. CPack writes postinst and postrm scripts that call it whenever a
# library lands in /usr/lib; naming these two files, which do not exist, keeps it from doing
# so (it reports them as missing and ships nothing in their place).
set(_dbapi_deb_gen ${CMAKE_CURRENT_BINARY_DIR}/debian)
file(WRITE ${_dbapi_deb_gen}/runtime/triggers "activate-noawait ldconfig\n")
file(WRITE ${_dbapi_deb_gen}/runtime/shlibs
  "lib${DBAPI_NAME} ${PROJECT_VERSION_MAJOR} ${DBAPI_DEB_RUNTIME} (>= ${DBAPI_DEB_SHLIBS_VERSION})\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    "${_dbapi_deb_gen}/runtime/triggers;${_dbapi_deb_gen}/runtime/shlibs;${_dbapi_deb_gen}/none/postinst;${_dbapi_deb_gen}/none/postrm")

# What Debian asks of every package: /usr/share/doc/PACKAGE/copyright (machine-readable, the
# licence in LICENSE) and the changelog, written from CHANGELOG.md for this version. Only the
# packages install them (EXCLUDE_FROM_ALL: cpack installs each component by name).
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
  find_program(DBAPI_GZIP gzip REQUIRED)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.cmake)
  foreach(_dbapi_component IN ITEMS runtime dev)
    string(TOUPPER ${_dbapi_component} _dbapi_upper)
    set(_dbapi_package ${DBAPI_DEB_${_dbapi_upper}})
    set(_dbapi_dir ${_dbapi_deb_gen}/${_dbapi_component})
    execute_process(
      COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
              -DVERSION=${PROJECT_VERSION} -DPACKAGE=${_dbapi_package}
              "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}" -DOUTPUT=${_dbapi_dir}/changelog
              -P ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.cmake
      RESULT_VARIABLE _dbapi_result)
    if(NOT _dbapi_result EQUAL 0)
      message(FATAL_ERROR "the Debian changelog could not be written from CHANGELOG.md")
    endif()
    # For a native package (a version without a Debian revision) Debian names it changelog.gz.
    execute_process(COMMAND ${DBAPI_GZIP} -9nf ${_dbapi_dir}/changelog RESULT_VARIABLE _dbapi_result)
    if(NOT _dbapi_result EQUAL 0)
      message(FATAL_ERROR "gzip failed on ${_dbapi_dir}/changelog")
    endif()
    set(_dbapi_docs ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${_dbapi_dir}/changelog.gz)
    install(FILES ${_dbapi_docs} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_dbapi_package}
      COMPONENT ${_dbapi_component} EXCLUDE_FROM_ALL)
    # The packages are the project's, and the project has no address of its own to give.
    if(NOT CPACK_PACKAGE_CONTACT MATCHES "<[^>]+@[^>]+>")
      file(WRITE ${_dbapi_dir}/${_dbapi_package}
        "# The maintainer is the project, which has no personal or list address to publish;\n"
        "# sign the packages with -DCPACK_PACKAGE_CONTACT=\"Name <mail>\" to drop this.\n"
        "malformed-contact Maintainer *\n")
      install(FILES ${_dbapi_dir}/${_dbapi_package} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        COMPONENT ${_dbapi_component} EXCLUDE_FROM_ALL)
    endif()
  endforeach()
endif()

include(CPack)
