#include "UntChaveiro.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <qt6keychain/keychain.h>

#if defined(MIRAVO_LIBSECRET)
#include <libsecret/secret.h>
#elif defined(_WIN32)
#include <wincred.h>
#include <windows.h>
#endif

namespace TChaveiro {

namespace {

// A locked keyring asks the user to unlock it; give him time to type.
constexpr int esperaGravacaoMs = 120000;

// Takes the job; it is left to delete itself when it outlives the wait.
QString rodar(QKeychain::Job* job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    bool terminou = false;
    QEventLoop espera;
    QObject::connect(job, &QKeychain::Job::finished, &espera, [&] {
        terminou = true;
        espera.quit();
    });
    QTimer::singleShot(esperaGravacaoMs, &espera, &QEventLoop::quit);
    job->start();
    // No user input meanwhile: the dialog waits for the keyring like for any modal answer.
    espera.exec(QEventLoop::ExcludeUserInputEvents);
    if (!terminou) {
        QObject::disconnect(job, nullptr, &espera, nullptr);
        job->setAutoDelete(true);
        return QStringLiteral("o chaveiro não respondeu em %1 segundos")
            .arg(esperaGravacaoMs / 1000);
    }
    const std::unique_ptr<QKeychain::Job> dono(job);
    if (job->error() != QKeychain::NoError)
        return job->errorString().isEmpty()
                   ? QStringLiteral("erro %1 do chaveiro").arg(job->error())
                   : job->errorString();
    return {};
}

#if defined(MIRAVO_LIBSECRET)
// The schema and attributes under which QtKeychain's libsecret backend keeps a text entry.
const SecretSchema* esquemaQtKeychain()
{
    static const SecretSchema esquema = [] {
        SecretSchema s{};
        s.name = "org.qt.keychain";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"type", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &esquema;
}

// Whether the entry is there but locked away.
bool trancada(const QByteArray& chave, const QByteArray& servico)
{
    GHashTable* atributos =
        secret_attributes_build(esquemaQtKeychain(), "user", chave.constData(), "server",
                                servico.constData(), "type", "plaintext", nullptr);
    GError* erro = nullptr;
    GList* itens = secret_service_search_sync(nullptr, esquemaQtKeychain(), atributos,
                                              SECRET_SEARCH_ALL, nullptr, &erro);
    g_hash_table_unref(atributos);
    bool resultado = false;
    for (GList* i = itens; i; i = i->next)
        resultado = resultado || secret_item_get_locked(SECRET_ITEM(i->data));
    g_list_free_full(itens, g_object_unref);
    if (erro)
        g_error_free(erro);
    return resultado;
}
#endif

} // namespace

QString servico()
{
    return QStringLiteral("DUNOVA MIRAVO_LOJAS_PC");
}

QString chave(const QString& usuario, const QString& servidor, int porta)
{
    return QStringLiteral("%1@%2:%3").arg(usuario, servidor).arg(porta);
}

TLeitura lerSenha(const QString& chave)
{
    TLeitura r;
#if defined(MIRAVO_LIBSECRET)
    GError* erro = nullptr;
    const QByteArray k = chave.toUtf8();
    const QByteArray s = servico().toUtf8();
    // Its own GLib main context: nothing of Qt's runs while it waits.
    gchar* senha =
        secret_password_lookup_sync(esquemaQtKeychain(), nullptr, &erro, "user", k.constData(),
                                    "server", s.constData(), "type", "plaintext", nullptr);
    if (erro) {
        r.motivo = QStringLiteral("o chaveiro da sessão não respondeu (%1)")
                       .arg(QString::fromUtf8(erro->message));
        g_error_free(erro);
    } else if (!senha && trancada(k, s)) {
        // Its unlock prompt was dismissed or could not be shown.
        r.motivo = QStringLiteral("o chaveiro da sessão está trancado");
    } else if (!senha) {
        r.respondeu = true;
        r.motivo = QStringLiteral("o chaveiro da sessão não tem a senha de %1").arg(chave);
    } else {
        r.respondeu = true;
        r.senha = QString::fromUtf8(senha);
    }
    if (senha)
        secret_password_free(senha); // wipes it
#elif defined(_WIN32)
    // Platform seam: QtKeychain keeps it in the Credential Manager under the key alone.
    PCREDENTIALW credencial = nullptr;
    const bool achou =
        CredReadW(reinterpret_cast<LPCWSTR>(chave.utf16()), CRED_TYPE_GENERIC, 0, &credencial);
    const DWORD erro = achou ? 0 : GetLastError();
    if (achou) {
        r.respondeu = true;
        r.senha = QString::fromUtf8(reinterpret_cast<const char*>(credencial->CredentialBlob),
                                    static_cast<qsizetype>(credencial->CredentialBlobSize));
        SecureZeroMemory(credencial->CredentialBlob, credencial->CredentialBlobSize);
        CredFree(credencial);
    } else if (erro == ERROR_NOT_FOUND) {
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

QString gravarSenha(const QString& chave, const QString& senha)
{
    auto* job = new QKeychain::WritePasswordJob(servico());
    job->setKey(chave);
    job->setTextData(senha);
    if (QString erro = rodar(job); !erro.isEmpty())
        return erro;
    const TLeitura volta = lerSenha(chave);
    if (volta.senha == senha)
        return {};
    // Some backends (KWallet without its Secret Service) keep it where a connect won't look.
    apagarSenha(chave);
    return volta.respondeu ? QStringLiteral("o chaveiro guardou a senha fora do serviço de "
                                            "segredos da sessão (Secret Service)")
                           : volta.motivo;
}

QString apagarSenha(const QString& chave)
{
    auto* job = new QKeychain::DeletePasswordJob(servico());
    job->setKey(chave);
    return rodar(job);
}

} // namespace TChaveiro
