/*
 * Tests the tests' own database helpers: the shared server, a private database per test and a
 * private server process. Rights are checked by running statements under an account and comparing
 * the server's error number, where 0 means the statement ran. The grants script is fed missing and
 * awkward values, and the system tables show which accounts and rights came out of it. The last
 * test restarts, stops and resumes a private server while the shared one keeps running. Accounts
 * belong to the server and not to a database, so tests that create one drop it themselves.
 */
#include "UntBancoIsolado.h"
#include "UntServidorProprio.h"
#include "UntServidorTeste.h"

#include <QProcess>
#include <QTest>
#include <memory>

// Access denied for a table (ER_TABLEACCESS_DENIED_ERROR), for a password (ER_ACCESS_DENIED_ERROR)
// and a SIGNAL without a handler.
constexpr unsigned acessoNegadoTabela = 1142;
constexpr unsigned acessoNegadoSenha = 1045;
constexpr unsigned sinalSemTratamento = 1644;

class TTesteInfra : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contaDoPrograma_data();
    void contaDoPrograma();
    void contaExigeSenha_data();
    void contaExigeSenha();
    void concessoesRecusamSemValores_data();
    void concessoesRecusamSemValores();
    void concessoesCitamOsValores();
    void bancosIsoladosNaoSeMisturam();
    void senhaAntigaAceita();
    void servidorProprioReiniciaEVolta();
};

namespace {

// 0 when the statement ran; it runs inside a transaction that is rolled back, so the shared
// database stays as the fixture left it.
unsigned codigoDoErro(const TParametrosConexao& conta, const QString& sql)
{
    try {
        // The rollback undoes row changes only. CREATE TABLE and DROP TABLE commit on their own in
        // MariaDB, so they belong here just where a refusal is expected.
        TServidorTeste::executarComo(conta,
                                     QStringLiteral("START TRANSACTION; %1; ROLLBACK").arg(sql));
    } catch (const EErroTeste& e) {
        return e.codigo();
    }
    return 0;
}

} // namespace

void TTesteInfra::contaDoPrograma_data()
{
    QTest::addColumn<bool>("isolado");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("permitido");

    // Plain char pointers, so the accented SQL has to go through fromUtf8 below.
    const struct {
        const char* nome;
        const char* sql;
        bool permitido;
    } casos[] = {
        {"select supervisor_loja", "SELECT * FROM supervisor_loja", true},
        {"select panico", "SELECT * FROM panico", true},
        {"insert panico",
         "INSERT INTO panico (IDT_CLIENTE, IDT_LOJA, DATA, HORA, STATUS, MENSAGEM) "
         "VALUES (1, 2, CURDATE(), CURTIME(), 'Situação de Pânico', 'teste')",
         true},
        {"insert supervisor_loja", "INSERT INTO supervisor_loja (NOME) VALUES ('x')", false},
        {"update supervisor_loja", "UPDATE supervisor_loja SET USERSENHA = 'x'", false},
        {"delete panico", "DELETE FROM panico", false},
        {"update panico", "UPDATE panico SET STATUS = 'x'", false},
        {"select loja", "SELECT * FROM loja", false},
        {"create table", "CREATE TABLE extra (ID INT)", false},
        {"drop panico", "DROP TABLE panico", false},
    };
    // Ten statements on two databases make 20 rows, named for example "isolated, drop panico".
    for (const bool isolado : {false, true}) {
        for (const auto& caso : casos) {
            QTest::addRow("%s, %s", isolado ? "isolated" : "shared", caso.nome)
                << isolado << QString::fromUtf8(caso.sql) << caso.permitido;
        }
    }
}

// The least-privilege account, both as the fixture set it up and as TBancoIsolado does.
void TTesteInfra::contaDoPrograma()
{
    QFETCH(bool, isolado);
    QFETCH(QString, sql);
    QFETCH(bool, permitido);
    MIRAVO_EXIGIR_BANCO();

    // Outside the if, since the isolated database goes away with its object and must still be
    // there when the statement runs.
    std::unique_ptr<TBancoIsolado> banco;
    TParametrosConexao conta = TServidorTeste::padrao().parametrosPrograma();
    if (isolado) {
        banco = std::make_unique<TBancoIsolado>();
        conta = banco->parametrosPrograma();
    }
    // The exact number matters: a typing error in the SQL or a missing table also fails, but with
    // another code than 1142.
    QCOMPARE(codigoDoErro(conta, sql), permitido ? 0u : acessoNegadoTabela);
}

void TTesteInfra::contaExigeSenha_data()
{
    QTest::addColumn<QString>("senha");
    QTest::newRow("empty") << QString();
    QTest::newRow("wrong") << QStringLiteral("errada");
}

void TTesteInfra::contaExigeSenha()
{
    QFETCH(QString, senha);
    MIRAVO_EXIGIR_BANCO();

    TParametrosConexao conta = TServidorTeste::padrao().parametrosPrograma();
    conta.senha = senha;
    // SELECT 1 needs no right on any table, so the login is the one thing that can be refused.
    QCOMPARE(codigoDoErro(conta, QStringLiteral("SELECT 1")), acessoNegadoSenha);
}

void TTesteInfra::concessoesRecusamSemValores_data()
{
    QTest::addColumn<QString>("variaveis");
    QTest::addColumn<bool>("peloCliente");
    // Three kinds of missing value, each sent both ways: six rows.
    for (const bool peloCliente : {false, true}) {
        const char* via = peloCliente ? "mariadb client" : "one batch";
        QTest::addRow("no password, %s", via)
            << QStringLiteral("SET @usuario = 't_semsenha', @senha = NULL;") << peloCliente;
        QTest::addRow("empty password, %s", via)
            << QStringLiteral("SET @usuario = 't_semsenha', @senha = '';") << peloCliente;
        QTest::addRow("no account, %s", via)
            << QStringLiteral("SET @usuario = '', @senha = 'x';") << peloCliente;
    }
}

// grants.sql touches no account when a value is missing, also through the client's SOURCE,
// which goes on after an error.
void TTesteInfra::concessoesRecusamSemValores()
{
    QFETCH(QString, variaveis);
    QFETCH(bool, peloCliente);
    MIRAVO_EXIGIR_BANCO();

    TBancoIsolado banco;
    QString erros;
    if (peloCliente) {
        const TParametrosConexao root = banco.parametrosRoot();
        QProcess cliente;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        // Handed over in the environment, which the client reads, so the password does not show in
        // the argument list.
        ambiente.insert(QStringLiteral("MYSQL_PWD"), root.senha);
        cliente.setProcessEnvironment(ambiente);
        // The client writes its errors to stderr; merged, they end up in the text that readAll
        // returns.
        cliente.setProcessChannelMode(QProcess::MergedChannels);
        // TCP is forced because the client would otherwise take the Unix socket for localhost and
        // ignore the port. The \. command is the short form of SOURCE and takes the rest of the
        // line as file name, so it comes last.
        cliente.start(QStringLiteral("mariadb"),
                      {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"),
                       QStringLiteral("-h"), root.servidor, QStringLiteral("-P"),
                       QString::number(root.porta), QStringLiteral("-u"), root.usuario,
                       QStringLiteral("-e"),
                       variaveis + QStringLiteral(" \\. ") + TServidorTeste::pastaFontes() +
                           QStringLiteral("/data/sql/grants.sql"),
                       banco.nome()});
        QVERIFY2(cliente.waitForFinished(60'000), qPrintable(cliente.errorString()));
        erros = QString::fromUtf8(cliente.readAll());
    } else {
        const QString concessoes =
            TServidorTeste::lerArquivoFonte(QStringLiteral("data/sql/grants.sql"));
        try {
            // One batch, because the script reads user variables and these last only for the
            // session that set them.
            banco.executar(variaveis + u'\n' + concessoes);
        } catch (const EErroTeste& e) {
            // Written the way the client prints it, starting with ERROR 1644, so one check serves
            // both ways.
            erros = QStringLiteral("ERROR %1: %2").arg(e.codigo()).arg(QString::fromUtf8(e.what()));
        }
    }
    QVERIFY2(erros.contains(QStringLiteral("ERROR %1").arg(sinalSemTratamento)), qPrintable(erros));
    // The empty name is looked for too: it is the account the "no account" rows would have
    // created.
    const auto contas = banco.consultar(
        QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE user IN ('', 't_semsenha')"));
    QCOMPARE(contas.value(0).value(0), QStringLiteral("0"));
}

// Quotes and backslashes in the account and the password end up as data, not as SQL.
void TTesteInfra::concessoesCitamOsValores()
{
    MIRAVO_EXIGIR_BANCO();

    TBancoIsolado banco;
    // Accounts are server-wide: the database's random name keeps parallel runs apart.
    const QString usuario = QStringLiteral("t_o'x\\%1").arg(banco.nome().right(8));
    // Both kinds of quote, a backslash, a backtick and a complete statement: unquoted, this would
    // end the literal and run as SQL.
    const QString senha = QStringLiteral("a'b\\c\"d`; DROP DATABASE mysql; --");
    banco.concederPrograma(usuario, QStringLiteral("127.0.0.1"), senha);
    // Declared after banco, so it runs before banco is destroyed and can still use it, also when a
    // check below returns early.
    const auto limpar = qScopeGuard([&] {
        banco.executar(QStringLiteral("DROP USER IF EXISTS %1@'127.0.0.1'")
                           .arg(TServidorTeste::literal(usuario)));
    });

    // Logging in with the same two strings shows they were stored unchanged.
    TParametrosConexao conta = banco.parametrosPrograma();
    conta.usuario = usuario;
    conta.senha = senha;
    QCOMPARE(codigoDoErro(conta, QStringLiteral("SELECT * FROM supervisor_loja")), 0u);
    QCOMPARE(codigoDoErro(conta, QStringLiteral("DELETE FROM panico")), acessoNegadoTabela);
    const auto direitos =
        banco.consultar(QStringLiteral("SELECT Table_name, Table_priv FROM mysql.tables_priv "
                                       "WHERE User = %1 AND Host = '127.0.0.1' AND Db = DATABASE() "
                                       "ORDER BY Table_name")
                            .arg(TServidorTeste::literal(usuario)));
    // In the ORDER BY order, and complete: a further right or table would make the lists differ.
    const QList<QStringList> esperados = {
        {QStringLiteral("panico"), QStringLiteral("Select,Insert")},
        {QStringLiteral("supervisor_loja"), QStringLiteral("Select")},
    };
    QCOMPARE(direitos, esperados);
    // mysql.db holds rights on whole databases; none may have been given besides those on the two
    // tables.
    const auto outros =
        banco.consultar(QStringLiteral("SELECT COUNT(*) FROM mysql.db WHERE User = %1")
                            .arg(TServidorTeste::literal(usuario)));
    QCOMPARE(outros.value(0).value(0), QStringLiteral("0"));
}

void TTesteInfra::bancosIsoladosNaoSeMisturam()
{
    MIRAVO_EXIGIR_BANCO();

    // Kept outside the block, because the name is needed after both databases are gone.
    QString nomeA;
    {
        TBancoIsolado a;
        TBancoIsolado b;
        nomeA = a.nome();
        QVERIFY(a.nome() != b.nome());
        QVERIFY(a.nome().startsWith(QStringLiteral("t_")));
        const QString tabelas = QStringLiteral(
            "SELECT GROUP_CONCAT(table_name ORDER BY table_name) FROM information_schema.tables "
            "WHERE table_schema = DATABASE()");
        QCOMPARE(a.consultar(tabelas).value(0).value(0),
                 QStringLiteral("loja,panico,supervisor_loja"));

        TServidorTeste::executarComo(a.parametrosPrograma(),
                                     QStringLiteral("INSERT INTO panico (STATUS) VALUES ('a')"));
        QCOMPARE(a.consultar(QStringLiteral("SELECT COUNT(*) FROM panico")).value(0).value(0),
                 QStringLiteral("1"));
        // b has the same panico table but must show none of a's rows.
        QCOMPARE(b.consultar(QStringLiteral("SELECT COUNT(*) FROM panico")).value(0).value(0),
                 QStringLiteral("0"));
    }
    // Asked of the shared server: leaving the block must have dropped the database.
    const auto restantes = TServidorTeste::padrao().consultar(
        QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = %1")
            .arg(TServidorTeste::literal(nomeA)));
    QCOMPARE(restantes.value(0).value(0), QStringLiteral("0"));
}

// The data layer's tests reach accounts of the pre-4.1 method, which need secure_auth off.
void TTesteInfra::senhaAntigaAceita()
{
    MIRAVO_EXIGIR_BANCO();

    TBancoIsolado banco;
    const QString usuario = QStringLiteral("t_antiga_%1").arg(banco.nome().right(8));
    const QString hash =
        banco.consultar(QStringLiteral("SELECT OLD_PASSWORD('velha')")).value(0).value(0);
    // The two-argument arg fills both placeholders in one pass, so a % inside a value is not taken
    // for another one.
    banco.executar(QStringLiteral("CREATE USER %1@'%' IDENTIFIED VIA mysql_old_password USING %2; "
                                  "GRANT SELECT ON panico TO %1@'%'")
                       .arg(TServidorTeste::literal(usuario), TServidorTeste::literal(hash)));
    const auto limpar = qScopeGuard([&] {
        banco.executar(
            QStringLiteral("DROP USER IF EXISTS %1@'%'").arg(TServidorTeste::literal(usuario)));
    });

    TParametrosConexao conta = banco.parametrosPrograma();
    conta.usuario = usuario;
    conta.senha = QStringLiteral("velha");
    QCOMPARE(codigoDoErro(conta, QStringLiteral("SELECT * FROM panico")), 0u);
}

// A private server keeps its data and port across a restart and across a kill and resume,
// and the shared server does not notice.
void TTesteInfra::servidorProprioReiniciaEVolta()
{
    MIRAVO_EXIGIR_BANCO();
    TServidorProprio proprio;
    MIRAVO_EXIGIR_SERVIDOR(proprio);

    QVERIFY(proprio.porta() != TServidorTeste::padrao().porta());
    const QString contar = QStringLiteral("SELECT COUNT(*) FROM panico");
    proprio.executar(QStringLiteral("INSERT INTO panico (STATUS) VALUES ('antes')"));

    // A new process id proves a real restart; the port must stay the same, so that connection
    // settings taken earlier still work.
    const qint64 pidAntes = proprio.pid();
    const int porta = proprio.porta();
    proprio.reiniciar();
    QVERIFY(proprio.pid() != pidAntes);
    QCOMPARE(proprio.porta(), porta);
    TServidorTeste::executarComo(proprio.parametrosPrograma(),
                                 QStringLiteral("INSERT INTO panico (STATUS) VALUES ('depois')"));
    // 'antes' survived the restart and 'depois' came in after it, under the program's account.
    QCOMPARE(proprio.consultar(contar).value(0).value(0), QStringLiteral("2"));

    proprio.parar();
    QVERIFY(!proprio.disponivel());
    QVERIFY(TServidorTeste::padrao().disponivel());
    proprio.retomar();
    QVERIFY(proprio.disponivel());
    QCOMPARE(proprio.porta(), porta);
    // Stored rows have to survive the stop as well: still 2.
    QCOMPARE(proprio.consultar(contar).value(0).value(0), QStringLiteral("2"));
}

QTEST_GUILESS_MAIN(TTesteInfra)
#include "tst_infra.moc"
