/*
 * Runs the real program as a child process without display variables and checks what it prints.
 * Each data row pairs an argument list with text that standard output must contain. The run must
 * also exit normally with code 0 and write nothing to the error stream.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// The program's own arguments, run for real: --help and --version answer without a display.
class TstLinhaComando : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void semTela_data();
    void semTela();
};

void TstLinhaComando::semTela_data()
{
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QString>("esperado");
    // The newline in the expected text proves that the line ends right after the version.
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")}
                               << QStringLiteral("MIRAVO_LOJAS_PC " MIRAVO_VERSAO "\n");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")}
                            << QStringLiteral("  --conexao         abre o diálogo de conexão");
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")}
                        << QStringLiteral("Uso: MIRAVO_LOJAS_PC");
    // The first answering argument wins; --conexao then never needs the display.
    QTest::newRow("--conexao --version")
        << QStringList{QStringLiteral("--conexao"), QStringLiteral("--version")}
        << QStringLiteral("MIRAVO_LOJAS_PC " MIRAVO_VERSAO);
}

void TstLinhaComando::semTela()
{
    QFETCH(QStringList, argumentos);
    QFETCH(QString, esperado);
    QProcess programa;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: an inherited value such as offscreen would let a graphical start
    // succeed without a display and hide the very thing tested.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        ambiente.remove(QLatin1String(v));
    programa.setProcessEnvironment(ambiente);
    programa.start(QStringLiteral(MIRAVO_PROGRAMA), argumentos);
    // Also false when the program could not be started, so a wrong path stops the test here.
    QVERIFY(programa.waitForFinished(60000));
    QCOMPARE(programa.exitStatus(), QProcess::NormalExit);
    QCOMPARE(programa.exitCode(), 0);
    const QString saida = QString::fromUtf8(programa.readAllStandardOutput());
    QVERIFY2(saida.contains(esperado), qPrintable(saida));
    QVERIFY2(programa.readAllStandardError().isEmpty(), "nothing on stderr");
}

QTEST_GUILESS_MAIN(TstLinhaComando)
#include "tst_linhacomando.moc"
