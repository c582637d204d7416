/*
 * Keeps one MySQL session: connects over TCP, runs statements and recovers from a lost link.
 * executar() connects if needed, has the caller build the SQL on the live handle, sends it through
 * rodar() and decides from the error code whether to reconnect. The handle becomes a member only
 * after the whole session set-up has succeeded, so conectado() implies a usable charset. The
 * encoder outlives the handle, so results can still be decoded after the link is closed.
 */
#include "UntConexao.h"

#include "UntClienteMariadb.h"
#include "UntErroBanco.h"

#include <QElapsedTimer>
#include <arpa/inet.h>
#include <errmsg.h>
#include <netdb.h>
#include <sys/socket.h>

namespace {

// A result exists only if the library was loaded, so clienteMariadb() just returns its table here
// and does not throw from a destructor.
struct FecharResultado {
    void operator()(MYSQL_RES* r) const { clienteMariadb().free_result(r); }
};

// Errors that mean the link to the server is gone, not that the statement was refused.
bool perdaDeLigacao(int codigo)
{
    switch (codigo) {
    case 1053: // server shutdown in progress
    case 1927: // connection killed (MariaDB)
    case 4031: // disconnected for inactivity (MySQL 8)
    case 2002: // cannot connect (a reconnect that failed)
    case 2003:
    case 2006: // server has gone away
    case 2013: // lost connection during query
        return true;
    default:
        return false;
    }
}

// Messages may arrive in UTF-8 or in an 8-bit charset. "não" in Latin-1 has the byte E3 followed
// by "o", which is invalid UTF-8, so the replacement character appears and the text is read as
// Latin-1 instead.
QString textoErro(const char* texto)
{
    const QByteArray b(texto);
    const QString s = QString::fromUtf8(b);
    return s.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(b) : s;
}

// The server's address as dotted IPv4: host names resolve to IPv4 only.
QByteArray enderecoIPv4(const QString& servidor)
{
    const QByteArray nome = servidor.toUtf8();
    addrinfo dica{};
    dica.ai_family = AF_INET;
    dica.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    const int erro = getaddrinfo(nome.constData(), nullptr, &dica, &lista);
    if (erro != 0 || !lista) {
        throw EErroBanco(CR_UNKNOWN_HOST,
                         QStringLiteral("Unknown server host '%1' (%2)")
                             .arg(servidor, QString::fromUtf8(gai_strerror(erro))));
    }
    char texto[INET_ADDRSTRLEN] = {};
    // Takes the first address found. The buffer holds the longest dotted form, 15 characters, plus
    // its terminator.
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(lista->ai_addr)->sin_addr, texto,
              sizeof texto);
    freeaddrinfo(lista);
    return QByteArray(texto);
}

} // namespace

void TConexao::FecharMysql::operator()(st_mysql* m) const
{
    clienteMariadb().close(m);
}

// Wraps a fixed copy in the same source function that conectar() calls, replacing the source set
// before. An open link is not affected.
void TConexao::setParametros(const TParametrosConexao& p)
{
    m_fonte = [p] { return p; };
}

void TConexao::falhar(st_mysql* m, bool descartarLigacao)
{
    // Code and text are copied before the handle may be closed, because the library keeps both
    // inside it. With descartarLigacao false the handle stays with its owner, and executar()
    // decides what becomes of it.
    EErroBanco erro(static_cast<int>(clienteMariadb().errnum(m)),
                    textoErro(clienteMariadb().error(m)));
    if (descartarLigacao)
        m_mysql.reset();
    throw erro;
}

// Does nothing when a link is open. The new handle stays in a local pointer until the end, so an
// exception at any step closes it and leaves conectado() false.
void TConexao::conectar()
{
    if (conectado())
        return;
    if (!m_fonte)
        throw EErroBanco(QStringLiteral("No connection settings"));
    const TParametrosConexao p = m_fonte();

    const int codePage = p.codePage ? p.codePage : codePageDaEstacao();
    QString charset = charsetParaCodePage(codePage);
    // Verifying the certificate needs the name it was issued for.
    const QByteArray host =
        p.tls == TModoTLS::exigido ? p.servidor.toUtf8() : enderecoIPv4(p.servidor);

    // Opened here, at the first connection, rather than at start-up.
    const TClienteMariadb& cli = clienteMariadb();
    std::unique_ptr<st_mysql, FecharMysql> m(cli.init(nullptr));
    if (!m)
        throw EErroBanco(CR_OUT_OF_MEMORY, QStringLiteral("MySQL client ran out of memory"));
    // The options are read through untyped pointers, so each variable must have exactly the type
    // that its option expects.
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    // One value bounds connecting, reading and writing. executar() measures against the same
    // field, but a change to it reaches the link's own timeouts only at the next connect.
    const unsigned int limite = tempoLimiteResposta;
    const my_bool nao = 0;
    const my_bool sim = 1;
    const unsigned int semArquivoLocal = 0;
    cli.optionsv(m.get(), MYSQL_OPT_PROTOCOL, &tcp);
    // Without a bound a server that takes the connection and never greets would hold the
    // program for good; the statement bound also serves for the greeting.
    cli.optionsv(m.get(), MYSQL_OPT_CONNECT_TIMEOUT, &limite);
    cli.optionsv(m.get(), MYSQL_OPT_READ_TIMEOUT, &limite);
    cli.optionsv(m.get(), MYSQL_OPT_WRITE_TIMEOUT, &limite);
    // The layer reconnects itself, redoing the session set-up.
    cli.optionsv(m.get(), MYSQL_OPT_RECONNECT, &nao);
    cli.optionsv(m.get(), MYSQL_OPT_LOCAL_INFILE, &semArquivoLocal);
    const QByteArray charsetBytes = charset.toLatin1();
    if (!charset.isEmpty())
        cli.optionsv(m.get(), MYSQL_SET_CHARSET_NAME, charsetBytes.constData());
    const QByteArray ca = p.certificadoCA.toUtf8();
    switch (p.tls) {
    case TModoTLS::desligado:
        break;
    case TModoTLS::preferido:
        // TLS when the server offers it; without verification a plain server still works.
        cli.optionsv(m.get(), MYSQL_OPT_SSL_ENFORCE, &sim);
        break;
    case TModoTLS::exigido:
        cli.optionsv(m.get(), MYSQL_OPT_SSL_ENFORCE, &sim);
        cli.optionsv(m.get(), MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &sim);
        if (!ca.isEmpty())
            cli.optionsv(m.get(), MYSQL_OPT_SSL_CA, ca.constData());
        break;
    }

    // Account names and passwords travel in the connection's character set; the converter
    // is kept across reconnects.
    if (!charset.isEmpty() && (!m_codificador || m_codificador->charset() != charset))
        m_codificador.emplace(charset);
    // Points into the optional, so the conversions below must finish before the encoder is
    // replaced further down. Without a known charset the account data goes out as UTF-8.
    const TCodificador* cod = charset.isEmpty() ? nullptr : &*m_codificador;
    auto bytes = [cod](const QString& s) { return cod ? cod->codificar(s) : s.toUtf8(); };
    const QByteArray usuario = bytes(p.usuario);
    const QByteArray senha = bytes(p.senha);
    const QByteArray banco = bytes(p.bancoDeDados);
    if (!cli.real_connect(m.get(), host.constData(), usuario.constData(), senha.constData(),
                          banco.isEmpty() ? nullptr : banco.constData(),
                          static_cast<unsigned int>(p.porta), nullptr, 0)) {
        falhar(m.get(), false);
    }

    if (!charset.isEmpty()) {
        // Versions are coded as major * 10000 + minor * 100 + patch: 50503 is 5.5.3, the first
        // MySQL with utf8mb4, and 40100 is 4.1.0, the first with per-connection charsets.
        if (charset == QLatin1String("utf8mb4") && cli.get_server_version(m.get()) < 50503)
            charset = QStringLiteral("utf8");
        // Through the library, so that its escaping knows the charset too.
        if (cli.get_server_version(m.get()) >= 40100 &&
            cli.set_character_set(m.get(), charset.toLatin1().constData()) != 0) {
            falhar(m.get(), false);
        }
    }
    // Asks the library which charset is in force, as it may differ from the one requested: after
    // the fallback it is utf8, and with no request it is the default. Encoding and decoding must
    // follow this one.
    const QString efetivo = QString::fromLatin1(cli.character_set_name(m.get()));
    if (!m_codificador || m_codificador->charset() != efetivo)
        m_codificador.emplace(efetivo);
    m_mysql = std::move(m);
}

// Leaves the encoder in place, so decodificar() still works on rows already fetched.
void TConexao::desconectar()
{
    m_mysql.reset();
}

// Needs an open link. Copies the entire result into memory, so nothing in TResultado depends on
// the library's buffers or on the link staying up.
TResultado TConexao::rodar(const QByteArray& sql)
{
    const TClienteMariadb& cli = clienteMariadb();
    st_mysql* h = m_mysql.get();
    if (cli.real_query(h, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        falhar(h, false);
    TResultado r;
    std::unique_ptr<MYSQL_RES, FecharResultado> res(cli.store_result(h));
    if (!res) {
        // No result set is normal for an INSERT or UPDATE, where the field count is 0. A non-zero
        // count means that rows were due and fetching them failed.
        if (cli.field_count(h) != 0)
            falhar(h, false);
        r.afetadas = cli.affected_rows(h);
        return r;
    }
    const unsigned int n = cli.num_fields(res.get());
    const MYSQL_FIELD* campos = cli.fetch_fields(res.get());
    r.colunas.reserve(n);
    for (unsigned int i = 0; i < n; ++i) {
        r.colunas.push_back(TColuna{QByteArray(campos[i].name, campos[i].name_length),
                                    static_cast<int>(campos[i].type), campos[i].flags,
                                    campos[i].charsetnr});
    }
    r.linhas.reserve(cli.num_rows(res.get()));
    while (MYSQL_ROW linha = cli.fetch_row(res.get())) {
        // The lengths belong to the current row and must be fetched again for each one. They are
        // needed because values may contain zero bytes.
        const unsigned long* tamanhos = cli.fetch_lengths(res.get());
        auto& l = r.linhas.emplace_back();
        l.reserve(n);
        for (unsigned int i = 0; i < n; ++i) {
            // A null pointer is SQL NULL and becomes nullopt, distinct from an empty value of
            // length 0.
            if (linha[i])
                l.emplace_back(QByteArray(linha[i], static_cast<qsizetype>(tamanhos[i])));
            else
                l.emplace_back(std::nullopt);
        }
    }
    return r;
}

TResultado TConexao::executar(const std::function<QByteArray(TConexao&)>& montar,
                              TConnLostCause causa, const QString& componente)
{
    // The first connection is not covered by the fail-over: nothing was open yet.
    conectar();
    // Declared outside the loop, so the limit covers the whole operation: a statement that loses
    // the link again after a rerun does not get a fresh set of attempts.
    int tentativas = 0;
    for (;;) {
        QElapsedTimer relogio;
        try {
            const QByteArray sql = montar(*this);
            relogio.start();
            return rodar(sql);
        } catch (const EErroBanco& e) {
            // Also rethrows a loss code raised while no link is open, such as the "Not connected"
            // from literal().
            if (!perdaDeLigacao(e.codigo()) || !conectado())
                throw;
            // The link is gone either way; what was sent may or may not have arrived.
            m_mysql.reset();
            // The timer is valid only if the SQL was built and sending began. With 30 seconds the
            // threshold is 29750 ms, the 250 ms allowing for a timeout that fires slightly early.
            // Such a statement is not rerun and OnConnectionLost is not called.
            if (relogio.isValid() &&
                relogio.elapsed() >= qint64(tempoLimiteResposta) * 1000 - 250) {
                throw EErroBanco(e.codigo(),
                                 QStringLiteral("The server did not answer within %1 seconds (%2)")
                                     .arg(tempoLimiteResposta)
                                     .arg(e.texto()));
            }
            // By default only clOpen is rerun; a statement of another kind may already have taken
            // effect on the server. The handler receives modo by reference and can change the
            // choice.
            TRetryMode modo = causa == clOpen ? rmReconnectExecute : rmRaise;
            if (OnConnectionLost)
                OnConnectionLost(*this, componente, causa, modo);
            if (modo == rmRaise)
                throw;

            EErroBanco ultimo = e;
            while (!conectado()) {
                // Once the attempts are used up, the latest connect error is thrown, or the
                // original loss if no attempt was made.
                if (tentativas >= limiteReconexoes)
                    throw ultimo;
                ++tentativas;
                try {
                    conectar();
                    ++m_reconexoes;
                } catch (const EErroBanco& r) {
                    ultimo = r;
                    // Called after each failed attempt, so the handler can stop the series by
                    // setting rmRaise.
                    if (OnConnectionLost)
                        OnConnectionLost(*this, componente, clConnect, modo);
                    if (modo == rmRaise)
                        throw;
                }
            }
            // The link is back, but the statement was not run again, so the caller must still get
            // the original error. With rmReconnectExecute the outer loop builds the SQL anew and
            // sends it.
            if (modo == rmReconnect)
                throw e;
        }
    }
}

// Needs an encoder, not an open link, whereas literal() needs both.
QByteArray TConexao::codificar(const QString& texto) const
{
    if (!m_codificador)
        throw EErroBanco(CR_SERVER_GONE_ERROR, QStringLiteral("Not connected"));
    return m_codificador->codificar(texto);
}

QString TConexao::decodificar(const QByteArray& bytes) const
{
    return m_codificador ? m_codificador->decodificar(bytes) : QString::fromUtf8(bytes);
}

QByteArray TConexao::literal(const QString& texto) const
{
    if (!m_mysql)
        throw EErroBanco(CR_SERVER_GONE_ERROR, QStringLiteral("Not connected"));
    const QByteArray bytes = codificar(texto);
    // At worst each byte is escaped into two, plus a terminator. "O'Brien" has 7 bytes: the buffer
    // gets 15, 8 are used, and the quotes make the literal 10 bytes long.
    QByteArray escapado(bytes.size() * 2 + 1, Qt::Uninitialized);
    // On the live handle: it knows the charset and the server's NO_BACKSLASH_ESCAPES.
    const unsigned long n =
        clienteMariadb().real_escape_string(m_mysql.get(), escapado.data(), bytes.constData(),
                                            static_cast<unsigned long>(bytes.size()));
    escapado.truncate(static_cast<qsizetype>(n));
    return '\'' + escapado + '\'';
}

QString TConexao::charset() const
{
    return m_codificador ? m_codificador->charset() : QString();
}

// Gives 0 without a link. A reconnect opens a new session, so a stored id must be read again
// afterwards.
unsigned long TConexao::threadId() const
{
    return m_mysql ? clienteMariadb().thread_id(m_mysql.get()) : 0;
}
