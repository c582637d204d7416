#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A desktop session's keyring of the test's own: a private session bus without service
// activation (nothing answers for the Secret Service until iniciarChaveiro()), and
// gnome-keyring unlocked with a known password. HOME, the XDG folders and the settings
// paths point into a temporary folder, so nothing of the developer's own is touched.
// Build it before anything talks to D-Bus.
class TSessaoChaveiro {
public:
    TSessaoChaveiro();
    ~TSessaoChaveiro();
    TSessaoChaveiro(const TSessaoChaveiro&) = delete;
    TSessaoChaveiro& operator=(const TSessaoChaveiro&) = delete;

    // Empty when the bus runs; else why not.
    QString motivo() const { return m_motivo; }
    // Starts gnome-keyring and waits until it answers; empty on success, else why not.
    QString iniciarChaveiro();
    bool chaveiroAtivo() const { return m_chaveiro.state() == QProcess::Running; }
    // Locks the login collection, as a timed-out session would.
    QString trancar();

    QString pasta(const QString& nome) const { return m_dir.filePath(nome); }
    QString iniUsuario() const
    {
        return pasta(QStringLiteral("usuario/DUNOVA/MIRAVO_LOJAS_PC.conf"));
    }
    QString iniSistema() const
    {
        return pasta(QStringLiteral("sistema/DUNOVA/MIRAVO_LOJAS_PC.conf"));
    }

private:
    QTemporaryDir m_dir;
    QProcess m_barramento;
    QProcess m_chaveiro;
    QString m_motivo;
};

// At the start of a test that needs it: fails when CI is set, skips otherwise.
#define MIRAVO_EXIGIR(motivo)                                                                      \
    do {                                                                                           \
        const QString miravoMotivo_ = (motivo);                                                    \
        if (!miravoMotivo_.isEmpty()) {                                                            \
            if (qEnvironmentVariableIsSet("CI"))                                                   \
                QFAIL(qPrintable(miravoMotivo_));                                                  \
            QSKIP(qPrintable(miravoMotivo_));                                                      \
        }                                                                                          \
    } while (false)
