/*
 * Reads the description of a test server and runs SQL on it through the MySQL C client library.
 * Values from the environment or an env file land in m_valores with their prefix cut off;
 * connection parameters are built from them and handed to rodar, which opens a connection, runs
 * the text and closes it again. m_falta holds the reason when no values could be loaded, and
 * motivo() returns it before it tries the server. Client and server errors travel as EErroTeste.
 */
#include "UntServidorTeste.h"

#include <QFile>
#include <QProcessEnvironment>
#include <memory>
#include <mysql.h>

namespace {

const QString prefixo = QStringLiteral("MIRAVO_TEST_");
// Named without the prefix, as m_valores stores them. motivo() lists those that are missing or
// empty; PID is not required.
const QStringList chavesExigidas = {
    QStringLiteral("HOST"),      QStringLiteral("PORT"),          QStringLiteral("DATABASE"),
    QStringLiteral("ROOT_USER"), QStringLiteral("ROOT_PASSWORD"), QStringLiteral("USER"),
    QStringLiteral("PASSWORD"),
};

struct FecharMysql {
    void operator()(MYSQL* m) const { mysql_close(m); }
};
using TMysql = std::unique_ptr<MYSQL, FecharMysql>;

struct LiberarResultado {
    void operator()(MYSQL_RES* r) const { mysql_free_result(r); }
};
using TResultadoMysql = std::unique_ptr<MYSQL_RES, LiberarResultado>;

// Shortens SQL for error messages: whitespace runs become single spaces, and a text of 200
// characters becomes 157 plus three dots, 160 in all.
QString trecho(const QString& sql)
{
    const QString linha = sql.simplified();
    return linha.size() > 160 ? linha.left(157) + QStringLiteral("...") : linha;
}

// Must run while the connection is still open, since code and text are read from it. The caller's
// TMysql closes it as the exception unwinds.
[[noreturn]] void falhar(MYSQL* m, const QString& onde)
{
    throw EErroTeste(mysql_errno(m), QStringLiteral("%1 (%2) %3")
                                         .arg(QString::fromUtf8(mysql_error(m)))
                                         .arg(mysql_errno(m))
                                         .arg(onde));
}

// The options have to be set between mysql_init and mysql_real_connect to count for this
// connection.
TMysql conectar(const TParametrosConexao& conta)
{
    TMysql m(mysql_init(nullptr));
    if (!m)
        throw EErroTeste(0, QStringLiteral("mysql_init failed"));
    // Without this the client library would use the Unix socket for the host name localhost and
    // ignore the port.
    const unsigned protocolo = MYSQL_PROTOCOL_TCP;
    const unsigned tempoConexao = 10;
    const unsigned tempoResposta = 120;
    mysql_options(m.get(), MYSQL_OPT_PROTOCOL, &protocolo);
    mysql_options(m.get(), MYSQL_OPT_CONNECT_TIMEOUT, &tempoConexao);
    mysql_options(m.get(), MYSQL_OPT_READ_TIMEOUT, &tempoResposta);
    mysql_options(m.get(), MYSQL_OPT_WRITE_TIMEOUT, &tempoResposta);
    mysql_options(m.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");

    // These named copies keep the bytes alive that constData() points to during the connect call.
    const QByteArray host = conta.servidor.toUtf8();
    const QByteArray usuario = conta.usuario.toUtf8();
    const QByteArray senha = conta.senha.toUtf8();
    const QByteArray banco = conta.bancoDeDados.toUtf8();
    // An empty database name becomes a null pointer, which connects with no default database.
    // CLIENT_MULTI_STATEMENTS is what lets a whole script such as schema.sql go in one call.
    if (!mysql_real_connect(m.get(), host.constData(), usuario.constData(), senha.constData(),
                            banco.isEmpty() ? nullptr : banco.constData(),
                            static_cast<unsigned>(conta.porta), nullptr, CLIENT_MULTI_STATEMENTS)) {
        falhar(m.get(), QStringLiteral("connecting to %1:%2 as %3")
                            .arg(conta.servidor)
                            .arg(conta.porta)
                            .arg(conta.usuario));
    }
    return m;
}

QList<QStringList> rodar(const TParametrosConexao& conta, const QString& sql)
{
    TMysql m = conectar(conta);
    const QByteArray texto = sql.toUtf8();
    const QString onde = QStringLiteral("in: ") + trecho(sql);
    // This reports an error of the first statement only; errors of later ones appear at
    // mysql_next_result below.
    if (mysql_real_query(m.get(), texto.constData(), static_cast<unsigned long>(texto.size())))
        falhar(m.get(), onde);

    QList<QStringList> linhas;
    for (;;) {
        // Null means either a statement without rows, such as an UPDATE, or a failed fetch. A
        // field count other than zero tells the second case.
        TResultadoMysql resultado(mysql_store_result(m.get()));
        if (resultado) {
            // Cleared only when a new result set arrives: "SELECT 1; SELECT 2" returns the single
            // row 2, and an UPDATE after a SELECT leaves the rows of the SELECT in place.
            linhas.clear();
            const unsigned colunas = mysql_num_fields(resultado.get());
            while (MYSQL_ROW linha = mysql_fetch_row(resultado.get())) {
                // The lengths are needed because a value may contain zero bytes, which would cut a
                // plain C string short.
                const unsigned long* tamanhos = mysql_fetch_lengths(resultado.get());
                QStringList valores;
                for (unsigned i = 0; i < colunas; ++i) {
                    valores.append(
                        linha[i] ? QString::fromUtf8(linha[i], static_cast<qsizetype>(tamanhos[i]))
                                 : QString());
                }
                linhas.append(valores);
            }
        } else if (mysql_field_count(m.get()) != 0) {
            falhar(m.get(), onde);
        }
        // Zero means another result follows, -1 that there are no more, and a positive number an
        // error. Going through to the end is what brings out a failure in a later statement.
        const int proximo = mysql_next_result(m.get());
        if (proximo > 0)
            falhar(m.get(), onde);
        if (proximo < 0)
            break;
    }
    return linhas;
}

} // namespace

TServidorTeste::TServidorTeste()
{
    // Being set is enough, even to an empty value; motivo() then names the empty key.
    if (qEnvironmentVariableIsSet("MIRAVO_TEST_PORT")) {
        carregarAmbiente();
        return;
    }
    const QString arquivo = qEnvironmentVariable("MIRAVO_TESTDB_ENV");
    if (arquivo.isEmpty()) {
        m_falta = QStringLiteral("no test server: neither MIRAVO_TEST_PORT nor MIRAVO_TESTDB_ENV "
                                 "is set; run the tests through ctest or scripts/testdb run");
        return;
    }
    carregar(arquivo);
}

TServidorTeste::TServidorTeste(const QString& arquivoEnv)
{
    carregar(arquivoEnv);
}

const TServidorTeste& TServidorTeste::padrao()
{
    // Built on first use and kept for the whole process, so changes to the environment after that
    // are not seen.
    static const TServidorTeste servidor;
    return servidor;
}

void TServidorTeste::carregarAmbiente()
{
    const QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    m_valores.clear();
    const QStringList nomes = ambiente.keys();
    for (const QString& nome : nomes) {
        // MIRAVO_TEST_PORT is stored as PORT. MIRAVO_TESTDB_ENV does not match, because the prefix
        // ends in an underscore.
        if (nome.startsWith(prefixo))
            m_valores.insert(nome.mid(prefixo.size()), ambiente.value(nome));
    }
    m_falta.clear();
}

void TServidorTeste::carregar(const QString& arquivoEnv)
{
    // Emptied before the file is opened, so a failed reload leaves no values of the previous
    // server behind.
    m_valores.clear();
    QFile arquivo(arquivoEnv);
    if (!arquivo.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_falta = QStringLiteral("no test server: cannot read %1 (%2); the testdb_start fixture "
                                 "did not run or failed")
                      .arg(arquivoEnv, arquivo.errorString());
        return;
    }
    while (!arquivo.atEnd()) {
        const QString linha = QString::fromUtf8(arquivo.readLine()).trimmed();
        // Splits at the first equals sign, so values may contain more of them:
        // MIRAVO_TEST_PASSWORD=a=b has it at 20, the prefix takes 12, and the key is the 8
        // characters of PASSWORD with the value a=b. Lines with another prefix or no equals sign
        // are skipped.
        const qsizetype igual = linha.indexOf(u'=');
        if (igual > 0 && linha.startsWith(prefixo))
            m_valores.insert(linha.mid(prefixo.size(), igual - prefixo.size()),
                             linha.mid(igual + 1));
    }
    m_falta.clear();
}

QString TServidorTeste::valor(const QString& chave) const
{
    return m_valores.value(chave);
}

// Goes from cheap to costly: the stored reason, then missing keys, then a real query as root.
// Nothing is cached, so each call that gets that far opens a connection and sees the server's
// present state.
QString TServidorTeste::motivo() const
{
    if (!m_falta.isEmpty())
        return m_falta;
    QStringList faltam;
    for (const QString& chave : chavesExigidas) {
        if (valor(chave).isEmpty())
            faltam.append(prefixo + chave);
    }
    if (!faltam.isEmpty())
        return QStringLiteral("no test server: %1 not set").arg(faltam.join(QStringLiteral(", ")));
    try {
        rodar(parametrosRoot(), QStringLiteral("SELECT 1"));
    } catch (const EErroTeste& e) {
        return QStringLiteral("test server unreachable: %1").arg(QString::fromStdString(e.what()));
    }
    return {};
}

TParametrosConexao TServidorTeste::parametrosPrograma(const QString& banco) const
{
    TParametrosConexao p;
    p.servidor = host();
    p.porta = porta();
    // The parameter hides the method of the same name, hence this->.
    p.bancoDeDados = banco.isEmpty() ? this->banco() : banco;
    p.usuario = usuario();
    p.senha = senha();
    return p;
}

TParametrosConexao TServidorTeste::parametrosRoot(const QString& banco) const
{
    // Takes server, port and database from the program's parameters and replaces just the account.
    TParametrosConexao p = parametrosPrograma(banco);
    p.usuario = valor(QStringLiteral("ROOT_USER"));
    p.senha = valor(QStringLiteral("ROOT_PASSWORD"));
    return p;
}

void TServidorTeste::executar(const QString& sql, const QString& banco) const
{
    rodar(parametrosRoot(banco), sql);
}

QList<QStringList> TServidorTeste::consultar(const QString& sql, const QString& banco) const
{
    return rodar(parametrosRoot(banco), sql);
}

// Uses conta as it stands: an empty database name is not replaced by the test database here,
// unlike in executar.
void TServidorTeste::executarComo(const TParametrosConexao& conta, const QString& sql)
{
    rodar(conta, sql);
}

QList<QStringList> TServidorTeste::consultarComo(const TParametrosConexao& conta,
                                                 const QString& sql)
{
    return rodar(conta, sql);
}

QString TServidorTeste::literal(const QString& texto)
{
    QString s = texto;
    // Backslashes must be doubled first, or the one added for a zero character below would be
    // doubled as well. For example a'b\c becomes 'a''b\\c'. The result suits a server that treats
    // backslash as an escape, which NO_BACKSLASH_ESCAPES turns off.
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'\'', QStringLiteral("''"));
    s.replace(QChar(u'\0'), QStringLiteral("\\0"));
    return u'\'' + s + u'\'';
}

QString TServidorTeste::identificador(const QString& nome)
{
    QString s = nome;
    // A backquote inside the name is doubled so that it does not end the identifier: a`b becomes
    // `a``b`.
    s.replace(u'`', QStringLiteral("``"));
    return u'`' + s + u'`';
}

QString TServidorTeste::pastaFontes()
{
    const QString ambiente = qEnvironmentVariable("MIRAVO_SOURCE_DIR");
    // The environment variable and the compile-time macro share one name; an empty variable counts
    // as unset.
    return ambiente.isEmpty() ? QStringLiteral(MIRAVO_SOURCE_DIR) : ambiente;
}

QString TServidorTeste::lerArquivoFonte(const QString& caminhoRelativo)
{
    QFile arquivo(pastaFontes() + u'/' + caminhoRelativo);
    // Throws with code 0, as no server is involved, so callers need not tell an unreadable file
    // from an empty one.
    if (!arquivo.open(QIODevice::ReadOnly))
        throw EErroTeste(
            0, QStringLiteral("cannot read %1: %2").arg(arquivo.fileName(), arquivo.errorString()));
    return QString::fromUtf8(arquivo.readAll());
}

bool TServidorTeste::emCI()
{
    // Whatever non-empty value CI has counts, even 0 or false.
    return !qEnvironmentVariableIsEmpty("CI");
}
