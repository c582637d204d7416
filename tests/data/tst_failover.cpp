/*
 * Runs the data module against a server the tests start, stop and cut off themselves, and checks
 * what a lost, frozen or refused connection does to a login select and an alarm INSERT. One server
 * serves the whole run, with one login row seeded at the start; every test gets an empty panico
 * table and a new data module. Losses arrive at the handler set in init, which records the
 * proposal and then lets the data module decide. Row counts are read through m_servidor, not
 * through the connection under test, so they tell how many times an INSERT really arrived.
 */
#include "UntDMPrincipal.h"
#include "UntErroBanco.h"
#include "UntProxyTcp.h"
#include "UntServidorProprio.h"

#include <QTemporaryFile>
#include <QTest>

namespace {

struct TChamada {
    QString componente;
    TConnLostCause causa;
    TRetryMode proposta;
};

} // namespace

// A lost link, a restarted server and a server that stays down, on a server of the test's own.
class TstFailover : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void ligacaoPerdidaReconectaERepete_data();
    void ligacaoPerdidaReconectaERepete();
    void ligacaoCortadaNoCaminho_data();
    void ligacaoCortadaNoCaminho();
    void ligacaoCongelada();
    void servidorMudoNoAperto();
    void respostaDoEventoDecide_data();
    void respostaDoEventoDecide();
    void servidorForaDeVez();
    void primeiraConexaoNaoECoberta();
    void autenticacao_data();
    void autenticacao();
    void tls_data();
    void tls();

private:
    void logar();
    void alarme(int loja);
    int linhasPanico();
    void derrubar(const QString& como);

    // Shared by all tests, so a test that calls parar must also call retomar: init of the next one
    // already sends a DELETE to it.
    std::unique_ptr<TServidorProprio> m_servidor;
    std::unique_ptr<TDMPrincipal> m_dm;
    std::vector<TChamada> m_chamadas;
};

void TstFailover::initTestCase()
{
    m_servidor = std::make_unique<TServidorProprio>();
    MIRAVO_EXIGIR_SERVIDOR(*m_servidor);
    m_servidor->executar(QStringLiteral(
        "INSERT INTO supervisor_loja (IDT_CLIENTE, IDT_LOJA, NOME, USERNOME, USERSENHA) "
        "VALUES (1, 10, 'Ana', 'ana', 'pw')"));
}

void TstFailover::init()
{
    // Only panico is emptied; the supervisor_loja row from initTestCase has to survive, because
    // logar expects to find exactly that one.
    m_servidor->executar(QStringLiteral("DELETE FROM panico"));
    m_dm = std::make_unique<TDMPrincipal>();
    TParametrosConexao p = m_servidor->parametrosPrograma();
    // Code page 1252 goes with the latin1 charset that ligacaoPerdidaReconectaERepete looks for
    // after the reconnect.
    p.codePage = 1252;
    m_dm->Conexao.setParametros(p);
    m_chamadas.clear();
    m_dm->Conexao.OnConnectionLost = [this](TConexao& c, const QString& componente,
                                            TConnLostCause causa, TRetryMode& modo) {
        // Recorded first, because modo is passed by reference and the next call may overwrite it.
        m_chamadas.push_back({componente, causa, modo});
        m_dm->ConexaoConnectionLost(c, componente, causa, modo);
    };
}

void TstFailover::cleanup()
{
    m_dm.reset();
}

// Closing first makes open send the select again, so each call exercises the link. Connection
// errors leave as EErroBanco; a wrong row count is only recorded, since QCOMPARE returns from this
// helper and not from the test.
void TstFailover::logar()
{
    TConsulta& q = m_dm->unqSupervisor_Loja;
    q.close();
    q.setParametro(QStringLiteral("usernome"), QStringLiteral("ana"));
    q.setParametro(QStringLiteral("usersenha"), QStringLiteral("pw"));
    q.open();
    QCOMPARE(q.recordCount(), 1);
}

// A row whose post failed stays pending and goes out ahead of the new one, so after a failed
// alarme(2) a working alarme(3) stores 2 and then 3.
void TstFailover::alarme(int loja)
{
    TConsulta& q = m_dm->unqPanico;
    q.open();
    q.append();
    q.setCampo(QStringLiteral("IDT_LOJA"), loja);
    q.setCampo(QStringLiteral("STATUS"), QStringLiteral("Situação de Pânico"));
    q.post();
}

int TstFailover::linhasPanico()
{
    return m_servidor->consultar(QStringLiteral("SELECT COUNT(*) FROM panico"))[0][0].toInt();
}

// The kill ends just the one server thread of the data module's link, so it needs an open
// connection for threadId; the other way takes the whole server down and up.
void TstFailover::derrubar(const QString& como)
{
    if (como == QLatin1String("kill")) {
        m_servidor->executar(QStringLiteral("KILL CONNECTION %1").arg(m_dm->Conexao.threadId()));
    } else {
        m_servidor->reiniciar();
    }
}

void TstFailover::ligacaoPerdidaReconectaERepete_data()
{
    QTest::addColumn<QString>("como");
    QTest::newRow("connection killed") << QStringLiteral("kill");
    QTest::newRow("server restarted") << QStringLiteral("restart");
}

void TstFailover::ligacaoPerdidaReconectaERepete()
{
    QFETCH(QString, como);
    logar();
    derrubar(como);
    logar(); // the select runs again on a new link
    // One call means the first reconnect worked; a failed attempt would have added a clConnect
    // call.
    QCOMPARE(m_chamadas.size(), size_t(1));
    QCOMPARE(m_chamadas[0].componente, QStringLiteral("unqSupervisor_Loja"));
    QCOMPARE(m_chamadas[0].causa, clOpen);
    QCOMPARE(m_chamadas[0].proposta, rmReconnectExecute);

    alarme(1);
    derrubar(como);
    alarme(2); // the INSERT is sent again instead of being reported
    QCOMPARE(m_chamadas.size(), size_t(2));
    QCOMPARE(m_chamadas[1].componente, QStringLiteral("unqPanico"));
    QCOMPARE(m_chamadas[1].causa, clExecute);
    // For a write the proposal is to raise, so the second row counted next exists because the data
    // module's handler chose to repeat it.
    QCOMPARE(m_chamadas[1].proposta, rmRaise);
    QCOMPARE(linhasPanico(), 2);
    // The charset is set again on the new link.
    QCOMPARE(m_dm->Conexao.charset(), QStringLiteral("latin1"));
    QCOMPARE(
        m_servidor->consultar(QStringLiteral("SELECT STATUS FROM panico WHERE IDT_LOJA = 2"))[0][0],
        QStringLiteral("Situação de Pânico"));
}

void TstFailover::ligacaoCortadaNoCaminho_data()
{
    QTest::addColumn<int>("corte");
    QTest::addColumn<int>("linhas");
    // -1 is no TCorte value; the test reads a negative number as cutting the links at once, before
    // the INSERT is sent.
    QTest::newRow("cut while idle") << -1 << 1;
    QTest::newRow("cut as the INSERT leaves") << int(TProxyTcp::TCorte::antesDeEnviar) << 1;
    // Resent without asking whether the server had stored it: twice, never zero times.
    QTest::newRow("cut after the server got it") << int(TProxyTcp::TCorte::depoisDeEnviar) << 2;
}

void TstFailover::ligacaoCortadaNoCaminho()
{
    QFETCH(int, corte);
    QFETCH(int, linhas);
    TProxyTcp proxy(m_servidor->parametrosPrograma().porta);
    TParametrosConexao p = m_servidor->parametrosPrograma();
    p.porta = proxy.porta();
    m_dm->Conexao.setParametros(p);

    // The select of a login, cut on its way, runs again on a new link.
    logar();
    proxy.cortarNoProximo(TProxyTcp::TCorte::antesDeEnviar);
    logar();
    QCOMPARE(proxy.ligacoes(), 2);

    // Opened before the cut is armed, so that the cut falls on the INSERT and not on the select
    // that alarme would otherwise send first.
    m_dm->unqPanico.open();
    if (corte < 0)
        proxy.cortarTudo();
    else
        proxy.cortarNoProximo(TProxyTcp::TCorte(corte));
    alarme(1);
    QCOMPARE(linhasPanico(), linhas);
    QVERIFY(!m_dm->unqPanico.temPendente());
    // First login, repeated login, INSERT after the cut: one link each.
    QCOMPARE(proxy.ligacoes(), 3);
}

void TstFailover::ligacaoCongelada()
{
    TProxyTcp proxy(m_servidor->parametrosPrograma().porta);
    TParametrosConexao p = m_servidor->parametrosPrograma();
    p.porta = proxy.porta();
    m_dm->Conexao.setParametros(p);
    m_dm->Conexao.tempoLimiteResposta = 2;
    alarme(1);

    // A link that goes silent ends the wait with an error, not a hang or a resend.
    proxy.congelar(true);
    try {
        alarme(2);
        QFAIL("an alarm was confirmed over a frozen link");
    } catch (const EErroBanco& e) {
        QVERIFY2(e.texto().contains(QStringLiteral("did not answer within 2 seconds")),
                 qPrintable(e.texto()));
    }
    // Running into the time limit is not treated as a lost link: the handler is not asked and
    // nothing is resent, but the link is closed and the row kept for the next post.
    QVERIFY(m_chamadas.empty());
    QVERIFY(m_dm->unqPanico.temPendente());
    QVERIFY(!m_dm->Conexao.conectado());

    // When the link thaws the old INSERT may still arrive, before or after the new link's
    // statements: then it is stored twice, never lost.
    proxy.congelar(false);
    alarme(3); // a new link; the pending alarm goes first
    // 1,2,3 means the frozen INSERT never landed; 1,2,2,3 that it landed before alarm 3, and
    // 1,2,3,2 after it.
    const QString lojas = m_servidor->consultar(
        QStringLiteral("SELECT GROUP_CONCAT(IDT_LOJA ORDER BY IDT_PANICO) FROM panico"))[0][0];
    QVERIFY2(lojas == QLatin1String("1,2,3") || lojas == QLatin1String("1,2,2,3") ||
                 lojas == QLatin1String("1,2,3,2"),
             qPrintable(lojas));
}

void TstFailover::servidorMudoNoAperto()
{
    // A server that takes the TCP connection and never greets must not hold the program.
    TProxyTcp proxy(m_servidor->parametrosPrograma().porta);
    // Frozen before the first connect, so the time limit has to cover the handshake as well as
    // statements.
    proxy.congelar(true);
    TParametrosConexao p = m_servidor->parametrosPrograma();
    p.porta = proxy.porta();
    m_dm->Conexao.setParametros(p);
    m_dm->Conexao.tempoLimiteResposta = 2;
    QVERIFY_THROWS_EXCEPTION(EErroBanco, logar());
    QVERIFY(!m_dm->Conexao.conectado());
    proxy.congelar(false);
    logar();
}

void TstFailover::respostaDoEventoDecide_data()
{
    QTest::addColumn<int>("modo");
    QTest::addColumn<bool>("conectadaDepois");
    // Neither mode repeats the statement, so the error reaches the caller both times; rmReconnect
    // just restores the link as well.
    QTest::newRow("rmRaise") << int(rmRaise) << false;
    QTest::newRow("rmReconnect") << int(rmReconnect) << true;
}

void TstFailover::respostaDoEventoDecide()
{
    QFETCH(int, modo);
    QFETCH(bool, conectadaDepois);
    // Replaces the recording handler from init, so m_chamadas stays empty here and the row's mode
    // is the only answer.
    m_dm->Conexao.OnConnectionLost = [modo](TConexao&, const QString&, TConnLostCause,
                                            TRetryMode& m) { m = TRetryMode(modo); };
    alarme(1);
    derrubar(QStringLiteral("kill"));
    QVERIFY_THROWS_EXCEPTION(EErroBanco, alarme(2));
    QCOMPARE(m_dm->Conexao.conectado(), conectadaDepois);
    QVERIFY(m_dm->unqPanico.temPendente());
    QCOMPARE(linhasPanico(), 1);
}

void TstFailover::servidorForaDeVez()
{
    alarme(1);
    m_servidor->parar();
    try {
        alarme(2);
        QFAIL("an alarm was confirmed with the server down");
    } catch (const EErroBanco& e) {
        QVERIFY2(e.codigo() == 2002 || e.codigo() == 2003, qPrintable(e.texto()));
        QVERIFY(!e.texto().isEmpty());
    }
    // The lost INSERT, then one call per failed reconnect, up to the bound.
    QCOMPARE(m_chamadas.size(), size_t(1 + m_dm->Conexao.limiteReconexoes));
    // The first call reports the INSERT as lost, the following ones the failed reconnects: with a
    // limit of 3 that makes 4 calls.
    QCOMPARE(m_chamadas.back().causa, clConnect);
    QVERIFY(m_dm->unqPanico.temPendente());

    m_servidor->retomar();
    alarme(3); // the pending alarm goes first
    // Exactly one 2, unlike with a frozen link: the server was down, so no earlier copy could
    // arrive.
    QCOMPARE(m_servidor->consultar(QStringLiteral(
                 "SELECT GROUP_CONCAT(IDT_LOJA ORDER BY IDT_PANICO) FROM panico"))[0][0],
             QStringLiteral("1,2,3"));
}

void TstFailover::primeiraConexaoNaoECoberta()
{
    m_servidor->parar();
    // A failed first connect goes straight to the caller, without a call of the handler.
    QVERIFY_THROWS_EXCEPTION(EErroBanco, logar());
    QVERIFY(m_chamadas.empty());
    QVERIFY(!m_dm->unqSupervisor_Loja.ativa());
    m_servidor->retomar();
    logar(); // the next open connects again
}

void TstFailover::autenticacao_data()
{
    QTest::addColumn<QString>("criar");
    QTest::newRow("native password") << QStringLiteral(
        "CREATE USER 'nativo'@'%' IDENTIFIED VIA mysql_native_password USING PASSWORD('Sênha-1')");
    // Only this row carries %1, which the test fills with the hash; the '%' host is followed by a
    // quote and so is no placeholder.
    QTest::newRow("pre-4.1 password")
        << QStringLiteral("CREATE USER 'nativo'@'%' IDENTIFIED VIA mysql_old_password USING '%1'");
}

void TstFailover::autenticacao()
{
    QFETCH(QString, criar);
    m_servidor->executar(QStringLiteral("DROP USER IF EXISTS 'nativo'@'%'"));
    // The pre-4.1 hash, computed by the server itself.
    if (criar.contains(QStringLiteral("%1")))
        criar = criar.arg(
            m_servidor->consultar(QStringLiteral("SELECT OLD_PASSWORD('Sênha-1')"))[0][0]);
    m_servidor->executar(criar);
    m_servidor->executar(QStringLiteral("GRANT SELECT ON *.* TO 'nativo'@'%'"));
    TParametrosConexao p = m_servidor->parametrosPrograma();
    p.usuario = QStringLiteral("nativo");
    p.senha = QStringLiteral("Sênha-1");
    // 65001 is UTF-8: the ê in the password must reach the server as the same bytes it hashed.
    p.codePage = 65001;
    m_dm->Conexao.setParametros(p);
    logar();

    p.senha = QStringLiteral("errada");
    m_dm->Conexao.desconectar();
    m_dm->Conexao.setParametros(p);
    try {
        logar();
        QFAIL("a wrong password was accepted");
    } catch (const EErroBanco& e) {
        QCOMPARE(e.codigo(), 1045);
        QVERIFY(!e.texto().contains(QStringLiteral("errada")));
    }
}

void TstFailover::tls_data()
{
    QTest::addColumn<int>("modo");
    QTest::addColumn<bool>("conecta");
    QTest::newRow("preferido falls back to plain") << int(TModoTLS::preferido) << true;
    QTest::newRow("desligado") << int(TModoTLS::desligado) << true;
    QTest::newRow("exigido refuses a plain server") << int(TModoTLS::exigido) << false;
}

void TstFailover::tls()
{
    QFETCH(int, modo);
    QFETCH(bool, conecta);
    // Stays empty and is named as the CA file in every row; it has to outlive the connect, since
    // its destructor deletes it.
    QTemporaryFile ca;
    QVERIFY(ca.open());
    TParametrosConexao p = m_servidor->parametrosPrograma();
    p.tls = TModoTLS(modo);
    p.certificadoCA = ca.fileName();
    m_dm->Conexao.setParametros(p);
    if (conecta) {
        logar();
    } else {
        QVERIFY_THROWS_EXCEPTION(EErroBanco, logar());
        QVERIFY(!m_dm->Conexao.conectado());
    }
}

QTEST_GUILESS_MAIN(TstFailover)
#include "tst_failover.moc"
