#include "UntChaveiro.h"
#include "UntConfigConexao.h"
#include "UntErroBanco.h"
#include "UntServidorTeste.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// A session bus of the test's own, without service activation, so nothing but the keyring
// daemon that the test starts can answer for the Secret Service.
static const char configBarramento[] =
    "<busconfig><type>session</type><listen>unix:tmpdir=%1</listen>"
    "<auth>EXTERNAL</auth>"
    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";

static const QString senhaDoChaveiro = QStringLiteral("chaveiro-do-teste");

class TstChaveiro : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void semChaveiro();
    void idaEVolta_data();
    void idaEVolta();
    void arquivoVemAntes();
    void semEntrada();
    void trancado();

private:
    void iniciarChaveiro();
    void escreverIni(const QByteArray& conexao);
    // Fails with the reason when CI is set, skips otherwise.
    void exigir(bool condicao, const QString& motivo);

    QTemporaryDir m_dir;
    QProcess m_barramento;
    QProcess m_chaveiro;
    QString m_semBarramento;
};

void TstChaveiro::exigir(bool condicao, const QString& motivo)
{
    if (condicao)
        return;
    if (TServidorTeste::emCI())
        QFAIL(qPrintable(motivo));
    QSKIP(qPrintable(motivo));
}

void TstChaveiro::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Nothing of the developer's own keyring, settings or session is reached.
    for (const char* pasta : {"home", "dados", "config", "runtime", "bus"}) {
        QVERIFY(QDir().mkpath(m_dir.filePath(QLatin1String(pasta))));
    }
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("dados"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("runtime"))));
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    qunsetenv("KDE_FULL_SESSION");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_dir.filePath(QStringLiteral("usuario")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       m_dir.filePath(QStringLiteral("sistema")));

    const QString config = m_dir.filePath(QStringLiteral("barramento.conf"));
    QFile f(config);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(configBarramento).replace("%1", QFile::encodeName(m_dir.filePath(QStringLiteral("bus")))));
    f.close();
    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    exigir(!dbus.isEmpty(), QStringLiteral("dbus-daemon not installed (scripts/deps)"));
    m_barramento.start(dbus, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
    exigir(m_barramento.waitForStarted(), QStringLiteral("dbus-daemon did not start"));
    QTRY_VERIFY_WITH_TIMEOUT(m_barramento.canReadLine(), 20000);
    const QByteArray endereco = m_barramento.readLine().trimmed();
    QVERIFY(!endereco.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", endereco);
}

void TstChaveiro::cleanupTestCase()
{
    for (QProcess* p : {&m_chaveiro, &m_barramento}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(10000))
                p->kill();
            p->waitForFinished();
        }
    }
}

void TstChaveiro::init()
{
    QFile::remove(m_dir.filePath(QStringLiteral("usuario/DUNOVA/MIRAVO_LOJAS_PC.conf")));
}

void TstChaveiro::escreverIni(const QByteArray& conexao)
{
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("usuario/DUNOVA"))));
    QFile f(m_dir.filePath(QStringLiteral("usuario/DUNOVA/MIRAVO_LOJAS_PC.conf")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Conexao]\nServidor=central.loja\nBancoDeDados=erp\nUsuario=lojista\n" + conexao);
}

void TstChaveiro::iniciarChaveiro()
{
    if (m_chaveiro.state() == QProcess::Running)
        return;
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    exigir(!daemon.isEmpty(), QStringLiteral("gnome-keyring-daemon not installed (scripts/deps)"));
    // --unlock reads the login keyring's password from stdin and creates it when missing.
    m_chaveiro.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                              QStringLiteral("--components=secrets")});
    exigir(m_chaveiro.waitForStarted(), QStringLiteral("gnome-keyring-daemon did not start"));
    m_chaveiro.write(senhaDoChaveiro.toUtf8());
    m_chaveiro.closeWriteChannel();
    // Ready once the Secret Service answers a lookup.
    QTRY_VERIFY_WITH_TIMEOUT(TChaveiro::lerSenha(QStringLiteral("sonda")).respondeu, 20000);
}

void TstChaveiro::semChaveiro()
{
    // A bus with nobody owning the Secret Service: the reason reaches the user, and saving
    // fails instead of falling back to a plain-text store.
    const TChaveiro::TLeitura r = TChaveiro::lerSenha(QStringLiteral("lojista@central.loja:3306"));
    QVERIFY(!r.respondeu);
    QVERIFY(!r.senha);
    QVERIFY2(r.motivo.contains(QStringLiteral("não respondeu")), qPrintable(r.motivo));

    QVERIFY(!TChaveiro::gravarSenha(QStringLiteral("lojista@central.loja:3306"),
                                    QStringLiteral("segredo-sem-chaveiro"))
                 .isEmpty());
    for (const QString& nome : QDir(m_dir.filePath(QStringLiteral("config")))
                                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        QFAIL(qPrintable(QStringLiteral("something was written to the config folder: ") + nome));

    escreverIni({});
    try {
        TConfigConexao::ler();
        QFAIL("the settings were accepted without a password");
    } catch (const EErroBanco& e) {
        QVERIFY2(e.texto().contains(QStringLiteral("falta ArquivoSenha")), qPrintable(e.texto()));
        QVERIFY2(e.texto().contains(QStringLiteral("chaveiro")), qPrintable(e.texto()));
        QVERIFY(!e.texto().contains(QStringLiteral("segredo-sem-chaveiro")));
    }
}

void TstChaveiro::idaEVolta_data()
{
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<int>("porta");
    QTest::addColumn<QString>("senha");
    QTest::newRow("plain") << QStringLiteral("lojista") << 3306 << QStringLiteral("s3nh4");
    QTest::newRow("accents and quotes")
        << QStringLiteral("lojista") << 3307 << QStringLiteral("Pânico 'ção\" \\ ;x");
    QTest::newRow("account name with accents")
        << QStringLiteral("joão") << 3306 << QStringLiteral("outra");
    QTest::newRow("replaced") << QStringLiteral("lojista") << 3306 << QStringLiteral("nova-senha");
}

void TstChaveiro::idaEVolta()
{
    QFETCH(QString, usuario);
    QFETCH(int, porta);
    QFETCH(QString, senha);
    iniciarChaveiro();
    const QString chave = TChaveiro::chave(usuario, QStringLiteral("central.loja"), porta);
    const QString erro = TChaveiro::gravarSenha(chave, senha);
    QVERIFY2(erro.isEmpty(), qPrintable(erro));

    // The item is QtKeychain's: another tool that speaks its schema finds it as well.
    QProcess ferramenta;
    ferramenta.start(QStringLiteral("secret-tool"),
                     {QStringLiteral("lookup"), QStringLiteral("user"), chave,
                      QStringLiteral("server"), TChaveiro::servico(), QStringLiteral("type"),
                      QStringLiteral("plaintext")});
    QVERIFY(ferramenta.waitForFinished(20000));
    QCOMPARE(QString::fromUtf8(ferramenta.readAllStandardOutput()), senha);

    // A connect reads it when the settings name no password file.
    escreverIni("Usuario=" + usuario.toUtf8() + "\nPorta=" + QByteArray::number(porta) + "\n");
    const TParametrosConexao p = TConfigConexao::ler();
    QCOMPARE(p.senha, senha);
    QFile ini(m_dir.filePath(QStringLiteral("usuario/DUNOVA/MIRAVO_LOJAS_PC.conf")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(!ini.readAll().contains(senha.toUtf8()));
}

void TstChaveiro::arquivoVemAntes()
{
    iniciarChaveiro();
    const QString chave = TChaveiro::chave(QStringLiteral("lojista"), QStringLiteral("central.loja"), 3306);
    QVERIFY(TChaveiro::gravarSenha(chave, QStringLiteral("do-chaveiro")).isEmpty());
    const QString arquivo = m_dir.filePath(QStringLiteral("senha"));
    TConfigConexao::gravarArquivoSenha(arquivo, QStringLiteral("do-arquivo"));
    escreverIni("ArquivoSenha=" + QFile::encodeName(arquivo) + "\n");
    QCOMPARE(TConfigConexao::ler().senha, QStringLiteral("do-arquivo"));
}

void TstChaveiro::semEntrada()
{
    iniciarChaveiro();
    const QString chave = TChaveiro::chave(QStringLiteral("ninguem"), QStringLiteral("central.loja"), 3306);
    QVERIFY(TChaveiro::gravarSenha(chave, QStringLiteral("passageira")).isEmpty());
    QVERIFY(TChaveiro::apagarSenha(chave).isEmpty());
    const TChaveiro::TLeitura r = TChaveiro::lerSenha(chave);
    QVERIFY(r.respondeu);
    QVERIFY(!r.senha);
    QVERIFY2(r.motivo.contains(chave), qPrintable(r.motivo));

    escreverIni("Usuario=ninguem\n");
    const std::optional<QString> problema = TConfigConexao::problema();
    QVERIFY(problema);
    QVERIFY2(problema->contains(QStringLiteral("não tem a senha de ninguem@central.loja:3306")),
             qPrintable(*problema));
    QVERIFY(!problema->contains(QStringLiteral("passageira")));
}

void TstChaveiro::trancado()
{
    iniciarChaveiro();
    const QString chave = TChaveiro::chave(QStringLiteral("lojista"), QStringLiteral("central.loja"), 3306);
    QVERIFY(TChaveiro::gravarSenha(chave, QStringLiteral("trancada")).isEmpty());
    QProcess tranca;
    tranca.start(QStringLiteral("dbus-send"),
                 {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                  QStringLiteral("--dest=org.freedesktop.secrets"),
                  QStringLiteral("/org/freedesktop/secrets"),
                  QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                  QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
    QVERIFY(tranca.waitForFinished(20000));
    QCOMPARE(tranca.exitCode(), 0);
    // Nobody here can answer the unlock prompt: the connect is refused with the reason and
    // without the password, instead of hanging.
    const TChaveiro::TLeitura r = TChaveiro::lerSenha(chave);
    QVERIFY(!r.senha);
    QVERIFY(!r.respondeu);
    QVERIFY2(r.motivo.contains(QStringLiteral("trancado")), qPrintable(r.motivo));
    escreverIni({});
    const std::optional<QString> problema = TConfigConexao::problema();
    QVERIFY(problema && problema->contains(QStringLiteral("trancado")));
}

QTEST_GUILESS_MAIN(TstChaveiro)
#include "tst_chaveiro.moc"
