// Without a loadable MariaDB client library a connect fails with the data layer's own error,
// which every handler reports; nothing crashes and a later connect tries again. This program
// links no libmariadb, as the real one: the library is opened at the first connection.
#include "UntConexao.h"
#include "UntErroBanco.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TstSemCliente : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bibliotecaQuebrada();
};

void TstSemCliente::bibliotecaQuebrada()
{
    if (qEnvironmentVariableIsSet("MIRAVO_LIBMARIADB_QUEBRADA")) {
        TConexao conexao;
        TParametrosConexao p;
        p.servidor = QStringLiteral("127.0.0.1");
        p.porta = 9; // never reached
        p.usuario = QStringLiteral("lojista");
        p.tls = TModoTLS::desligado;
        conexao.setParametros(p);
        for (int tentativa = 0; tentativa < 2; ++tentativa) {
            try {
                conexao.conectar();
                QFAIL("connected without a client library");
            } catch (const EErroBanco& e) {
                QVERIFY2(
                    e.texto().contains(QStringLiteral("libmariadb.so.3 could not be loaded")) &&
                        e.texto().contains(QStringLiteral("file too short")),
                    qPrintable(e.texto()));
                QVERIFY(e.codigo() != 0);
            }
            QVERIFY(!conexao.conectado());
        }
        return;
    }
    // The loader reads its search path at start: the checks run in a child whose path finds
    // a broken libmariadb first.
    QTemporaryDir pasta;
    QVERIFY(pasta.isValid());
    QFile quebrada(pasta.filePath(QStringLiteral("libmariadb.so.3")));
    QVERIFY(quebrada.open(QIODevice::WriteOnly));
    quebrada.close();
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    const QString caminho = ambiente.value(QStringLiteral("LD_LIBRARY_PATH"));
    ambiente.insert(QStringLiteral("LD_LIBRARY_PATH"),
                    caminho.isEmpty() ? pasta.path() : pasta.path() + QLatin1Char(':') + caminho);
    ambiente.insert(QStringLiteral("MIRAVO_LIBMARIADB_QUEBRADA"), QStringLiteral("1"));
    QProcess filho;
    filho.setProcessEnvironment(ambiente);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    filho.start(QCoreApplication::applicationFilePath(), {QStringLiteral("bibliotecaQuebrada")});
    QVERIFY(filho.waitForFinished(60000));
    const QByteArray saida = filho.readAll();
    QVERIFY2(filho.exitStatus() == QProcess::NormalExit && filho.exitCode() == 0,
             saida.constData());
}

QTEST_GUILESS_MAIN(TstSemCliente)
#include "tst_semcliente.moc"
