/*
 * Drives the queries of TDMPrincipal over a live MySQL connection, while m_servidor acts as a
 * second client that prepares the tables and looks at what was really stored. For each data row
 * init() builds a database and a data module and points the one at the other, and cleanup() takes
 * them down in reverse. The cases cover the match between declared fields and table columns,
 * parameters with hostile text, charsets on the wire, the content of an INSERT and the fate of a
 * refused record. Most of them run with the program's own account, so missing rights would show as
 * well.
 */
#include "UntBancoIsolado.h"
#include "UntDMPrincipal.h"
#include "UntErroBanco.h"
#include "UntServidorTeste.h"

#include <QTest>

// The queries of the data module against the real schema on a real server.
class TstConsulta : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void camposDeclaradosBatemComEsquema_data();
    void camposDeclaradosBatemComEsquema();
    void esquemaQueNaoBate_data();
    void esquemaQueNaoBate();
    void panicoAbreVazioEUmaVezSo();
    void parametroNuncaMudaOComando_data();
    void parametroNuncaMudaOComando();
    void parametroPorNomeSemCaixa();
    void textoAcentuadoChegaNoCharset_data();
    void textoAcentuadoChegaNoCharset();
    void caractereForaDoCharsetNaoGrava();
    void insertLevaSoOsCamposAtribuidos();
    void registroRecusadoFicaPendente();
    void conectaPorTcpComoClienteNaoInterativo();

private:
    void conectar(int codePage = 1252);
    TServidorTeste m_servidor;
    std::unique_ptr<TBancoIsolado> m_banco;
    std::unique_ptr<TDMPrincipal> m_dm;
};

void TstConsulta::initTestCase()
{
    MIRAVO_EXIGIR_SERVIDOR(m_servidor);
}

// Runs before each data row. Several cases alter or rename tables, and the next one counts on
// finding the schema as it was.
void TstConsulta::init()
{
    m_banco = std::make_unique<TBancoIsolado>(m_servidor);
    m_dm = std::make_unique<TDMPrincipal>();
    conectar();
}

void TstConsulta::cleanup()
{
    // The data module goes first, since its connection uses the database that m_banco stands for.
    m_dm.reset();
    m_banco.reset();
}

// Connects with the program's account, not as root. The old connection is dropped first, because
// the charset follows from the code page and belongs to a connection. The default, 1252, gives
// latin1.
void TstConsulta::conectar(int codePage)
{
    TParametrosConexao p = m_servidor.parametrosPrograma(m_banco->nome());
    p.codePage = codePage;
    m_dm->Conexao.desconectar();
    m_dm->Conexao.setParametros(p);
}

void TstConsulta::camposDeclaradosBatemComEsquema_data()
{
    QTest::addColumn<QString>("consulta");
    QTest::newRow("unqPanico") << QStringLiteral("unqPanico");
    QTest::newRow("unqSupervisor_Loja") << QStringLiteral("unqSupervisor_Loja");
    QTest::newRow("unqLoja") << QStringLiteral("unqLoja");
}

void TstConsulta::camposDeclaradosBatemComEsquema()
{
    QFETCH(QString, consulta);
    // unqLoja is never opened by the program, so its account may not read loja.
    if (consulta == QLatin1String("unqLoja"))
        m_dm->Conexao.setParametros(m_servidor.parametrosRoot(m_banco->nome()));
    // The row carries only a name, and any name other than the first two ends up at unqLoja.
    TConsulta* q = consulta == QLatin1String("unqPanico")            ? &m_dm->unqPanico
                   : consulta == QLatin1String("unqSupervisor_Loja") ? &m_dm->unqSupervisor_Loja
                                                                     : &m_dm->unqLoja;
    q->open();
    QVERIFY(q->ativa());
    // The tables are empty, so what is tested is that the columns are accepted. That needs no
    // record, as esquemaQueNaoBate() relies on too.
    QCOMPARE(q->recordCount(), 0);
}

void TstConsulta::esquemaQueNaoBate_data()
{
    // Each row changes one column of panico and gives the full message expected. A BIGINT key, for
    // example, arrives as LargeInt where the field is declared as Integer.
    QTest::addColumn<QString>("alteracao");
    QTest::addColumn<QString>("erro");
    QTest::newRow("BIGINT id")
        << QStringLiteral("ALTER TABLE panico MODIFY IDT_PANICO BIGINT NOT NULL AUTO_INCREMENT")
        << QStringLiteral(
               "Type mismatch for field 'IDT_PANICO', expecting: Integer actual: LargeInt");
    QTest::newRow("DATETIME date")
        << QStringLiteral("ALTER TABLE panico MODIFY DATA DATETIME")
        << QStringLiteral("Type mismatch for field 'DATA', expecting: Date actual: DateTime");
    QTest::newRow("missing column") << QStringLiteral("ALTER TABLE panico DROP COLUMN FOLLOWUP")
                                    << QStringLiteral("Field 'FOLLOWUP' not found");
    QTest::newRow("number for text")
        << QStringLiteral("ALTER TABLE panico MODIFY STATUS INT")
        << QStringLiteral("Type mismatch for field 'STATUS', expecting: String actual: Integer");
}

void TstConsulta::esquemaQueNaoBate()
{
    QFETCH(QString, alteracao);
    QFETCH(QString, erro);
    // The table must be changed before open(), which is where the columns are compared with the
    // declared fields.
    m_servidor.executar(alteracao, m_banco->nome());
    try {
        m_dm->unqPanico.open();
        QFAIL("opened a table that does not match the declared fields");
    } catch (const EErroBanco& e) {
        QCOMPARE(e.texto(), erro);
    }
    // A failed open must not leave the query half open, or a later open() would return at once
    // without checking anything.
    QVERIFY(!m_dm->unqPanico.ativa());
}

void TstConsulta::panicoAbreVazioEUmaVezSo()
{
    // The table has three records, one of them without a shop, yet the query must bring none of
    // them: it is opened to add records, not to read them.
    m_servidor.executar(QStringLiteral("INSERT INTO panico (IDT_LOJA) VALUES (NULL), (1), (2)"),
                        m_banco->nome());
    m_dm->unqPanico.open();
    QCOMPARE(m_dm->unqPanico.recordCount(), 0);
    // A second open must not reach the server: with the table gone it would fail.
    m_servidor.executar(QStringLiteral("RENAME TABLE panico TO panico_fora"), m_banco->nome());
    m_dm->unqPanico.open();
    QCOMPARE(m_dm->unqPanico.recordCount(), 0);
}

void TstConsulta::parametroNuncaMudaOComando_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("semBarra"); // the server's NO_BACKSLASH_ESCAPES
    // Each text tries to end the string literal early or to swallow its closing quote. The one
    // with NUL has its quote after the zero byte, so code that stops at the zero would miss it.
    const QList<QPair<const char*, QString>> textos = {
        {"quote", QStringLiteral("O'Brien")},
        {"or 1=1", QStringLiteral("' OR '1'='1")},
        {"backslash quote", QStringLiteral("\\' OR 1=1 -- ")},
        {"trailing backslash", QStringLiteral("abc\\")},
        {"comment", QStringLiteral("x'/*")},
        {"hash comment", QStringLiteral("x' #")},
        {"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("' OR 'a'='a")},
        {"double quote", QStringLiteral("\" OR \"\"=\"")},
        {"empty", QString()},
    };
    // The right way to escape depends on the server's mode, so each text runs in both. By default
    // a text ending in a backslash, abc\, has to be sent as 'abc\\'. Under NO_BACKSLASH_ESCAPES a
    // backslash is an ordinary character, so the same text goes as 'abc\', and escaping a quote as
    // \' would end the literal.
    for (const auto& [nome, texto] : textos) {
        QTest::addRow("%s", nome) << texto << false;
        QTest::addRow("%s, NO_BACKSLASH_ESCAPES", nome) << texto << true;
    }
}

void TstConsulta::parametroNuncaMudaOComando()
{
    QFETCH(QString, texto);
    QFETCH(bool, semBarra);
    // The stored user has exactly the hostile text as name and password.
    m_servidor.executar(
        QStringLiteral("INSERT INTO supervisor_loja (NOME, USERNOME, USERSENHA, IDT_LOJA) "
                       "VALUES ('outro', 'joao', 'x', 1), ('alvo', %1, %1, 2)")
            .arg(TServidorTeste::literal(texto)),
        m_banco->nome());
    if (semBarra) {
        // Set through the program's own connection because the mode belongs to a session. The
        // insert above went through the other client and is not affected.
        m_dm->Conexao.executar(
            [](TConexao&) {
                return QByteArrayLiteral("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
            },
            clExecute, {});
    }
    TConsulta& q = m_dm->unqSupervisor_Loja;
    // An open query ignores another open(), so it has to be closed before new parameters can take
    // effect.
    q.close();
    q.setParametro(QStringLiteral("usernome"), texto);
    q.setParametro(QStringLiteral("usersenha"), texto);
    q.open();
    // If the text had become part of the command, a condition such as OR '1'='1' would bring
    // joao's record as well, and the count would be 2.
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.campoTexto(QStringLiteral("NOME")), QStringLiteral("alvo"));
    QCOMPARE(q.campoTexto(QStringLiteral("USERNOME")), texto);

    // The same text as a password of another user matches nothing.
    q.close();
    q.setParametro(QStringLiteral("usernome"), QStringLiteral("joao"));
    q.setParametro(QStringLiteral("usersenha"), texto);
    q.open();
    QCOMPARE(q.recordCount(), 0);
}

void TstConsulta::parametroPorNomeSemCaixa()
{
    TConsulta& q = m_dm->unqSupervisor_Loja;
    // The names keep the spelling of the command, while setParametro() accepts any mix of upper
    // and lower case.
    QCOMPARE(q.parametros(),
             (QStringList{QStringLiteral("usernome"), QStringLiteral("usersenha")}));
    q.setParametro(QStringLiteral("USERNOME"), QStringLiteral("a"));
    q.setParametro(QStringLiteral("UserSenha"), QStringLiteral("b"));
    // An unknown name must throw. If it were ignored, a misspelled parameter would leave the old
    // value in force.
    QVERIFY_THROWS_EXCEPTION(EErroBanco,
                             q.setParametro(QStringLiteral("senha"), QStringLiteral("c")));
    QCOMPARE(m_dm->unqPanico.tabela(), QStringLiteral("panico"));
}

void TstConsulta::textoAcentuadoChegaNoCharset_data()
{
    // In the rows with a 0x5C trail byte the second byte of a character equals an ASCII backslash.
    // In gbk, 縗' is BF 5C 27: code that escapes byte by byte would take the 5C for a backslash,
    // break the character and let the quote end the literal. The same ã is E3 in latin1 and C3 A3
    // in utf8mb4.
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("bytes"); // HEX() of the text as the server received it
    QTest::newRow("latin1") << 1252 << QStringLiteral("latin1")
                            << QStringLiteral("Situação de Pânico")
                            << QStringLiteral("5369747561E7E36F2064652050E26E69636F");
    QTest::newRow("utf8mb4") << 65001 << QStringLiteral("utf8mb4")
                             << QStringLiteral("Situação de Pânico")
                             << QStringLiteral("5369747561C3A7C3A36F2064652050C3A26E69636F");
    QTest::newRow("gbk with 0x5c trail byte")
        << 936 << QStringLiteral("gbk") << QStringLiteral("縗' OR 1=1 -- ")
        << QStringLiteral("BF5C27204F5220313D31202D2D20");
    QTest::newRow("big5 with 0x5c trail byte")
        << 950 << QStringLiteral("big5") << QStringLiteral("許'") << QStringLiteral("B35C27");
    QTest::newRow("cp932 with 0x5c trail byte")
        << 932 << QStringLiteral("cp932") << QStringLiteral("ソ'") << QStringLiteral("835C27");
}

void TstConsulta::textoAcentuadoChegaNoCharset()
{
    QFETCH(int, codePage);
    QFETCH(QString, charset);
    QFETCH(QString, texto);
    QFETCH(QString, bytes);
    // init() has already connected with 1252, so the row's code page needs a new connection.
    conectar(codePage);

    TConsulta& q = m_dm->unqPanico;
    q.open();
    QCOMPARE(m_dm->Conexao.charset(), charset);
    q.append();
    q.setCampo(QStringLiteral("STATUS"), texto);
    q.setCampo(QStringLiteral("MENSAGEM"),
               QStringLiteral("Panico acionado pelo aplicativo Windows"));
    q.post();

    // What the server stored, read back in Unicode by another client, and the bytes it was sent.
    const auto linhas = m_servidor.consultar(QStringLiteral("SELECT STATUS, MENSAGEM FROM panico"),
                                             m_banco->nome());
    QCOMPARE(linhas.size(), 1);
    QCOMPARE(linhas[0][0], texto);
    QCOMPARE(linhas[0][1], QStringLiteral("Panico acionado pelo aplicativo Windows"));
    // Asks over the program's connection which charset the server assumes and which bytes it got.
    // Stored text alone would not show a wrong pairing, since two errors could cancel out.
    const TResultado r = m_dm->Conexao.executar(
        [&texto](TConexao& c) {
            return "SELECT @@character_set_client, HEX(" + c.literal(texto) + ")";
        },
        clOpen, {});
    QCOMPARE(QString::fromLatin1(*r.linhas[0][0]), charset);
    QCOMPARE(QString::fromLatin1(*r.linhas[0][1]), bytes);

    // And it comes back the same through the program's own query.
    TConsulta& s = m_dm->unqSupervisor_Loja;
    // Now the other way round: the second client stores the text, and the program has to decode
    // it.
    m_servidor.executar(
        QStringLiteral(
            "INSERT INTO supervisor_loja (NOME, USERNOME, USERSENHA) VALUES (%1, 'u', 'p')")
            .arg(TServidorTeste::literal(texto)),
        m_banco->nome());
    s.setParametro(QStringLiteral("usernome"), QStringLiteral("u"));
    s.setParametro(QStringLiteral("usersenha"), QStringLiteral("p"));
    s.open();
    QCOMPARE(s.campoTexto(QStringLiteral("NOME")), texto);
}

void TstConsulta::caractereForaDoCharsetNaoGrava()
{
    TConsulta& q = m_dm->unqPanico;
    q.open();
    q.append();
    q.setCampo(QStringLiteral("STATUS"), QStringLiteral("Łódź"));
    try {
        // The connection uses latin1, which has no Ł. The post must fail as a whole, and the count
        // below shows that no record with a substitute character was stored.
        q.post();
        QFAIL("a character latin1 lacks was sent");
    } catch (const EErroBanco& e) {
        QVERIFY2(e.texto().contains(QStringLiteral("U+0141")), qPrintable(e.texto()));
    }
    QCOMPARE(
        m_servidor.consultar(QStringLiteral("SELECT COUNT(*) FROM panico"), m_banco->nome())[0][0],
        QStringLiteral("0"));
}

void TstConsulta::insertLevaSoOsCamposAtribuidos()
{
    // A default shows whether a column was left out of the INSERT.
    m_servidor.executar(
        QStringLiteral("ALTER TABLE panico MODIFY STATUS VARCHAR(50) DEFAULT 'padrao', "
                       "MODIFY FOLLOWUP TEXT DEFAULT 'sem followup'"),
        m_banco->nome());
    TConsulta& q = m_dm->unqPanico;
    q.open();
    q.append();
    q.setCampo(QStringLiteral("IDT_CLIENTE"), 7);
    // The lowest int, written as a subtraction because 2147483648 does not fit in an int and the
    // plain literal would have a wider type.
    q.setCampo(QStringLiteral("IDT_LOJA"), -2147483647 - 1);
    q.setCampo(QStringLiteral("DATA"), QDate(2026, 12, 31));
    // The milliseconds must be cut off before sending. MySQL rounds fractions for a TIME column,
    // which would turn this value into 24:00:00.
    q.setCampo(QStringLiteral("HORA"), QTime(23, 59, 59, 999));
    q.post();
    QCOMPARE(q.recordCount(), 1);
    QVERIFY(!q.temPendente());

    const auto linhas =
        m_servidor.consultar(QStringLiteral("SELECT IDT_PANICO > 0, IDT_CLIENTE, IDT_LOJA, DATA, "
                                            "HORA, STATUS, MENSAGEM IS NULL, FOLLOWUP FROM panico"),
                             m_banco->nome());
    QCOMPARE(linhas.size(), 1);
    // STATUS and FOLLOWUP show their defaults, so they were left out of the command: an explicit
    // NULL would have been stored as NULL. MENSAGEM has no default and is NULL. The key was never
    // set either, and the server numbered it.
    QCOMPARE(linhas[0], (QStringList{QStringLiteral("1"), QStringLiteral("7"),
                                     QStringLiteral("-2147483648"), QStringLiteral("2026-12-31"),
                                     QStringLiteral("23:59:59"), QStringLiteral("padrao"),
                                     QStringLiteral("1"), QStringLiteral("sem followup")}));
}

void TstConsulta::registroRecusadoFicaPendente()
{
    // The server refuses inserts while the flag row says so.
    const QString banco = m_banco->nome();
    m_banco->recusarPanico(QStringLiteral("central em manutencao"));

    TConsulta& q = m_dm->unqPanico;
    q.open();
    q.append();
    q.setCampo(QStringLiteral("IDT_LOJA"), 1);
    q.setCampo(QStringLiteral("HORA"), QTime(10, 0, 0));
    // The server's own message has to arrive unchanged, and the record must be kept and not
    // dropped.
    try {
        q.post();
        QFAIL("a refused insert was reported as posted");
    } catch (const EErroBanco& e) {
        QCOMPARE(e.texto(), QStringLiteral("central em manutencao"));
    }
    QVERIFY(q.temPendente());

    // Still refused: the append fails and no new record starts.
    QVERIFY_THROWS_EXCEPTION(EErroBanco, q.append());
    // The failed append() must neither lose the pending record nor overwrite it.
    QVERIFY(q.temPendente());

    m_banco->aceitarPanico();
    q.append(); // sends the pending record first
    q.setCampo(QStringLiteral("IDT_LOJA"), 2);
    q.setCampo(QStringLiteral("HORA"), QTime(10, 5, 0));
    q.post();
    QVERIFY(!q.temPendente());
    // One append() and one post() gave two records: the pending one and the new one. The rows
    // below, in key order, show that the pending record went first and kept its own time,
    // 10:00:00, although it was sent later.
    QCOMPARE(q.recordCount(), 2);
    const auto linhas = m_servidor.consultar(
        QStringLiteral("SELECT IDT_LOJA, HORA FROM panico ORDER BY IDT_PANICO"), banco);
    QCOMPARE(linhas, (QList<QStringList>{{QStringLiteral("1"), QStringLiteral("10:00:00")},
                                         {QStringLiteral("2"), QStringLiteral("10:05:00")}}));
}

void TstConsulta::conectaPorTcpComoClienteNaoInterativo()
{
    // An interactive client would get interactive_timeout as its idle limit.
    m_servidor.executar(QStringLiteral("SET GLOBAL interactive_timeout = 28799"));
    TParametrosConexao p = m_servidor.parametrosPrograma(m_banco->nome());
    p.servidor = QStringLiteral("localhost"); // must not become the local socket
    m_dm->Conexao.setParametros(p);
    const TResultado r = m_dm->Conexao.executar(
        [](TConexao&) {
            return QByteArrayLiteral(
                "SELECT USER(), @@session.wait_timeout = @@global.wait_timeout");
        },
        clOpen, {});
    QVERIFY2(r.linhas[0][0]->endsWith("@127.0.0.1"), r.linhas[0][0]->constData());
    // The server returns 1 when the session's limit equals the global wait_timeout, which is the
    // case for a client that is not interactive.
    QCOMPARE(*r.linhas[0][1], QByteArray("1"));
}

QTEST_GUILESS_MAIN(TstConsulta)
#include "tst_consulta.moc"
