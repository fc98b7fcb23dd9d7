// db_base_api. Copyright (c) 2026 db_base_api developers.
// SPDX-License-Identifier: MIT (the terms are in the file LICENSE)

#ifndef DB_BASE_API_VERSION_H
#define DB_BASE_API_VERSION_H

// The version of these headers; the library's SONAME carries the major number. A test checks
// it against the CMake project version, so bump both together.
#define DB_BASE_API_VERSION_MAJOR 1
#define DB_BASE_API_VERSION_MINOR 2
#define DB_BASE_API_VERSION_PATCH 0
#define DB_BASE_API_VERSION_STR "1.2.0"

// As QT_VERSION_CHECK: #if DB_BASE_API_VERSION >= DB_BASE_API_VERSION_CHECK(1, 2, 0)
#define DB_BASE_API_VERSION_CHECK(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))
#define DB_BASE_API_VERSION                                                                     \
    DB_BASE_API_VERSION_CHECK(DB_BASE_API_VERSION_MAJOR, DB_BASE_API_VERSION_MINOR,              \
                              DB_BASE_API_VERSION_PATCH)

#endif // DB_BASE_API_VERSION_H
