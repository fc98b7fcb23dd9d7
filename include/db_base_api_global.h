// db_base_api. Copyright (c) 2026 db_base_api developers.
// SPDX-License-Identifier: MIT (the terms are in the file LICENSE)

#ifndef DB_BASE_API_GLOBAL_H
#define DB_BASE_API_GLOBAL_H

#include <QtCore/qglobal.h>

// Defined only while the library itself is compiled; users import the symbols.
#if defined(DB_BASE_API_LIBRARY)
#  define DB_BASE_API_EXPORT Q_DECL_EXPORT
#else
#  define DB_BASE_API_EXPORT Q_DECL_IMPORT
#endif

#endif // DB_BASE_API_GLOBAL_H
