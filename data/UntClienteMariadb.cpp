/*
 * Fills a table of function pointers from the MariaDB client library at run time and hands out one
 * shared copy. clienteMariadb() runs abrir() on first use, and callers reach the library through
 * the table it returns.
 */
#include "UntClienteMariadb.h"

#include "UntBibliotecaDinamica.h"
#include "UntErroBanco.h"

#include <errmsg.h>

namespace {

#if defined(_WIN32)
const char* const nomeBiblioteca = "libmariadb.dll";
#else
// The soname that Debian's libmariadb3 provides and libmariadb-dev builds against.
const char* const nomeBiblioteca = "libmariadb.so.3";
#endif

// Binds the whole table or throws, so a caller never sees a half-filled one. The pointers outlive
// b, so the library has to stay loaded after b is destroyed.
TClienteMariadb abrir()
{
    TBibliotecaDinamica b(nomeBiblioteca);
    TClienteMariadb c{};
    b.ligar(c.init, "mysql_init");
    b.ligar(c.optionsv, "mysql_optionsv");
    b.ligar(c.real_connect, "mysql_real_connect");
    b.ligar(c.close, "mysql_close");
    b.ligar(c.errnum, "mysql_errno");
    b.ligar(c.error, "mysql_error");
    b.ligar(c.get_server_version, "mysql_get_server_version");
    b.ligar(c.set_character_set, "mysql_set_character_set");
    b.ligar(c.character_set_name, "mysql_character_set_name");
    b.ligar(c.real_query, "mysql_real_query");
    b.ligar(c.store_result, "mysql_store_result");
    b.ligar(c.field_count, "mysql_field_count");
    b.ligar(c.affected_rows, "mysql_affected_rows");
    b.ligar(c.num_fields, "mysql_num_fields");
    b.ligar(c.fetch_fields, "mysql_fetch_fields");
    b.ligar(c.num_rows, "mysql_num_rows");
    b.ligar(c.fetch_row, "mysql_fetch_row");
    b.ligar(c.fetch_lengths, "mysql_fetch_lengths");
    b.ligar(c.free_result, "mysql_free_result");
    b.ligar(c.real_escape_string, "mysql_real_escape_string");
    b.ligar(c.thread_id, "mysql_thread_id");
    // Tested once, after the last bind and before c is returned. The code thrown is not among
    // those that TConexao treats as a lost link.
    if (!b.erro().isEmpty()) {
        throw EErroBanco(CR_UNKNOWN_ERROR,
                         QStringLiteral("The MariaDB client library %1 could not be loaded: %2")
                             .arg(QString::fromLatin1(nomeBiblioteca), b.erro()));
    }
    return c;
}

} // namespace

const TClienteMariadb& clienteMariadb()
{
    // A throw leaves it uninitialised, so a later connect tries again.
    static const TClienteMariadb cliente = abrir();
    return cliente;
}
