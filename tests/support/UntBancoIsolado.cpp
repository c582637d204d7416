/*
 * Creates a randomly named database on a test server, loads the schema and the grants into it, and
 * drops it on destruction. Creating and dropping connect through the mysql database, while the
 * other statements run inside the new one. Inserts into panico are refused by a trigger that reads
 * a one-row switch table, so lifting the refusal only changes that row.
 */
#include "UntBancoIsolado.h"

#include <QRandomGenerator>

TBancoIsolado::TBancoIsolado(const TServidorTeste& servidor)
    : m_servidor(servidor)
    , m_nome(QStringLiteral("t_%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                        QLatin1Char('0')))
{
    // Read before CREATE DATABASE, so an unreadable file throws while there is nothing to drop
    // yet.
    const QString esquema = TServidorTeste::lerArquivoFonte(QStringLiteral("data/sql/schema.sql"));
    // No database yet, so this connection starts without one.
    m_servidor.executar(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4")
                            .arg(TServidorTeste::identificador(m_nome)),
                        QStringLiteral("mysql"));
    // The destructor does not run for an object whose constructor throws, so the half-built
    // database has to be dropped here.
    try {
        executar(esquema);
        concederPrograma(m_servidor.usuario(), QStringLiteral("%"), m_servidor.senha());
    } catch (...) {
        try {
            m_servidor.executar(QStringLiteral("DROP DATABASE IF EXISTS %1")
                                    .arg(TServidorTeste::identificador(m_nome)),
                                QStringLiteral("mysql"));
        } catch (const std::exception&) {
            // The first error is the one worth reporting.
        }
        throw;
    }
}

TBancoIsolado::~TBancoIsolado()
{
    // An exception leaving a destructor would end the test process, so it becomes a warning.
    try {
        m_servidor.executar(
            QStringLiteral("DROP DATABASE IF EXISTS %1").arg(TServidorTeste::identificador(m_nome)),
            QStringLiteral("mysql"));
    } catch (const std::exception& e) {
        // The server may be gone on purpose; a leftover database dies with it.
        qWarning("TBancoIsolado: could not drop %s: %s", qPrintable(m_nome), e.what());
    }
}

void TBancoIsolado::concederPrograma(const QString& usuario, const QString& host,
                                     const QString& senha) const
{
    const QString concessoes =
        TServidorTeste::lerArquivoFonte(QStringLiteral("data/sql/grants.sql"));
    // The variables and grants.sql go in one call because user variables last only as long as
    // their connection, and each executar opens a new one.
    executar(QStringLiteral("SET @usuario = %1, @host = %2, @senha = %3;\n")
                 .arg(TServidorTeste::literal(usuario), TServidorTeste::literal(host),
                      TServidorTeste::literal(senha)) +
             concessoes);
}

void TBancoIsolado::recusarPanico(const QString& mensagem) const
{
    executar(QStringLiteral("CREATE TABLE IF NOT EXISTS recusa (ligada INT)"));
    // Keeps the table at exactly one row over repeated calls; the subquery in the trigger would
    // fail with more.
    executar(QStringLiteral("DELETE FROM recusa"));
    executar(QStringLiteral("INSERT INTO recusa VALUES (1)"));
    // Dropping first lets a second call replace the message text.
    executar(QStringLiteral("DROP TRIGGER IF EXISTS panico_recusa"));
    executar(QStringLiteral("CREATE TRIGGER panico_recusa BEFORE INSERT ON panico FOR EACH ROW "
                            "BEGIN IF (SELECT ligada FROM recusa) = 1 THEN "
                            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = %1; END IF; END")
                 .arg(TServidorTeste::literal(mensagem)));
}

void TBancoIsolado::aceitarPanico() const
{
    // The trigger stays in place but its condition is now false. This needs the table that
    // recusarPanico() creates.
    executar(QStringLiteral("UPDATE recusa SET ligada = 0"));
}
