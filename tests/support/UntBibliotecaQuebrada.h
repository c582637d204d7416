#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// A library that is opened once a process, on first use, can only be found broken by a new
// process: the loader reads its search path at start. Runs the current case of this test
// program again in a child whose path finds an empty file named `soname` first, with
// `marca` set in its environment (the child's side of the case looks for it). Header-only:
// a test linked like the program, without the support library, uses it too.
inline void rodarComBibliotecaQuebrada(const QObject* teste, const char* soname, const char* marca)
{
    QTemporaryDir pasta;
    QVERIFY(pasta.isValid());
    QFile quebrada(pasta.filePath(QString::fromLatin1(soname)));
    QVERIFY(quebrada.open(QIODevice::WriteOnly));
    quebrada.close();
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    const QString caminho = ambiente.value(QStringLiteral("LD_LIBRARY_PATH"));
    ambiente.insert(QStringLiteral("LD_LIBRARY_PATH"),
                    caminho.isEmpty() ? pasta.path() : pasta.path() + QLatin1Char(':') + caminho);
    ambiente.insert(QString::fromLatin1(marca), QStringLiteral("1"));
    const QByteArray caso(QTest::currentTestFunction());
    QProcess filho;
    filho.setProcessEnvironment(ambiente);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    filho.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(caso)});
    QVERIFY(filho.waitForFinished(120000));
    const QByteArray saida = filho.readAll();
    QVERIFY2(filho.exitStatus() == QProcess::NormalExit && filho.exitCode() == 0,
             saida.constData());
    const QByteArray passou =
        QByteArray("PASS   : ") + teste->metaObject()->className() + "::" + caso + "()";
    QVERIFY2(saida.contains(passou), saida.constData());
}
