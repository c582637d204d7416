/*
 * Checks how the connection settings are read from the system and user files, and how bad settings
 * are refused. init() points QSettings at a fresh temporary folder, the tests write real .conf
 * files there, and TConfigConexao reads them as it would in use. The good path checks that the two
 * files are merged key by key. The bad paths check that the error names the file to mend and gives
 * no password away.
 */
#include "UntConfigConexao.h"
#include "UntErroBanco.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Replaces the content of a file and then sets its exact mode, which the umask does not touch. A
// failed check returns only from this helper, so the caller goes on and fails later on what it
// reads.
void escrever(const QString& caminho, const QByteArray& conteudo, QFile::Permissions perm)
{
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(conteudo);
    f.close();
    QVERIFY(f.setPermissions(perm));
}

} // namespace

class TstConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void usuarioSobreSistema();
    void erros_data();
    void erros();
    void arquivoSenhaSoDoDono();

private:
    QString caminhoIni(const QString& pasta) const;
    QString senhaOk() const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstConfig::init()
{
    // Assigning the new folder destroys the previous object, which deletes the old folder with its
    // files.
    m_dir = std::make_unique<QTemporaryDir>();
    // setPath() acts on the whole process and only on QSettings objects made afterwards, so it
    // must run before ler(). Both formats are redirected, so neither one reaches the real settings
    // of the machine.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_dir->filePath(QStringLiteral("usuario")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       m_dir->filePath(QStringLiteral("sistema")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       m_dir->filePath(QStringLiteral("usuario")));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
                       m_dir->filePath(QStringLiteral("sistema")));
}

QString TstConfig::caminhoIni(const QString& pasta) const
{
    // Has to follow the layout QSettings uses below the folder given to setPath(): organization,
    // then application with the ending .conf.
    return m_dir->filePath(pasta + QStringLiteral("/DUNOVA/MIRAVO_LOJAS_PC.conf"));
}

// Makes a password file that passes the permission check and returns its path. The line end is not
// part of the password, as usuarioSobreSistema() shows by expecting s3gr3d0.
QString TstConfig::senhaOk() const
{
    const QString caminho = m_dir->filePath(QStringLiteral("senha"));
    escrever(caminho, "s3gr3d0\n", QFile::ReadOwner | QFile::WriteOwner);
    return caminho;
}

void TstConfig::usuarioSobreSistema()
{
    QDir().mkpath(m_dir->filePath(QStringLiteral("usuario/DUNOVA")));
    QDir().mkpath(m_dir->filePath(QStringLiteral("sistema/DUNOVA")));
    escrever(caminhoIni(QStringLiteral("sistema")),
             "[Conexao]\nServidor=central.shopping.local\nBancoDeDados=erp\nUsuario=lojista\n"
             "ArquivoSenha=" +
                 senhaOk().toUtf8() + "\n",
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // Sets only two keys. Servidor overrides the system's value, Porta is new, and database, user
    // and password file still come from the system file.
    escrever(caminhoIni(QStringLiteral("usuario")), "[Conexao]\nServidor=10.1.2.3\nPorta=3307\n",
             QFile::ReadOwner | QFile::WriteOwner);

    const TParametrosConexao p = TConfigConexao::ler();
    QCOMPARE(p.servidor, QStringLiteral("10.1.2.3"));
    QCOMPARE(p.porta, 3307);
    QCOMPARE(p.bancoDeDados, QStringLiteral("erp"));
    QCOMPARE(p.usuario, QStringLiteral("lojista"));
    QCOMPARE(p.senha, QStringLiteral("s3gr3d0"));
    // Neither file sets TLS, so this is the default.
    QCOMPARE(p.tls, TModoTLS::preferido);
    QVERIFY(TConfigConexao::configurada());

    // Without a port setting the MySQL port is used.
    escrever(caminhoIni(QStringLiteral("usuario")), "[Conexao]\nTLS=desligado\n",
             QFile::ReadOwner | QFile::WriteOwner);
    // The user file was replaced as a whole and no longer has Servidor, so the system's value
    // shows again.
    const TParametrosConexao padrao = TConfigConexao::ler();
    QCOMPARE(padrao.porta, 3306);
    QCOMPARE(padrao.servidor, QStringLiteral("central.shopping.local"));
    QCOMPARE(padrao.tls, TModoTLS::desligado);
}

void TstConfig::erros_data()
{
    QTest::addColumn<QByteArray>("conteudo");
    QTest::addColumn<QString>("esperado");
    // Complete and valid by itself, so a row that adds one line fails because of that line alone.
    // @SENHA@ stands for the path of the password file, which is not known yet: the rows are built
    // before init() makes the folder they run in.
    const QByteArray base = "Servidor=s\nBancoDeDados=b\nUsuario=u\nArquivoSenha=@SENHA@\n";
    QTest::newRow("no settings at all") << QByteArray() << QStringLiteral("falta Servidor");
    QTest::newRow("no database") << QByteArray("Servidor=s\nUsuario=u\n")
                                 << QStringLiteral("falta BancoDeDados");
    QTest::newRow("no password file") << QByteArray("Servidor=s\nBancoDeDados=b\nUsuario=u\n")
                                      << QStringLiteral("falta ArquivoSenha");
    // Refused although a valid ArquivoSenha is there as well.
    QTest::newRow("password in the file") << base + "Senha=abc\n" << QStringLiteral("Senha");
    QTest::newRow("port not a number") << base + "Porta=abc\n" << QStringLiteral("Porta inválida");
    // Is a number, but beyond 65535, the highest TCP port.
    QTest::newRow("port out of range") << base + "Porta=70000\n"
                                       << QStringLiteral("Porta inválida");
    QTest::newRow("unknown TLS mode") << base + "TLS=talvez\n" << QStringLiteral("TLS inválido");
    // Required TLS needs a CA certificate to check the server against, so the mode is refused
    // without one.
    QTest::newRow("required TLS without CA") << base + "TLS=exigido\n"
                                             << QStringLiteral("falta CertificadoCA");
    QTest::newRow("missing password file")
        << QByteArray("Servidor=s\nBancoDeDados=b\nUsuario=u\nArquivoSenha=/nao/existe\n")
        << QStringLiteral("não existe");
}

void TstConfig::erros()
{
    QFETCH(QByteArray, conteudo);
    QFETCH(QString, esperado);
    conteudo.replace("@SENHA@", senhaOk().toUtf8());
    QDir().mkpath(m_dir->filePath(QStringLiteral("usuario/DUNOVA")));
    escrever(caminhoIni(QStringLiteral("usuario")), "[Conexao]\n" + conteudo,
             QFile::ReadOwner | QFile::WriteOwner);
    try {
        TConfigConexao::ler();
        QFAIL("the settings were accepted");
    } catch (const EErroBanco& e) {
        QVERIFY2(e.texto().contains(esperado), qPrintable(e.texto()));
        // The user must learn which file to fix.
        QVERIFY2(e.texto().contains(caminhoIni(QStringLiteral("usuario"))) ||
                     e.texto().contains(QStringLiteral("/nao/existe")),
                 qPrintable(e.texto()));
        // The password never shows in an error.
        QVERIFY(!e.texto().contains(QStringLiteral("s3gr3d0")));
        // Applies only to the row with Senha=abc, where abc is a password. In the row with
        // Porta=abc it is just a bad port, and the message may quote it.
        QVERIFY(!e.texto().contains(QStringLiteral("abc")) || esperado != QStringLiteral("Senha"));
    }
}

void TstConfig::arquivoSenhaSoDoDono()
{
    const QString caminho = m_dir->filePath(QStringLiteral("senha-aberta"));
    escrever(caminho, "x\r\n", QFile::ReadOwner | QFile::WriteOwner);
    // A Windows line end is dropped whole, so the carriage return does not become part of the
    // password.
    QCOMPARE(TConfigConexao::lerArquivoSenha(caminho), QStringLiteral("x"));
    for (auto perm : {QFile::ReadOwner | QFile::ReadGroup, QFile::ReadOwner | QFile::ReadOther,
                      QFile::ReadOwner | QFile::WriteOther}) {
        escrever(caminho, "x\n", perm);
        QVERIFY_THROWS_EXCEPTION(EErroBanco, TConfigConexao::lerArquivoSenha(caminho));
    }
}

QTEST_GUILESS_MAIN(TstConfig)
#include "tst_config.moc"
