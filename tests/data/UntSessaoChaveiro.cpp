/*
 * Builds a private desktop session for tests: its own folders, environment, D-Bus daemon and, on
 * request, a keyring daemon. The constructor does not throw on a failed step but keeps the reason
 * in m_motivo, which iniciarChaveiro() returns before trying anything. For the methods that return
 * a string, an empty one means success. The environment and settings paths are changed for the
 * whole process, so the object has to exist before the code that reads them runs.
 */
#include "UntSessaoChaveiro.h"

#include "UntChaveiro.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

namespace {

// The @DIR@ mark is replaced by the bus folder when the file is written. The policy lets a client
// own any name, which the keyring daemon needs to offer its service.
const char configBarramento[] =
    "<busconfig><type>session</type><listen>unix:tmpdir=@DIR@</listen><auth>EXTERNAL</auth>"
    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";

const QString senhaDoChaveiro = QStringLiteral("chaveiro-do-teste");

} // namespace

TSessaoChaveiro::TSessaoChaveiro()
{
    if (!m_dir.isValid()) {
        m_motivo = QStringLiteral("no temporary folder");
        return;
    }
    for (const char* p : {"home", "dados", "config", "runtime", "bus", "usuario", "sistema"})
        QDir().mkpath(pasta(QLatin1String(p)));
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(pasta(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set before any daemon starts, since child processes inherit the environment as it is at
    // their start.
    qputenv("HOME", QFile::encodeName(pasta(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(pasta(QStringLiteral("dados"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(pasta(QStringLiteral("config"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(pasta(QStringLiteral("runtime"))));
    // Both scopes are moved, so settings objects created later in the native format use neither
    // the user's nor the machine's own files.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       pasta(QStringLiteral("usuario")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       pasta(QStringLiteral("sistema")));

    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (dbus.isEmpty()) {
        m_motivo = QStringLiteral("dbus-daemon is not installed (scripts/deps)");
        return;
    }
    const QString config = pasta(QStringLiteral("barramento.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        m_motivo = QStringLiteral("cannot write %1").arg(config);
        return;
    }
    f.write(QByteArray(configBarramento)
                .replace("@DIR@", QFile::encodeName(pasta(QStringLiteral("bus")))));
    // Closing flushes the buffered text to disk before the daemon reads it.
    f.close();
    m_barramento.start(dbus, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
    // The daemon prints its address on standard output, so the first output shows that the bus is
    // up. It gets 20 seconds for that.
    if (!m_barramento.waitForStarted() || !m_barramento.waitForReadyRead(20000)) {
        m_motivo = QStringLiteral("dbus-daemon did not start: %1").arg(m_barramento.errorString());
        return;
    }
    const QByteArray endereco = m_barramento.readLine().trimmed();
    if (endereco.isEmpty())
        m_motivo = QStringLiteral("dbus-daemon gave no address");
    // Later children, the keyring daemon and dbus-send, find the private bus through this
    // variable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", endereco);
}

TSessaoChaveiro::~TSessaoChaveiro()
{
    // The keyring goes first, as it is a client of the bus. Each process gets 10 seconds to end by
    // itself before it is killed.
    for (QProcess* p : {&m_chaveiro, &m_barramento}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(10000))
            p->kill();
        p->waitForFinished();
    }
}

QString TSessaoChaveiro::iniciarChaveiro()
{
    if (!m_motivo.isEmpty())
        return m_motivo;
    // A second call while the daemon runs starts nothing and reports success.
    if (chaveiroAtivo())
        return {};
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty())
        return QStringLiteral("gnome-keyring-daemon is not installed (scripts/deps)");
    // --unlock reads the login keyring's password from stdin and creates the keyring.
    m_chaveiro.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                              QStringLiteral("--components=secrets")});
    if (!m_chaveiro.waitForStarted())
        return QStringLiteral("gnome-keyring-daemon did not start: %1")
            .arg(m_chaveiro.errorString());
    m_chaveiro.write(senhaDoChaveiro.toUtf8());
    m_chaveiro.waitForBytesWritten(10000);
    // The end of input tells the daemon that the password is complete; no newline is sent.
    m_chaveiro.closeWriteChannel();
    const QDeadlineTimer prazo(20000);
    // A started process may not be on the bus yet, so a lookup is repeated every 50 ms. Only
    // whether the service responded counts, not whether the entry exists. The wait ends early if
    // the daemon dies, otherwise after 20 seconds.
    while (!TChaveiro::lerSenha(QStringLiteral("sonda")).respondeu) {
        if (prazo.hasExpired() || !chaveiroAtivo())
            return QStringLiteral("gnome-keyring-daemon does not answer: %1")
                .arg(QString::fromLocal8Bit(m_chaveiro.readAllStandardError()));
        QThread::msleep(50);
    }
    return {};
}

QString TSessaoChaveiro::trancar()
{
    QProcess p;
    p.start(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.secrets"),
             QStringLiteral("/org/freedesktop/secrets"),
             QStringLiteral("org.freedesktop.Secret.Service.Lock"),
             QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
    // Because of --print-reply the command waits for the answer, so its exit code tells whether
    // the call failed. A dbus-send that cannot start ends here too, as the wait then returns
    // false.
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QStringLiteral("dbus-send Lock failed: %1")
            .arg(QString::fromLocal8Bit(p.readAllStandardError()));
    return {};
}
