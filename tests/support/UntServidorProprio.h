#pragma once

#include "UntServidorTeste.h"

#include <QStringList>
#include <QTemporaryDir>

// A private server started with scripts/testdb, for tests that restart or kill it without
// disturbing the others. Stopped when it goes out of scope; should the test process die
// first, the script's watchdog stops it.
class TServidorProprio : public TServidorTeste {
public:
    // On failure motivo() says why; check it with MIRAVO_EXIGIR_SERVIDOR.
    TServidorProprio();
    ~TServidorProprio();
    TServidorProprio(const TServidorProprio&) = delete;
    TServidorProprio& operator=(const TServidorProprio&) = delete;

    // Clean shutdown and start on the same data and port.
    void reiniciar();
    // SIGKILL, the data stays; retomar() starts it again on the same port.
    void parar();
    void retomar();

    QString arquivoEnv() const { return m_arquivoEnv; }

private:
    // Throws EErroTeste with the script's output when it fails.
    void testdb(const QStringList& argumentos, int segundos) const;

    QTemporaryDir m_pasta;
    QString m_arquivoEnv;
    bool m_iniciado = false;
};
