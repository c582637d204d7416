#pragma once

#include <mysql.h>

// The MariaDB client library, opened at the first connection instead of at start-up: with
// its TLS libraries it is a good part of the time a start takes before the tray icon shows,
// and a supervisor who never logs in needs none of it. The header gives the types and the
// exact signatures; nothing links to the library.
struct TClienteMariadb {
    decltype(&::mysql_init) init;
    decltype(&::mysql_optionsv) optionsv;
    decltype(&::mysql_real_connect) real_connect;
    decltype(&::mysql_close) close;
    decltype(&::mysql_errno) errnum;
    decltype(&::mysql_error) error;
    decltype(&::mysql_get_server_version) get_server_version;
    decltype(&::mysql_set_character_set) set_character_set;
    decltype(&::mysql_character_set_name) character_set_name;
    decltype(&::mysql_real_query) real_query;
    decltype(&::mysql_store_result) store_result;
    decltype(&::mysql_field_count) field_count;
    decltype(&::mysql_affected_rows) affected_rows;
    decltype(&::mysql_num_fields) num_fields;
    decltype(&::mysql_fetch_fields) fetch_fields;
    decltype(&::mysql_num_rows) num_rows;
    decltype(&::mysql_fetch_row) fetch_row;
    decltype(&::mysql_fetch_lengths) fetch_lengths;
    decltype(&::mysql_free_result) free_result;
    decltype(&::mysql_real_escape_string) real_escape_string;
    decltype(&::mysql_thread_id) thread_id;
};

// Opened once, on first use (safe from any thread). Throws EErroBanco naming the library
// and the loader's reason when it or one of its functions is missing; the next call tries
// again.
const TClienteMariadb& clienteMariadb();
