/*
 * Checks the problem lines the connection test returns after the schema, the rights or a setting
 * has been broken in a database made for the row. A row may run SQL to damage the database, picks
 * the account to log in with and may spoil one connection setting. The test then compares the
 * number of lines, their order and a fragment of each, and makes sure no line contains the
 * program's password.
 */
#include "UntBancoIsolado.h"
#include "UntServidorTeste.h"
#include "UntTesteConexao.h"

#include <QTemporaryFile>
#include <QTest>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port that nobody listens on: one the system just handed out and took back.
int portaLivre()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int porta = 0;
    // Binding port 0 lets the system choose, and getsockname reads the choice back. When a call
    // fails porta stays 0, which the caller rejects.
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), n) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        porta = ntohs(a.sin_port);
    if (s >= 0)
        ::close(s);
    return porta;
}

} // namespace

// What the settings dialog's "Testar conexão" reports, against the real server.
class TstTesteConexao : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void verificar_data();
    void verificar();
};

// The account decides the wording: for the same missing database the program's account, which has
// no right there, is told it has no access, while root learns that it does not exist.
enum class TConta { programa, root };
Q_DECLARE_METATYPE(TConta)

void TstTesteConexao::verificar_data()
{
    QTest::addColumn<QString>("sql"); // as root, in the test's own database
    QTest::addColumn<TConta>("conta");
    QTest::addColumn<QString>("ajuste");       // what is changed in the typed settings
    // Fragments, each looked for in the problem line at the same index.
    QTest::addColumn<QStringList>("esperado"); // one entry per problem line; empty: all well

    QTest::newRow("the schema as shipped")
        << QString() << TConta::programa << QString() << QStringList();
    QTest::newRow("64-bit alarm id")
        << QStringLiteral("ALTER TABLE panico MODIFY IDT_PANICO BIGINT NOT NULL AUTO_INCREMENT")
        << TConta::programa << QString()
        << QStringList{QStringLiteral("Tabela panico: coluna IDT_PANICO é BIGINT, mas o programa "
                                      "precisa de INT (inteiro de até 32 bits).")};
    QTest::newRow("date with a time")
        << QStringLiteral("ALTER TABLE panico MODIFY DATA DATETIME NULL") << TConta::programa
        << QString()
        << QStringList{QStringLiteral("coluna DATA é DATETIME, mas o programa precisa de DATE")};
    QTest::newRow("missing column")
        << QStringLiteral("ALTER TABLE supervisor_loja DROP COLUMN USERSENHA") << TConta::programa
        << QString()
        << QStringList{QStringLiteral("Tabela supervisor_loja: falta a coluna USERSENHA.")};
    // The expected order is that of the report: supervisor_loja first, then panico.
    QTest::newRow("both tables wrong")
        << QStringLiteral("ALTER TABLE supervisor_loja MODIFY IDT_LOJA BIGINT NULL; "
                          "ALTER TABLE panico DROP COLUMN FOLLOWUP")
        << TConta::programa << QString()
        << QStringList{QStringLiteral("coluna IDT_LOJA é BIGINT"),
                       QStringLiteral("Tabela panico: falta a coluna FOLLOWUP.")};
    QTest::newRow("missing table")
        << QStringLiteral("DROP TABLE panico") << TConta::root << QString()
        << QStringList{QStringLiteral("A tabela panico não existe no banco")};
    QTest::newRow("no read right")
        << QStringLiteral("REVOKE SELECT ON supervisor_loja FROM 'miravo_lojista'@'%'")
        << TConta::programa << QString()
        << QStringList{
               QStringLiteral("O usuário miravo_lojista não pode ler a tabela supervisor_loja")};
    QTest::newRow("wrong password")
        << QString() << TConta::programa << QStringLiteral("senha")
        << QStringList{QStringLiteral("Acesso negado: o servidor recusou o "
                                      "usuário miravo_lojista ou a senha")};
    QTest::newRow("database of another") << QString() << TConta::programa << QStringLiteral("banco")
                                         << QStringList{QStringLiteral("não tem acesso ao banco")};
    QTest::newRow("database missing") << QString() << TConta::root << QStringLiteral("banco")
                                      << QStringList{QStringLiteral("não existe no servidor")};
    QTest::newRow("nobody on the port") << QString() << TConta::programa << QStringLiteral("porta")
                                        << QStringList{QStringLiteral("Servidor inalcançável")};
    QTest::newRow("TLS required, server offers none")
        << QString() << TConta::programa << QStringLiteral("tls")
        << QStringList{QStringLiteral("TLS recusado")};
}

void TstTesteConexao::verificar()
{
    QFETCH(QString, sql);
    QFETCH(TConta, conta);
    QFETCH(QString, ajuste);
    QFETCH(QStringList, esperado);
    MIRAVO_EXIGIR_BANCO();

    // Dropped columns and revoked rights stay within this row's own database.
    TBancoIsolado banco;
    if (!sql.isEmpty())
        banco.executar(sql);
    TParametrosConexao p =
        conta == TConta::root ? banco.parametrosRoot() : banco.parametrosPrograma();
    // Declared out here because the file is deleted with the object and the check below still has
    // to find it.
    QTemporaryFile ca;
    if (ajuste == QLatin1String("senha")) {
        // Appended, not replaced: the wrong password still contains the real one, so the search at
        // the end would find either in a line.
        p.senha += QStringLiteral("-errada");
    } else if (ajuste == QLatin1String("banco")) {
        p.bancoDeDados = banco.nome() + QStringLiteral("_outro");
    } else if (ajuste == QLatin1String("porta")) {
        p.porta = portaLivre();
        QVERIFY(p.porta > 0);
    } else if (ajuste == QLatin1String("tls")) {
        // A refusal can only be provoked on a server without TLS, so one that reports YES skips
        // the row.
        const QList<QStringList> tls = banco.consultar(QStringLiteral("SELECT @@have_ssl"));
        if (!tls.isEmpty() && tls.front().value(0) == QLatin1String("YES"))
            QSKIP("this server offers TLS");
        QVERIFY(ca.open());
        p.tls = TModoTLS::exigido;
        p.certificadoCA = ca.fileName();
    }

    const QStringList problemas = TTesteConexao::verificar(p);
    // Compared first, because a mismatch returns here and keeps problemas[i] within range below.
    QCOMPARE(problemas.size(), esperado.size());
    for (qsizetype i = 0; i < esperado.size(); ++i)
        QVERIFY2(problemas[i].contains(esperado[i]), qPrintable(problemas[i]));
    // The typed password never comes back in a report.
    for (const QString& linha : problemas)
        QVERIFY(!linha.contains(banco.parametrosPrograma().senha));
}

QTEST_GUILESS_MAIN(TstTesteConexao)
#include "tst_testeconexao.moc"
