/*
 * Runs a database server of the test's own by calling scripts/testdb with one command per step.
 * Each command gets the same env file path in a temporary folder, and after a start, restart or
 * resume the connection values are read again from that file. A failed start is kept as the reason
 * that motivo() returns, while failures in reiniciar(), parar() and retomar() reach the caller as
 * EErroTeste.
 */
#include "UntServidorProprio.h"

#include <QCoreApplication>
#include <QProcess>

// The env file path is built from m_pasta, so m_pasta must stay declared before m_arquivoEnv.
TServidorProprio::TServidorProprio()
    : m_pasta(QDir::tempPath() + QStringLiteral("/miravo-proprio-XXXXXX"))
    , m_arquivoEnv(m_pasta.filePath(QStringLiteral("testdb.env")))
{
    if (!m_pasta.isValid()) {
        definirFalta(QStringLiteral("no temp folder for a private test server: %1")
                         .arg(m_pasta.errorString()));
        return;
    }
    try {
        testdb({QStringLiteral("start"), m_arquivoEnv, QStringLiteral("--owner"),
                QString::number(QCoreApplication::applicationPid())},
               120);
    } catch (const EErroTeste& e) {
        definirFalta(QString::fromStdString(e.what()));
        return;
    }
    // Set before the file is loaded: once the start has succeeded the destructor must send stop,
    // even if the env file turns out to be unreadable.
    m_iniciado = true;
    carregar(m_arquivoEnv);
}

TServidorProprio::~TServidorProprio()
{
    if (!m_iniciado)
        return;
    try {
        testdb({QStringLiteral("stop"), m_arquivoEnv}, 60);
    } catch (const EErroTeste& e) {
        qWarning("TServidorProprio: %s", e.what());
    }
}

void TServidorProprio::reiniciar()
{
    testdb({QStringLiteral("restart"), m_arquivoEnv}, 60);
    carregar(m_arquivoEnv);
}

// The loaded values are kept, so later connection attempts still go to the same host and port and
// motivo() reports the server as unreachable.
void TServidorProprio::parar()
{
    testdb({QStringLiteral("kill"), m_arquivoEnv}, 60);
}

void TServidorProprio::retomar()
{
    testdb({QStringLiteral("resume"), m_arquivoEnv}, 60);
    carregar(m_arquivoEnv);
}

void TServidorProprio::testdb(const QStringList& argumentos, int segundos) const
{
    const QString script = pastaFontes() + QStringLiteral("/scripts/testdb");
    QProcess processo;
    // Puts the script's error stream into the text that the exception carries.
    processo.setProcessChannelMode(QProcess::MergedChannels);
    // With no input to read, the script cannot hang waiting for an answer.
    processo.setStandardInputFile(QProcess::nullDevice());
    processo.start(script, argumentos);
    const QString comando = QStringLiteral("scripts/testdb ") + argumentos.join(u' ');
    if (!processo.waitForStarted(10'000))
        throw EErroTeste(0, QStringLiteral("%1: %2").arg(comando, processo.errorString()));
    if (!processo.waitForFinished(segundos * 1000)) {
        processo.kill();
        // Gives the killed process up to 5 seconds to be collected before the QProcess is
        // destroyed.
        processo.waitForFinished(5'000);
        throw EErroTeste(0, QStringLiteral("%1 took over %2 s").arg(comando).arg(segundos));
    }
    if (processo.exitStatus() != QProcess::NormalExit || processo.exitCode() != 0) {
        throw EErroTeste(0, QStringLiteral("%1 failed (%2): %3")
                                .arg(comando)
                                .arg(processo.exitCode())
                                .arg(QString::fromUtf8(processo.readAll()).trimmed()));
    }
}
