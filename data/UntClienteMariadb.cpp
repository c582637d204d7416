#include "UntClienteMariadb.h"

#include "UntErroBanco.h"

#include <errmsg.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#if defined(_WIN32)
const char* const nomeBiblioteca = "libmariadb.dll";
#else
// The soname that Debian's libmariadb3 provides and libmariadb-dev builds against.
const char* const nomeBiblioteca = "libmariadb.so.3";
#endif

[[noreturn]] void falhar(const QString& motivo)
{
    throw EErroBanco(CR_UNKNOWN_ERROR, QStringLiteral("The MariaDB client library %1 could not be "
                                                      "loaded: %2")
                                           .arg(QString::fromLatin1(nomeBiblioteca), motivo));
}

TClienteMariadb abrir()
{
#if defined(_WIN32)
    HMODULE biblioteca = LoadLibraryA(nomeBiblioteca);
    if (!biblioteca)
        falhar(QStringLiteral("error %1").arg(GetLastError()));
    auto simbolo = [biblioteca](const char* nome) {
        return reinterpret_cast<void*>(GetProcAddress(biblioteca, nome));
    };
#else
    // Kept open for the rest of the run. Local: its names stay out of the global scope.
    void* biblioteca = dlopen(nomeBiblioteca, RTLD_NOW | RTLD_LOCAL);
    if (!biblioteca)
        falhar(QString::fromLocal8Bit(dlerror()));
    auto simbolo = [biblioteca](const char* nome) { return dlsym(biblioteca, nome); };
#endif
    TClienteMariadb c{};
    auto ligar = [&simbolo](auto& ponteiro, const char* nome) {
        void* endereco = simbolo(nome);
        if (!endereco)
            falhar(QStringLiteral("it has no %1").arg(QString::fromLatin1(nome)));
        ponteiro = reinterpret_cast<std::remove_reference_t<decltype(ponteiro)>>(endereco);
    };
    ligar(c.init, "mysql_init");
    ligar(c.optionsv, "mysql_optionsv");
    ligar(c.real_connect, "mysql_real_connect");
    ligar(c.close, "mysql_close");
    ligar(c.errnum, "mysql_errno");
    ligar(c.error, "mysql_error");
    ligar(c.get_server_version, "mysql_get_server_version");
    ligar(c.set_character_set, "mysql_set_character_set");
    ligar(c.character_set_name, "mysql_character_set_name");
    ligar(c.real_query, "mysql_real_query");
    ligar(c.store_result, "mysql_store_result");
    ligar(c.field_count, "mysql_field_count");
    ligar(c.affected_rows, "mysql_affected_rows");
    ligar(c.num_fields, "mysql_num_fields");
    ligar(c.fetch_fields, "mysql_fetch_fields");
    ligar(c.num_rows, "mysql_num_rows");
    ligar(c.fetch_row, "mysql_fetch_row");
    ligar(c.fetch_lengths, "mysql_fetch_lengths");
    ligar(c.free_result, "mysql_free_result");
    ligar(c.real_escape_string, "mysql_real_escape_string");
    ligar(c.thread_id, "mysql_thread_id");
    return c;
}

} // namespace

const TClienteMariadb& clienteMariadb()
{
    // A throw leaves it uninitialised, so a later connect tries again.
    static const TClienteMariadb cliente = abrir();
    return cliente;
}
