/*
 * Reads, writes and deletes the database password in the platform's credential store, with one
 * branch for libsecret, one for Windows credentials and a fallback that reports that there is no
 * keyring. chave() builds the entry's name, which the other functions take as it is. gravarSenha()
 * goes through guardar() and then lerSenha(), and calls apagarSenha() when the password does not
 * come back equal. In the libsecret branch the function table is loaded once and shared, and its
 * erro has to be tested before a pointer in it is called. Failures come back as Portuguese text,
 * not as exceptions.
 */
#include "UntChaveiro.h"

#include <memory>

#if defined(MIRAVO_LIBSECRET)
#include "UntBibliotecaDinamica.h"

#include <libsecret/secret.h>
#elif defined(_WIN32)
// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on
#include <string>
#endif

namespace TChaveiro {

namespace {

#if defined(MIRAVO_LIBSECRET)
constexpr char nomeLibsecret[] = "libsecret-1.so.0";
constexpr char nomeEsquema[] = "org.qt.keychain";

// What is used of it, found in the library opened on first use; the header gives the types.
struct TLibsecret {
    decltype(&::secret_password_lookup_sync) lookup = nullptr;
    decltype(&::secret_password_store_sync) store = nullptr;
    decltype(&::secret_password_clear_sync) clear = nullptr;
    decltype(&::secret_password_free) passwordFree = nullptr;
    decltype(&::secret_attributes_build) attributesBuild = nullptr;
    decltype(&::secret_service_search_sync) search = nullptr;
    decltype(&::secret_item_get_locked) itemLocked = nullptr;
    decltype(&::secret_item_get_schema_name) itemSchemaName = nullptr;
    decltype(&::secret_item_delete_sync) itemDelete = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr; // libgobject's, which libsecret brings
    // Empty when all of them were found; else why not.
    QString erro;
};

// The table is filled once per process, and a failed load is kept as well: later calls see the
// same erro and do not try again. The pointers are used long after b is destroyed, so the library
// has to stay loaded beyond it.
const TLibsecret& libsecret()
{
    static const TLibsecret carregada = [] {
        TLibsecret l;
        TBibliotecaDinamica b(nomeLibsecret);
        b.ligar(l.lookup, "secret_password_lookup_sync");
        b.ligar(l.store, "secret_password_store_sync");
        b.ligar(l.clear, "secret_password_clear_sync");
        b.ligar(l.passwordFree, "secret_password_free");
        b.ligar(l.attributesBuild, "secret_attributes_build");
        b.ligar(l.search, "secret_service_search_sync");
        b.ligar(l.itemLocked, "secret_item_get_locked");
        b.ligar(l.itemSchemaName, "secret_item_get_schema_name");
        b.ligar(l.itemDelete, "secret_item_delete_sync");
        b.ligar(l.objectUnref, "g_object_unref");
        // One test after the last ligar() covers the whole table, so a single missing function
        // makes the keyring count as unavailable instead of leaving a null pointer to be called
        // later.
        if (!b.erro().isEmpty())
            l.erro = QStringLiteral("não foi possível carregar %1: %2")
                         .arg(QLatin1String(nomeLibsecret), b.erro());
        return l;
    }();
    return carregada;
}

struct TSoltaErro {
    void operator()(GError* e) const { g_error_free(e); }
};
// Frees the list's nodes and drops the reference held on each item, so an item taken from the list
// must not be used after its TItens is gone.
struct TSoltaItens {
    void operator()(GList* itens) const { g_list_free_full(itens, libsecret().objectUnref); }
};
struct TSoltaTexto {
    void operator()(gchar* t) const { g_free(t); }
};
// Passwords that lookup returns go back through libsecret's own free function, not g_free, which
// would leave the text in memory.
struct TSoltaSenha {
    void operator()(gchar* s) const { libsecret().passwordFree(s); } // wipes it
};
using TErro = std::unique_ptr<GError, TSoltaErro>;
using TItens = std::unique_ptr<GList, TSoltaItens>;

// QtKeychain's schema and attributes for a text entry. Items without the schema's name match
// too: secret-tool, as the IT notes use it, writes none.
const SecretSchema* esquema()
{
    static const SecretSchema esquema = [] {
        // Value-initialised, so the attribute slot after "type" has a null name, which is how
        // libsecret finds the end of the list. The names here must match those passed in the
        // variadic calls below.
        SecretSchema s{};
        s.name = nomeEsquema;
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"type", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &esquema;
}

QString naoRespondeu(const QString& porque)
{
    return QStringLiteral("o chaveiro da sessão não respondeu (%1)").arg(porque);
}

// Needs an error to be held: the pointer is dereferenced without a test, so callers check erro
// first.
QString texto(const TErro& erro)
{
    return QString::fromUtf8(erro->message);
}

// The entry's items, locked ones too.
TItens itens(const TLibsecret& l, const QByteArray& chave, const QByteArray& servico, TErro& erro)
{
    // The variadic list is name and value pairs closed by nullptr; without that terminator the
    // call would read past its arguments.
    GHashTable* atributos = l.attributesBuild(esquema(), "user", chave.constData(), "server",
                                              servico.constData(), "type", "plaintext", nullptr);
    GError* e = nullptr;
    // SECRET_SEARCH_ALL asks for every match instead of just the first. The unlock flag is left
    // out, so locked items come back still locked and no prompt appears, which is what trancada()
    // relies on.
    GList* lista = l.search(nullptr, esquema(), atributos, SECRET_SEARCH_ALL, nullptr, &e);
    g_hash_table_unref(atributos);
    // Replaces whatever the caller's erro held. A null list can mean no match or a failed search,
    // and only erro tells the two apart.
    erro.reset(e);
    return TItens(lista);
}

// Whether the entry is there but locked away.
bool trancada(const TLibsecret& l, const QByteArray& chave, const QByteArray& servico)
{
    // A failed search yields an empty list here and so counts as not locked; the caller then
    // reports its own error.
    TErro erro;
    const TItens lista = itens(l, chave, servico, erro);
    for (GList* i = lista.get(); i; i = i->next) {
        if (l.itemLocked(static_cast<SecretItem*>(i->data)))
            return true;
    }
    return false;
}

// Why a write or a delete failed.
QString falha(const TLibsecret& l, const TErro& erro, const QByteArray& chave,
              const QByteArray& servico)
{
    // Looks for a lock first, since that is a reason the user can act on. With no existing item to
    // inspect, the error's own text is reported. erro may be empty, because a store can return
    // false without setting one.
    if (trancada(l, chave, servico))
        return QStringLiteral("o chaveiro da sessão está trancado");
    return naoRespondeu(erro ? texto(erro) : QStringLiteral("sem detalhes"));
}

// Stores the password first and removes the other matching items afterwards, so a failed store
// leaves the earlier entries in place. Returns an empty string on success.
QString guardar(const QString& chave, const QString& senha)
{
    const TLibsecret& l = libsecret();
    if (!l.erro.isEmpty())
        return naoRespondeu(l.erro);
    // Named variables keep the UTF-8 bytes alive for the calls below, which receive bare pointers
    // into them.
    const QByteArray k = chave.toUtf8();
    const QByteArray s = servico().toUtf8();
    const QByteArray rotulo = QStringLiteral("MIRAVO Lojista: %1").arg(chave).toUtf8();
    GError* e = nullptr;
    // Waits for a locked collection's unlock prompt until it is answered or dismissed:
    // libsecret gives that wait no time limit.
    const bool guardou = l.store(esquema(), SECRET_COLLECTION_DEFAULT, rotulo.constData(),
                                 senha.toUtf8().constData(), nullptr, &e, "user", k.constData(),
                                 "server", s.constData(), "type", "plaintext", nullptr);
    if (const TErro erro(e); !guardou || erro)
        return falha(l, erro, k, s);

    // That replaced the item with the schema's name (an earlier version's); one that
    // secret-tool wrote has none and is still there, and a connect might find it first.
    TErro erroBusca;
    const TItens lista = itens(l, k, s, erroBusca);
    if (erroBusca)
        return naoRespondeu(texto(erroBusca));
    for (GList* i = lista.get(); i; i = i->next) {
        auto* item = static_cast<SecretItem*>(i->data);
        // The name is a copy that the caller frees. An item carrying the schema's name is the one
        // just stored and is kept; a null or different name marks an entry to delete.
        const std::unique_ptr<gchar, TSoltaTexto> nome(l.itemSchemaName(item));
        if (nome && qstrcmp(nome.get(), nomeEsquema) == 0)
            continue;
        GError* ea = nullptr;
        // Deleting in the keyring does not alter this local list, so the loop can go on to
        // i->next.
        l.itemDelete(item, nullptr, &ea);
        if (const TErro erro(ea); erro)
            return QStringLiteral("o chaveiro da sessão não apagou a entrada anterior de %1 (%2)")
                .arg(chave, texto(erro));
    }
    return {};
}

#elif defined(_WIN32)
QString guardar(const QString& chave, const QString& senha)
{
    // As QtKeychain wrote it: a generic credential under the key alone, the text in UTF-8.
    std::wstring alvo = chave.toStdWString();
    // A separate, writable copy: the credential structure takes a non-const pointer, and the
    // buffer is wiped after the write. The caller's QString is not touched.
    QByteArray dados = senha.toUtf8();
    CREDENTIALW credencial{};
    credencial.Type = CRED_TYPE_GENERIC;
    credencial.TargetName = alvo.data();
    credencial.CredentialBlobSize = static_cast<DWORD>(dados.size());
    credencial.CredentialBlob = reinterpret_cast<LPBYTE>(dados.data());
    credencial.Persist = CRED_PERSIST_ENTERPRISE;
    // CredWriteW replaces an existing credential of the same name and type, so no clean-up of
    // older entries follows as in the libsecret branch.
    const bool guardou = CredWriteW(&credencial, 0);
    // Read straight after the call, before another API call can overwrite the thread's last error.
    const DWORD erro = guardou ? 0 : GetLastError();
    SecureZeroMemory(dados.data(), static_cast<SIZE_T>(dados.size()));
    if (!guardou)
        return QStringLiteral("o Gerenciador de Credenciais não guardou a senha (erro %1)")
            .arg(erro);
    return {};
}

#else
QString guardar(const QString& chave, const QString&)
{
    return QStringLiteral("não há chaveiro para guardar a senha de %1 nesta plataforma").arg(chave);
}
#endif

} // namespace

// Goes into the "server" attribute in the libsecret branch; the Windows branch does not use it.
// Changing the text would make existing libsecret entries impossible to find.
QString servico()
{
    return QStringLiteral("DUNOVA MIRAVO_LOJAS_PC");
}

// For user "caixa", server "loja" and port 3306 the key is "caixa@loja:3306". The server's name
// goes in as given, so another spelling of the same host is another entry.
QString chave(const QString& usuario, const QString& servidor, int porta)
{
    return QStringLiteral("%1@%2:%3").arg(usuario, servidor).arg(porta);
}

// Leaves senha unset whenever motivo is filled. An entry holding an empty password still sets
// senha, so callers must test the optional and not the text's length.
TLeitura lerSenha(const QString& chave)
{
    TLeitura r;
#if defined(MIRAVO_LIBSECRET)
    const TLibsecret& l = libsecret();
    if (!l.erro.isEmpty()) {
        r.motivo = naoRespondeu(l.erro);
        return r;
    }
    const QByteArray k = chave.toUtf8();
    const QByteArray s = servico().toUtf8();
    GError* e = nullptr;
    const std::unique_ptr<gchar, TSoltaSenha> senha(l.lookup(esquema(), nullptr, &e, "user",
                                                             k.constData(), "server", s.constData(),
                                                             "type", "plaintext", nullptr));
    // lookup returns null for an error, a locked entry and a missing one alike. The tests
    // therefore run in that order, and only the last of the three counts as an answer from the
    // keyring.
    const TErro erro(e);
    if (erro) {
        r.motivo = naoRespondeu(texto(erro));
    } else if (!senha && trancada(l, k, s)) {
        // Its unlock prompt was dismissed or could not be shown.
        r.motivo = QStringLiteral("o chaveiro da sessão está trancado");
    } else if (!senha) {
        r.respondeu = true;
        r.motivo = QStringLiteral("o chaveiro da sessão não tem a senha de %1").arg(chave);
    } else {
        r.respondeu = true;
        r.senha = QString::fromUtf8(senha.get());
    }
#elif defined(_WIN32)
    // The generic credential under the key alone, as guardar() and QtKeychain write it.
    PCREDENTIALW credencial = nullptr;
    const bool achou =
        CredReadW(reinterpret_cast<LPCWSTR>(chave.utf16()), CRED_TYPE_GENERIC, 0, &credencial);
    const DWORD erro = achou ? 0 : GetLastError();
    if (achou) {
        r.respondeu = true;
        // The blob carries no terminator, so its size in bytes sets the length. The text is copied
        // out before the system's buffer is wiped and freed.
        r.senha = QString::fromUtf8(reinterpret_cast<const char*>(credencial->CredentialBlob),
                                    static_cast<qsizetype>(credencial->CredentialBlobSize));
        SecureZeroMemory(credencial->CredentialBlob, credencial->CredentialBlobSize);
        CredFree(credencial);
    } else if (erro == ERROR_NOT_FOUND) {
        // A missing credential is still an answer: respondeu is true here and stays false for the
        // other error codes.
        r.respondeu = true;
        r.motivo = QStringLiteral("o Gerenciador de Credenciais não tem a senha de %1").arg(chave);
    } else {
        r.motivo = QStringLiteral("o Gerenciador de Credenciais não respondeu (erro %1)").arg(erro);
    }
#else
    r.motivo = QStringLiteral("não há chaveiro para ler a senha de %1 nesta plataforma").arg(chave);
#endif
    return r;
}

// Success means that lerSenha() returned the same text, not merely that the store accepted it. If
// guardar() fails, its reason is returned at once and nothing is read back or deleted.
QString gravarSenha(const QString& chave, const QString& senha)
{
    if (QString erro = guardar(chave, senha); !erro.isEmpty())
        return erro;
    const TLeitura volta = lerSenha(chave);
    // An unset optional differs from every string, the empty one included, so a missing entry does
    // not pass for a stored empty password.
    if (volta.senha == senha)
        return {};
    // Kept where a connect does not find it, or not as given: of no use, and better gone.
    apagarSenha(chave);
    // If the keyring answered, the entry was absent or different; otherwise motivo already says
    // why it could not be read.
    return volta.respondeu ? QStringLiteral("o chaveiro da sessão não devolveu a senha guardada")
                           : volta.motivo;
}

// A missing entry counts as success, so deleting twice does no harm. An empty string means that no
// error was reported.
QString apagarSenha(const QString& chave)
{
#if defined(MIRAVO_LIBSECRET)
    const TLibsecret& l = libsecret();
    if (!l.erro.isEmpty())
        return naoRespondeu(l.erro);
    const QByteArray k = chave.toUtf8();
    const QByteArray s = servico().toUtf8();
    GError* e = nullptr;
    // False without an error when there was nothing to delete.
    l.clear(esquema(), nullptr, &e, "user", k.constData(), "server", s.constData(), "type",
            "plaintext", nullptr);
    if (const TErro erro(e); erro)
        return falha(l, erro, k, s);
    return {};
#elif defined(_WIN32)
    if (CredDeleteW(reinterpret_cast<LPCWSTR>(chave.utf16()), CRED_TYPE_GENERIC, 0))
        return {};
    const DWORD erro = GetLastError();
    if (erro == ERROR_NOT_FOUND)
        return {};
    return QStringLiteral("o Gerenciador de Credenciais não apagou a senha (erro %1)").arg(erro);
#else
    return QStringLiteral("não há chaveiro para apagar a senha de %1 nesta plataforma").arg(chave);
#endif
}

} // namespace TChaveiro
