// Without a loadable MariaDB client library a connect fails with the data layer's own error,
// which every handler reports; nothing crashes and a later connect tries again. This program
// links no libmariadb, as the real one: the library is opened at the first connection.
#include "UntBibliotecaQuebrada.h"
#include "UntConexao.h"
#include "UntErroBanco.h"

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
    rodarComBibliotecaQuebrada(this, "libmariadb.so.3", "MIRAVO_LIBMARIADB_QUEBRADA");
}

QTEST_GUILESS_MAIN(TstSemCliente)
#include "tst_semcliente.moc"
