/*
 * Runs the login and the panic alarm against a live test database and checks three results: the
 * calls made on the screen, the login state and the rows in the panico table. init() gives every
 * test a fresh database, connection, state, screen recorder and clock, so no test builds on
 * another. A typical test logs in with efetuarLogin, clears the recorded events, calls
 * acionarPanico, then compares the events with the expected list and reads the rows back through
 * panico(). Only the screen and the clock are test doubles here; faults are provoked on the server
 * itself, by altering tables or rights.
 */
#include "UntBancoIsolado.h"
#include "UntDMPrincipal.h"
#include "UntErroBanco.h"
#include "UntOperacoes.h"
#include "UntServidorTeste.h"

#include <QTest>
#include <functional>

namespace {

// Records what the operations do on screen, in order.
class TTelaGravadora : public ITela {
public:
    // One entry per call, in call order, so a single comparison checks both which calls were made
    // and their sequence. Tests clear it after a preparatory login to look only at what follows.
    QStringList eventos;
    std::function<void()> duranteMensagem; // runs while the box would be open

    void mostrarMensagem(const QString& texto) override
    {
        eventos << QStringLiteral("mensagem:") + texto;
        // The message is recorded before the callback runs, so whatever the callback causes on
        // screen comes after it in eventos. An empty std::function must not be called: it would
        // throw std::bad_function_call.
        if (duranteMensagem)
            duranteMensagem();
    }
    void mostrarStatusLogado(bool logado) override
    {
        eventos << (logado ? QStringLiteral("imgLogIn") : QStringLiteral("imgLogOff"));
    }
    void esconderJanela() override { eventos << QStringLiteral("esconder"); }
    void definirBalao(TIconeBalao icone, const QString& titulo, const QString& texto) override
    {
        // The two-string arg() fills title and text in one pass, so a "%1" inside the title would
        // not be taken as a place for the text. balaoOk relies on this exact layout.
        eventos << QStringLiteral("balao:%1:%2:%3").arg(int(icone)).arg(titulo, texto);
    }
    void mostrarBalao() override { eventos << QStringLiteral("mostrarBalao"); }
};

// A clock whose readings the test sets, counting the order they were taken in.
class TRelogioFixo : public IRelogio {
public:
    // These defaults are what alarmeGravaLinhaEConfirma expects in the stored row. init() restores
    // them, so a test may change them freely.
    QDate data{2026, 12, 18};
    QTime hora{14, 30, 5};
    // Mutable because the readings are taken through const overrides that still have to leave a
    // trace.
    mutable QStringList leituras;
    QDate dataAtual() const override
    {
        leituras << QStringLiteral("data");
        return data;
    }
    QTime horaAtual() const override
    {
        leituras << QStringLiteral("hora");
        return hora;
    }
};

// Has to match what TTelaGravadora::definirBalao builds; change the two together.
const QString balaoOk =
    QStringLiteral("balao:%1:MIRAVO:OK, Mensagem Enviada").arg(int(TIconeBalao::bfInfo));
// Compared as a whole event, so accents, spacing and punctuation are all part of the check.
const QString naoLogado = QStringLiteral("mensagem:Você não está logado ao MIRAVO");
const QString naoLocalizado = QStringLiteral("mensagem:Usuário não Localizado !");

} // namespace

// One object serves all the tests: Qt calls initTestCase once, and init and cleanup around each
// test function and each data row. State kept in members therefore survives unless init() resets
// it.
class TstOperacoes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void login_data();
    void login();
    void falhaDepoisDeSucessoGuardaIds();
    void erroDoBancoNoLoginNaoMudaNada();
    void alarmeDuranteMensagemDeLoginUsaLoginAnterior();

    void textoQueOCharsetNaoLeva();
    void alarmeQueOBancoRecusa_data();
    void alarmeQueOBancoRecusa();
    void alarmeRecusadoSemLogin_data();
    void alarmeRecusadoSemLogin();
    void alarmeGravaLinhaEConfirma();
    void doisGatilhosDuasLinhas();
    void idsNulosVaoComoZero();
    void alarmeRecusadoVaiAntesDoProximo();
    void dataEHoraLidasSeparadas();

private:
    // Stored alarms, oldest first, with every value as text. Tests index the columns by position:
    // 0 IDT_CLIENTE, 1 IDT_LOJA, 2 DATA, 3 HORA, 4 STATUS, 5 MENSAGEM, 6 FOLLOWUP.
    QList<QStringList> panico();
    // valores is pasted as it is after VALUES, so it must be one or more complete SQL tuples in
    // the column order of the INSERT.
    void supervisores(const QString& valores);

    // Declared before m_banco and m_dm so that it outlives them: members are destroyed in reverse
    // order.
    TServidorTeste m_servidor;
    std::unique_ptr<TBancoIsolado> m_banco;
    std::unique_ptr<TDMPrincipal> m_dm;
    TEstadoLogin m_estado;
    TTelaGravadora m_tela;
    TRelogioFixo m_relogio;
};

void TstOperacoes::initTestCase()
{
    // Done here because Qt runs no test function after a failure or a skip in initTestCase.
    MIRAVO_EXIGIR_SERVIDOR(m_servidor);
}

void TstOperacoes::init()
{
    // Comes first because the connection parameters need this database's name and supervisores()
    // inserts into it.
    m_banco = std::make_unique<TBancoIsolado>(m_servidor);
    m_dm = std::make_unique<TDMPrincipal>();
    TParametrosConexao p = m_servidor.parametrosPrograma(m_banco->nome());
    // Code page 1252 carries the Portuguese accents of the fixture but has no Ł, which
    // textoQueOCharsetNaoLeva depends on.
    p.codePage = 1252;
    m_dm->Conexao.setParametros(p);
    m_estado = {};
    // Also drops duranteMensagem. A callback left over from an earlier test would hold references
    // to that test's dead locals.
    m_tela = {};
    m_relogio = {};
    // Row 11 is the ordinary login, 12 has NULL ids and name, 13 and 14 share one user and
    // password, and 15 has both of them empty. The expected values in login_data() come from these
    // rows.
    supervisores(QStringLiteral("(11, 1, 10, 'Zélia', 'zelia', 'Senha1'), "
                                "(12, NULL, NULL, NULL, 'semids', 'x'), "
                                "(13, 2, 20, 'Bruno', 'dup', 'dup'), "
                                "(14, 3, 30, 'Alice', 'dup', 'dup'), "
                                "(15, 4, 40, 'Carla', '', '')"));
}

void TstOperacoes::cleanup()
{
    // The data module goes before the database its connection uses.
    m_dm.reset();
    m_banco.reset();
}

void TstOperacoes::supervisores(const QString& valores)
{
    m_servidor.executar(
        QStringLiteral("INSERT INTO supervisor_loja (IDT_SUPERVISOR_LOJA, IDT_CLIENTE, "
                       "IDT_LOJA, NOME, USERNOME, USERSENHA) VALUES ") +
            valores,
        m_banco->nome());
}

QList<QStringList> TstOperacoes::panico()
{
    // IFNULL makes a NULL FOLLOWUP appear as the text "NULL", distinct from an empty string.
    // IDT_PANICO is auto-incremented, so ordering by it gives the order of insertion.
    return m_servidor.consultar(
        QStringLiteral("SELECT IDT_CLIENTE, IDT_LOJA, DATA, HORA, STATUS, MENSAGEM, "
                       "IFNULL(FOLLOWUP, 'NULL') FROM panico ORDER BY IDT_PANICO"),
        m_banco->nome());
}

void TstOperacoes::login_data()
{
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QString>("senha");
    QTest::addColumn<QString>("logado");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<int>("cliente");
    QTest::addColumn<int>("loja");
    QTest::addColumn<int>("supervisor");
    QTest::addColumn<QStringList>("eventos");
    // A successful login opens no box: it changes the icon and hides the window. A failed one
    // shows its box first and changes the icon afterwards.
    const QStringList ok{QStringLiteral("imgLogIn"), QStringLiteral("esconder")};
    const QStringList falha{naoLocalizado, QStringLiteral("imgLogOff")};
    QTest::newRow("match") << "zelia"
                           << "Senha1"
                           << "SIM"
                           << "Zélia" << 1 << 10 << 11 << ok;
    QTest::newRow("wrong password") << "zelia"
                                    << "senha1x"
                                    << "NÃO"
                                    << "" << 0 << 0 << 0 << falha;
    // The input is not trimmed: " zelia" finds no row although "zelia" exists.
    QTest::newRow("typed with a leading space") << " zelia"
                                                << " Senha1"
                                                << "NÃO"
                                                << "" << 0 << 0 << 0 << falha;
    // Rows 13 (Bruno) and 14 (Alice) both match. In order of NOME Alice comes first, so 14 is
    // expected although 13 was inserted earlier.
    QTest::newRow("first by NOME") << "dup"
                                   << "dup"
                                   << "SIM"
                                   << "Alice" << 3 << 30 << 14 << ok;
    // NULL ids read as 0 and a NULL name as empty, without making the login fail.
    QTest::newRow("NULL ids and name") << "semids"
                                       << "x"
                                       << "SIM"
                                       << "" << 0 << 0 << 12 << ok;
    // Empty fields are not refused beforehand; they are looked up like any other text and find row
    // 15.
    QTest::newRow("empty texts match an empty row") << ""
                                                    << ""
                                                    << "SIM"
                                                    << "Carla" << 4 << 40 << 15 << ok;
    // The quotes have to arrive as data. Read as SQL, the OR would be true for every row and the
    // login would succeed.
    QTest::newRow("injection") << "zelia"
                               << "' OR '1'='1"
                               << "NÃO"
                               << "" << 0 << 0 << 0 << falha;
    QTest::newRow("injection in the user") << "x' OR 1=1 -- "
                                           << "y"
                                           << "NÃO"
                                           << "" << 0 << 0 << 0 << falha;
    // Sent raw, the trailing backslash would escape the closing quote and the password would run
    // on as SQL. Quotes and backslashes both have to be escaped for this to find nobody.
    QTest::newRow("backslash escape") << "zelia\\"
                                      << "\\' OR 1=1 #"
                                      << "NÃO"
                                      << "" << 0 << 0 << 0 << falha;
    // Text made only of quotes grows most under escaping: at two characters each, 20,000 become
    // 40,000.
    QTest::newRow("10,000 characters")
        << QString(10000, QLatin1Char('z')) << QString(20000, QLatin1Char('\'')) << "NÃO"
        << "" << 0 << 0 << 0 << falha;
}

void TstOperacoes::login()
{
    QFETCH(QString, usuario);
    QFETCH(QString, senha);
    QFETCH(QString, logado);
    QFETCH(QString, nome);
    QFETCH(int, cliente);
    QFETCH(int, loja);
    QFETCH(int, supervisor);
    QFETCH(QStringList, eventos);
    // The state comes fresh from init(), so the zeros and the empty name in the failing rows show
    // that a failed login filled nothing in.
    efetuarLogin(*m_dm, m_estado, m_tela, usuario, senha);
    QCOMPARE(m_tela.eventos, eventos);
    QCOMPARE(m_estado.logado, logado);
    QCOMPARE(m_estado.nome, nome);
    QCOMPARE(m_estado.idt_cliente, cliente);
    QCOMPARE(m_estado.idt_loja, loja);
    QCOMPARE(m_estado.idt_supervisor_loja, supervisor);
    if (logado == QLatin1String("SIM"))
        QCOMPARE(m_estado.usernome, usuario);
}

// A failed login turns logado to "NÃO" but keeps the ids and name of the one before, so idt_loja
// is still 10. An alarm must therefore be judged by logado and not by whether an id is present.
void TstOperacoes::falhaDepoisDeSucessoGuardaIds()
{
    efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("zelia"), QStringLiteral("Senha1"));
    efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("zelia"), QStringLiteral("errada"));
    QCOMPARE(m_estado.logado, QStringLiteral("NÃO"));
    QCOMPARE(m_estado.idt_loja, 10);
    QCOMPARE(m_estado.nome, QStringLiteral("Zélia"));
    // From then on alarms are refused.
    m_tela.eventos.clear();
    acionarPanico(*m_dm, m_estado, m_tela, m_relogio);
    QCOMPARE(m_tela.eventos, QStringList{naoLogado});
    QVERIFY(panico().isEmpty());
}

void TstOperacoes::erroDoBancoNoLoginNaoMudaNada()
{
    efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("zelia"), QStringLiteral("Senha1"));
    m_tela.eventos.clear();
    const TEstadoLogin antes = m_estado;
    m_servidor.executar(QStringLiteral("ALTER TABLE supervisor_loja DROP COLUMN EMAIL"),
                        m_banco->nome());
    try {
        // dup/dup matches rows 13 and 14, so with the column in place this login would succeed and
        // move idt_loja from 10 to 30. That is what makes the unchanged state below a meaningful
        // check.
        efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("dup"), QStringLiteral("dup"));
        QFAIL("login went on after a database error");
    } catch (const EErroBanco& e) {
        QCOMPARE(e.texto(), QStringLiteral("Field 'EMAIL' not found"));
    }
    QVERIFY(m_tela.eventos.isEmpty());
    QCOMPARE(m_estado.logado, antes.logado);
    QCOMPARE(m_estado.idt_loja, antes.idt_loja);
    QVERIFY(!m_dm->unqSupervisor_Loja.ativa());
}

void TstOperacoes::alarmeDuranteMensagemDeLoginUsaLoginAnterior()
{
    efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("zelia"), QStringLiteral("Senha1"));
    QString logadoDuranteMensagem;
    // The tray keeps answering while the box is open: a double-click then is an alarm.
    m_tela.duranteMensagem = [this, &logadoDuranteMensagem] {
        logadoDuranteMensagem = m_estado.logado;
        // This alarm is accepted and shows a balloon, not a message, so the callback is not
        // entered again. A refused alarm would call mostrarMensagem and come back in here.
        acionarPanico(*m_dm, m_estado, m_tela, m_relogio);
    };
    // The box opens before logado is rewritten, so the alarm still runs under the earlier login
    // and stores ids 1 and 10. Setting logado before showing the message would refuse it.
    efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("zelia"), QStringLiteral("x"));
    QCOMPARE(logadoDuranteMensagem, QStringLiteral("SIM"));
    QCOMPARE(m_estado.logado, QStringLiteral("NÃO"));
    const auto linhas = panico();
    QCOMPARE(linhas.size(), 1);
    QCOMPARE(linhas[0].mid(0, 2), (QStringList{QStringLiteral("1"), QStringLiteral("10")}));
}

void TstOperacoes::textoQueOCharsetNaoLeva()
{
    // latin1 has no Ł: a clear error, never a '?' that could match someone else.
    efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("zelia"), QStringLiteral("Senha1"));
    m_tela.eventos.clear();
    try {
        efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("Łukasz"), QStringLiteral("x"));
        QFAIL("a text the charset cannot carry was sent");
    } catch (const EErroBanco& e) {
        QVERIFY2(e.texto().contains(QStringLiteral("U+0141")), qPrintable(e.texto()));
    }
    // The failure comes before any screen call, and the earlier login stays in force.
    QVERIFY(m_tela.eventos.isEmpty());
    QCOMPARE(m_estado.logado, QStringLiteral("SIM"));
}

void TstOperacoes::alarmeQueOBancoRecusa_data()
{
    // estrago breaks the table or the rights, conserto undoes exactly that, and erro is a fragment
    // of the expected message.
    QTest::addColumn<QString>("estrago");
    QTest::addColumn<QString>("conserto");
    QTest::addColumn<QString>("erro");
    QTest::addColumn<int>("linhas"); // a refused INSERT stays pending and goes first
    QTest::newRow("BIGINT id")
        << QStringLiteral("ALTER TABLE panico MODIFY IDT_PANICO BIGINT NOT NULL AUTO_INCREMENT")
        << QStringLiteral("ALTER TABLE panico MODIFY IDT_PANICO INT NOT NULL AUTO_INCREMENT")
        << QStringLiteral("Type mismatch for field 'IDT_PANICO'") << 1;
    QTest::newRow("DATETIME date") << QStringLiteral("ALTER TABLE panico MODIFY DATA DATETIME")
                                   << QStringLiteral("ALTER TABLE panico MODIFY DATA DATE")
                                   << QStringLiteral("Type mismatch for field 'DATA'") << 1;
    QTest::newRow("missing column")
        << QStringLiteral("ALTER TABLE panico DROP COLUMN FOLLOWUP")
        << QStringLiteral("ALTER TABLE panico ADD COLUMN FOLLOWUP TEXT NULL")
        << QStringLiteral("Field 'FOLLOWUP' not found") << 1;
    // The alarm is composed here and only its INSERT fails, so it stays pending. After the repair
    // it is stored together with the new one: 1 + 1 = 2 rows. In the rows above nothing is left
    // pending, hence 1.
    QTest::newRow("no INSERT right") << QStringLiteral("REVOKE INSERT ON panico FROM @conta")
                                     << QStringLiteral("GRANT INSERT ON panico TO @conta")
                                     << QStringLiteral("INSERT command denied") << 2;
}

void TstOperacoes::alarmeQueOBancoRecusa()
{
    QFETCH(QString, estrago);
    QFETCH(QString, conserto);
    QFETCH(QString, erro);
    QFETCH(int, linhas);
    // Completes the MySQL account name, user and host, that replaces the @conta marker. REVOKE and
    // GRANT have to name the same account, or the repair would not restore the right.
    const QString conta = TServidorTeste::literal(m_servidor.usuario()) + QStringLiteral("@'%'");
    efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("zelia"), QStringLiteral("Senha1"));
    m_tela.eventos.clear();
    m_servidor.executar(QString(estrago).replace(QStringLiteral("@conta"), conta), m_banco->nome());
    m_dm->Conexao.desconectar(); // rights are read at connect
    try {
        acionarPanico(*m_dm, m_estado, m_tela, m_relogio);
        QFAIL("an alarm was confirmed that the database did not take");
    } catch (const EErroBanco& e) {
        QVERIFY2(e.texto().contains(erro), qPrintable(e.texto()));
    }
    QVERIFY(m_tela.eventos.isEmpty());

    m_servidor.executar(QString(conserto).replace(QStringLiteral("@conta"), conta),
                        m_banco->nome());
    // Needed for the restored right to take effect. A pending alarm has to survive this
    // disconnection, since the "no INSERT right" case expects it to be stored afterwards.
    m_dm->Conexao.desconectar();
    acionarPanico(*m_dm, m_estado, m_tela, m_relogio);
    QCOMPARE(panico().size(), linhas);
    // One confirmation even where two rows were stored: the balloon belongs to the call, not to
    // the row.
    QCOMPARE(m_tela.eventos, (QStringList{balaoOk, QStringLiteral("mostrarBalao")}));
}

void TstOperacoes::alarmeRecusadoSemLogin_data()
{
    QTest::addColumn<QString>("senha");
    // A null string means that no login is attempted. The test asks isNull(), not isEmpty(), so an
    // empty password would still be tried.
    QTest::newRow("no login yet") << QString();
    QTest::newRow("after a failed login") << QStringLiteral("errada");
}

void TstOperacoes::alarmeRecusadoSemLogin()
{
    QFETCH(QString, senha);
    if (!senha.isNull())
        efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("zelia"), senha);
    m_tela.eventos.clear();
    acionarPanico(*m_dm, m_estado, m_tela, m_relogio);
    QCOMPARE(m_tela.eventos, QStringList{naoLogado});
    // The refusal must leave the alarm table unopened as well as empty.
    QVERIFY(!m_dm->unqPanico.ativa());
    QVERIFY(panico().isEmpty());

    // Only exactly "SIM" counts.
    m_estado.logado = QStringLiteral("sim");
    // With an id present, the lower-case "sim" is the only thing left that can refuse the alarm.
    m_estado.idt_loja = 10;
    acionarPanico(*m_dm, m_estado, m_tela, m_relogio);
    QVERIFY(panico().isEmpty());
}

void TstOperacoes::alarmeGravaLinhaEConfirma()
{
    efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("zelia"), QStringLiteral("Senha1"));
    m_tela.eventos.clear();
    acionarPanico(*m_dm, m_estado, m_tela, m_relogio);
    QCOMPARE(m_tela.eventos, (QStringList{balaoOk, QStringLiteral("mostrarBalao")}));
    // The ids come from supervisor row 11, the date and time from the fixed clock. FOLLOWUP is
    // stored as NULL, not as an empty text.
    QCOMPARE(panico(), (QList<QStringList>{
                           {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("2026-12-18"),
                            QStringLiteral("14:30:05"), QStringLiteral("Situação de Pânico"),
                            QStringLiteral("Panico acionado pelo aplicativo Windows"),
                            QStringLiteral("NULL")}}));
}

void TstOperacoes::doisGatilhosDuasLinhas()
{
    efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("zelia"), QStringLiteral("Senha1"));
    // Alarms are neither merged nor held back: two of them one second apart give two rows and two
    // balloons.
    acionarPanico(*m_dm, m_estado, m_tela, m_relogio);
    m_relogio.hora = QTime(14, 30, 6);
    acionarPanico(*m_dm, m_estado, m_tela, m_relogio);
    const auto linhas = panico();
    QCOMPARE(linhas.size(), 2);
    QCOMPARE(linhas[1][3], QStringLiteral("14:30:06"));
    QCOMPARE(m_tela.eventos.count(QStringLiteral("mostrarBalao")), 2);
}

void TstOperacoes::idsNulosVaoComoZero()
{
    // Row 12 has NULL ids, which the login state holds as 0; the alarm then stores that 0 and not
    // NULL.
    efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("semids"), QStringLiteral("x"));
    acionarPanico(*m_dm, m_estado, m_tela, m_relogio);
    QCOMPARE(panico()[0].mid(0, 2), (QStringList{QStringLiteral("0"), QStringLiteral("0")}));
}

void TstOperacoes::alarmeRecusadoVaiAntesDoProximo()
{
    m_banco->recusarPanico(QStringLiteral("recusado"));
    efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("zelia"), QStringLiteral("Senha1"));
    m_tela.eventos.clear();

    m_relogio.hora = QTime(9, 0, 0);
    QVERIFY_THROWS_EXCEPTION(EErroBanco, acionarPanico(*m_dm, m_estado, m_tela, m_relogio));
    QVERIFY(m_tela.eventos.isEmpty()); // no confirmation without a stored row
    // Only one alarm is kept pending. This call fails on the 09:00 row, which still goes first,
    // and its own 09:01 never reaches the table. Of the three alarms, 09:00 and 09:02 are stored.
    m_relogio.hora = QTime(9, 1, 0);
    QVERIFY_THROWS_EXCEPTION(EErroBanco, acionarPanico(*m_dm, m_estado, m_tela, m_relogio));
    QVERIFY(m_tela.eventos.isEmpty());

    m_banco->aceitarPanico();
    m_relogio.hora = QTime(9, 2, 0);
    acionarPanico(*m_dm, m_estado, m_tela, m_relogio);
    const auto linhas = panico();
    QCOMPARE(linhas.size(), 2);
    QCOMPARE(linhas[0][3], QStringLiteral("09:00:00")); // the old alarm, as composed then
    QCOMPARE(linhas[1][3], QStringLiteral("09:02:00"));
    QCOMPARE(m_tela.eventos, (QStringList{balaoOk, QStringLiteral("mostrarBalao")}));
}

void TstOperacoes::dataEHoraLidasSeparadas()
{
    efetuarLogin(*m_dm, m_estado, m_tela, QStringLiteral("zelia"), QStringLiteral("Senha1"));
    // Composed across midnight: the date read just before, the time just after.
    m_relogio.data = QDate(2026, 12, 31);
    m_relogio.hora = QTime(0, 0, 1);
    acionarPanico(*m_dm, m_estado, m_tela, m_relogio);
    // Exactly one reading of each, date first. An extra reading would appear here as another
    // entry.
    QCOMPARE(m_relogio.leituras, (QStringList{QStringLiteral("data"), QStringLiteral("hora")}));
    // The pair is stored as it was read; nothing moves the date on to match a time past midnight.
    QCOMPARE(panico()[0].mid(2, 2),
             (QStringList{QStringLiteral("2026-12-31"), QStringLiteral("00:00:01")}));
}

// No GUI application is needed, since the screen is TTelaGravadora. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstOperacoes)
#include "tst_operacoes.moc"
