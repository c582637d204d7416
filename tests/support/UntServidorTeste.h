#pragma once

#include "UntConexao.h"
#include "UntErroTeste.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

// The throwaway MariaDB that scripts/testdb started, as the MIRAVO_TEST_* variables describe
// it: taken from the environment, else from the file that MIRAVO_TESTDB_ENV names.
class TServidorTeste {
public:
    TServidorTeste();
    // Only that env file, whatever the environment says.
    explicit TServidorTeste(const QString& arquivoEnv);

    // The shared server of the ctest run, the one that MIRAVO_EXIGIR_BANCO() checks.
    static const TServidorTeste& padrao();

    // Empty when the server answers as root; else why it cannot be used.
    QString motivo() const;
    bool disponivel() const { return motivo().isEmpty(); }

    QString host() const { return valor(QStringLiteral("HOST")); }
    int porta() const { return valor(QStringLiteral("PORT")).toInt(); }
    QString banco() const { return valor(QStringLiteral("DATABASE")); }
    QString usuario() const { return valor(QStringLiteral("USER")); }
    QString senha() const { return valor(QStringLiteral("PASSWORD")); }
    qint64 pid() const { return valor(QStringLiteral("PID")).toLongLong(); }

    // An empty banco means the server's test database (MIRAVO_TEST_DATABASE).
    TParametrosConexao parametrosPrograma(const QString& banco = {}) const;
    TParametrosConexao parametrosRoot(const QString& banco = {}) const;

    // As root over TCP, each call on a fresh connection; one call may hold several
    // statements. consultar gives the rows of the last result set, SQL NULL as a null
    // QString. Failures throw EErroTeste with the server's code and text.
    void executar(const QString& sql, const QString& banco = {}) const;
    QList<QStringList> consultar(const QString& sql, const QString& banco = {}) const;

    // The same as any account.
    static void executarComo(const TParametrosConexao& conta, const QString& sql);
    static QList<QStringList> consultarComo(const TParametrosConexao& conta, const QString& sql);

    // A quoted string literal for statements that tests put together.
    static QString literal(const QString& texto);
    // An identifier in backquotes.
    static QString identificador(const QString& nome);

    // The project's folder: MIRAVO_SOURCE_DIR from the environment, else the one built in.
    static QString pastaFontes();
    static QString lerArquivoFonte(const QString& caminhoRelativo);

    // Set when CI is: then a missing server fails the test instead of skipping it.
    static bool emCI();

protected:
    void carregar(const QString& arquivoEnv);
    void definirFalta(const QString& motivo) { m_falta = motivo; }

private:
    QString valor(const QString& chave) const;
    void carregarAmbiente();

    QHash<QString, QString> m_valores;
    QString m_falta;
};

// At the start of a test that needs the server: fails when CI is set, skips otherwise.
#define MIRAVO_EXIGIR_SERVIDOR(servidor)                                                           \
    do {                                                                                           \
        const QString miravoMotivo_ = (servidor).motivo();                                         \
        if (!miravoMotivo_.isEmpty()) {                                                            \
            if (TServidorTeste::emCI())                                                            \
                QFAIL(qPrintable(miravoMotivo_));                                                  \
            QSKIP(qPrintable(miravoMotivo_));                                                      \
        }                                                                                          \
    } while (false)

#define MIRAVO_EXIGIR_BANCO() MIRAVO_EXIGIR_SERVIDOR(TServidorTeste::padrao())
