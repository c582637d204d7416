/*
 * Runs the password store and the connection settings against a real gnome-keyring on the private
 * bus of m_sessao. The order of the slots matters: the first cases need a bus on which no keyring
 * answers, and from then on init() brings the keyring up before each case. Passwords are written
 * through TChaveiro or the secret-tool program and read back through the other one or through
 * TConfigConexao, so the stored format is checked as well as the round trip. The last case leaves
 * the keyring aside and checks the password file, the source that takes precedence.
 */
#include "UntBibliotecaQuebrada.h"
#include "UntChaveiro.h"
#include "UntConfigConexao.h"
#include "UntErroBanco.h"
#include "UntSessaoChaveiro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <sys/stat.h>

class TstChaveiro : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void semChaveiro();
    void semBiblioteca();
    void idaEVolta_data();
    void idaEVolta();
    void arquivoVemAntes();
    void deOutraFerramenta_data();
    void deOutraFerramenta();
    void semEntrada();
    void trancado();
    void arquivoSenha_data();
    void arquivoSenha();

private:
    void escreverIni(const QByteArray& conexao);
    // secret-tool, which speaks to the keyring without our code: its exit code, -1 when it
    // did not finish.
    static int secretTool(const QStringList& argumentos, const QByteArray& entrada,
                          QByteArray& saida);

    // Before anything speaks D-Bus.
    TSessaoChaveiro m_sessao;
};

// The macro returns from the function it stands in. A skip or failure here makes Qt Test pass over
// the remaining cases, so none of them runs without a bus.
void TstChaveiro::initTestCase()
{
    MIRAVO_EXIGIR(m_sessao.motivo());
}

void TstChaveiro::init()
{
    // Qt Test calls init() before each data row, so no row sees the settings written by the one
    // before.
    QFile::remove(m_sessao.iniUsuario());
    // The first cases need the keyring absent; the others bring it up.
    const QByteArray caso(QTest::currentTestFunction());
    if (caso != "semChaveiro" && caso != "semBiblioteca")
        MIRAVO_EXIGIR(m_sessao.iniciarChaveiro());
}

int TstChaveiro::secretTool(const QStringList& argumentos, const QByteArray& entrada,
                            QByteArray& saida)
{
    // If the wait below runs out, the destructor of QProcess kills the tool, so no stray process
    // is left behind.
    QProcess ferramenta;
    ferramenta.start(QStringLiteral("secret-tool"), argumentos);
    ferramenta.write(entrada);
    // "store" reads the password from standard input up to its end, so without this the tool would
    // wait for more until the timeout.
    ferramenta.closeWriteChannel();
    // A tool that is not installed ends here too: the start fails, the wait returns false and the
    // result is -1. In that case saida keeps its old content.
    if (!ferramenta.waitForFinished(20000) || ferramenta.exitStatus() != QProcess::NormalExit)
        return -1;
    saida = ferramenta.readAllStandardOutput();
    return ferramenta.exitCode();
}

// Writes the user's settings anew, with conexao added after a base that names server, database and
// user but no password source. A failed check in here returns only from this helper, and the
// calling test goes on.
void TstChaveiro::escreverIni(const QByteArray& conexao)
{
    QVERIFY(QDir().mkpath(QFileInfo(m_sessao.iniUsuario()).absolutePath()));
    QFile f(m_sessao.iniUsuario());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A key repeated in conexao replaces the base value, as the last one read wins. With
    // "Usuario=ninguem\n" added, the account is ninguem and not lojista.
    f.write("[Conexao]\nServidor=central.loja\nBancoDeDados=erp\nUsuario=lojista\n" + conexao);
}

void TstChaveiro::semChaveiro()
{
    // A bus with nobody owning the Secret Service: the reason reaches the user, and saving
    // fails instead of falling back to a plain-text store.
    const TChaveiro::TLeitura r = TChaveiro::lerSenha(QStringLiteral("lojista@central.loja:3306"));
    // respondeu tells a keyring that gave no answer from one that answered but has no such entry.
    // semEntrada() checks the other side.
    QVERIFY(!r.respondeu);
    QVERIFY(!r.senha);
    QVERIFY2(r.motivo.contains(QStringLiteral("não respondeu")), qPrintable(r.motivo));

    // gravarSenha() returns the reason for a failure, and an empty string means it was saved.
    QVERIFY(!TChaveiro::gravarSenha(QStringLiteral("lojista@central.loja:3306"),
                                    QStringLiteral("segredo-sem-chaveiro"))
                 .isEmpty());
    for (const QString& nome : QDir(m_sessao.pasta(QStringLiteral("config")))
                                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        QFAIL(qPrintable(QStringLiteral("something was written to the config folder: ") + nome));

    // With neither ArquivoSenha nor a keyring there is no source left for the password, so the
    // error has to name both.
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

// Plays two parts, told apart by the environment variable. Without it the test only hands over to
// rodarComBibliotecaQuebrada(), and with it the real checks run.
void TstChaveiro::semBiblioteca()
{
    const QString chave =
        TChaveiro::chave(QStringLiteral("lojista"), QStringLiteral("central.loja"), 3306);
    if (qEnvironmentVariableIsSet("MIRAVO_LIBSECRET_QUEBRADA")) {
        // The child: the keyring's library cannot be loaded, which reads as a keyring that did
        // not answer, so a save still offers the password file.
        const TChaveiro::TLeitura r = TChaveiro::lerSenha(chave);
        QVERIFY(!r.respondeu);
        QVERIFY(!r.senha);
        QVERIFY2(r.motivo.contains(QStringLiteral("não respondeu")), qPrintable(r.motivo));
        const QString gravar = TChaveiro::gravarSenha(chave, QStringLiteral("sem-biblioteca"));
        const QString apagar = TChaveiro::apagarSenha(chave);
        // Read, save and delete each have to name the library and pass on the loader's own words.
        // "file too short" is what glibc reports for a truncated library.
        for (const QString& motivo : {r.motivo, gravar, apagar})
            QVERIFY2(motivo.contains(QStringLiteral("libsecret-1.so.0: ")) &&
                         motivo.contains(QStringLiteral("file too short")),
                     qPrintable(motivo));
        QVERIFY(!gravar.contains(QStringLiteral("sem-biblioteca")));
        escreverIni({});
        // problema() returns the reason as a value where ler() throws, and is empty when nothing
        // is wrong.
        const std::optional<QString> problema = TConfigConexao::problema();
        QVERIFY(problema && problema->contains(QStringLiteral("libsecret-1.so.0")));
        return;
    }
    rodarComBibliotecaQuebrada(this, "libsecret-1.so.0", "MIRAVO_LIBSECRET_QUEBRADA");
}

void TstChaveiro::idaEVolta_data()
{
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<int>("porta");
    QTest::addColumn<QString>("senha");
    QTest::newRow("plain") << QStringLiteral("lojista") << 3306 << QStringLiteral("s3nh4");
    // Port 3307 gives this row a key of its own, so it leaves the entry of the first row alone.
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
    const QString chave = TChaveiro::chave(usuario, QStringLiteral("central.loja"), porta);
    const QString erro = TChaveiro::gravarSenha(chave, senha);
    QVERIFY2(erro.isEmpty(), qPrintable(erro));

    // Under the attributes QtKeychain used: another tool that speaks them finds it as well.
    QByteArray saida;
    QCOMPARE(secretTool({QStringLiteral("lookup"), QStringLiteral("user"), chave,
                         QStringLiteral("server"), TChaveiro::servico(), QStringLiteral("type"),
                         QStringLiteral("plaintext")},
                        {}, saida),
             0);
    // The whole output is compared, so even a line end added to the stored password would fail
    // here.
    QCOMPARE(QString::fromUtf8(saida), senha);

    // A connect reads it when the settings name no password file.
    escreverIni("Usuario=" + usuario.toUtf8() + "\nPorta=" + QByteArray::number(porta) + "\n");
    const TParametrosConexao p = TConfigConexao::ler();
    QCOMPARE(p.senha, senha);
    QFile ini(m_sessao.iniUsuario());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // Neither the save nor the read may leave the password in the settings file.
    QVERIFY(!ini.readAll().contains(senha.toUtf8()));
}

// Puts different passwords in the keyring and in the file for the same account, so the value that
// ler() returns shows which source won.
void TstChaveiro::arquivoVemAntes()
{
    const QString chave =
        TChaveiro::chave(QStringLiteral("lojista"), QStringLiteral("central.loja"), 3306);
    QVERIFY(TChaveiro::gravarSenha(chave, QStringLiteral("do-chaveiro")).isEmpty());
    const QString arquivo = m_sessao.pasta(QStringLiteral("senha"));
    TConfigConexao::gravarArquivoSenha(arquivo, QStringLiteral("do-arquivo"));
    escreverIni("ArquivoSenha=" + QFile::encodeName(arquivo) + "\n");
    QCOMPARE(TConfigConexao::ler().senha, QStringLiteral("do-arquivo"));
}

void TstChaveiro::deOutraFerramenta_data()
{
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QString>("rotulo");
    QTest::addColumn<QStringList>("outros"); // attributes beyond user, server and type
    QTest::newRow("secret-tool as the IT notes show")
        << QStringLiteral("ti") << QStringLiteral("MIRAVO Lojista") << QStringList{};
    // QtKeychain wrote the schema's name too, and the service as the label.
    QTest::newRow("as QtKeychain wrote it")
        << QStringLiteral("antigo") << TChaveiro::servico()
        << QStringList{QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")};
}

void TstChaveiro::deOutraFerramenta()
{
    QFETCH(QString, usuario);
    QFETCH(QString, rotulo);
    QFETCH(QStringList, outros);
    const QString chave = TChaveiro::chave(usuario, QStringLiteral("central.loja"), 3306);
    const QStringList atributos = {QStringLiteral("user"),   chave,
                                   QStringLiteral("server"), TChaveiro::servico(),
                                   QStringLiteral("type"),   QStringLiteral("plaintext")};
    QByteArray saida;
    // The label and any extra attributes come before the common ones, and the password goes in
    // through standard input without a line end.
    QCOMPARE(secretTool(QStringList{QStringLiteral("store"), QStringLiteral("--label=") + rotulo} +
                            outros + atributos,
                        "da-ti", saida),
             0);
    QCOMPARE(TChaveiro::lerSenha(chave).senha, QStringLiteral("da-ti"));

    // Saves over an item that another tool made. The row with xdg:schema matters most: its item
    // has an attribute more than the search uses, and a save that failed to match it would leave
    // both items behind.
    const QString erro = TChaveiro::gravarSenha(chave, QStringLiteral("do-dialogo"));
    QVERIFY2(erro.isEmpty(), qPrintable(erro));
    // One item is left, the new one: no connect can come upon the old password.
    QCOMPARE(secretTool(QStringList{QStringLiteral("search"), QStringLiteral("--all")} + atributos,
                        {}, saida),
             0);
    const QList<QByteArray> linhas = saida.split('\n');
    // secret-tool heads each item it finds with the item's path in square brackets, so counting
    // the lines that start with '[' counts the items.
    QCOMPARE(std::count_if(linhas.begin(), linhas.end(),
                           [](const QByteArray& l) { return l.startsWith('['); }),
             1);
    QVERIFY2(linhas.contains("secret = do-dialogo"), saida.constData());
    // The label is rewritten too, whatever the other tool had put there, and now ends with the
    // key.
    QVERIFY2(linhas.contains("label = MIRAVO Lojista: " + chave.toUtf8()), saida.constData());
    QCOMPARE(TChaveiro::lerSenha(chave).senha, QStringLiteral("do-dialogo"));
}

void TstChaveiro::semEntrada()
{
    const QString chave =
        TChaveiro::chave(QStringLiteral("ninguem"), QStringLiteral("central.loja"), 3306);
    // Saving and then deleting proves that the keyring works, so the missing password can only
    // mean a missing entry.
    QVERIFY(TChaveiro::gravarSenha(chave, QStringLiteral("passageira")).isEmpty());
    QVERIFY(TChaveiro::apagarSenha(chave).isEmpty());
    const TChaveiro::TLeitura r = TChaveiro::lerSenha(chave);
    QVERIFY(r.respondeu);
    QVERIFY(!r.senha);
    QVERIFY2(r.motivo.contains(chave), qPrintable(r.motivo));

    escreverIni("Usuario=ninguem\n");
    const std::optional<QString> problema = TConfigConexao::problema();
    QVERIFY(problema);
    // The settings give no port, so the key is built with 3306, the same one that was deleted
    // above.
    QVERIFY2(problema->contains(QStringLiteral("não tem a senha de ninguem@central.loja:3306")),
             qPrintable(*problema));
    QVERIFY(!problema->contains(QStringLiteral("passageira")));
}

void TstChaveiro::trancado()
{
    const QString chave =
        TChaveiro::chave(QStringLiteral("lojista"), QStringLiteral("central.loja"), 3306);
    // The entry is saved before the lock, so a failed read cannot be put down to a missing
    // password.
    QVERIFY(TChaveiro::gravarSenha(chave, QStringLiteral("trancada")).isEmpty());
    QCOMPARE(m_sessao.trancar(), QString());
    // Nobody here can answer the unlock prompt: the connect is refused with the reason and
    // without the password, instead of hanging.
    const TChaveiro::TLeitura r = TChaveiro::lerSenha(chave);
    QVERIFY(!r.senha);
    // A locked keyring counts as one that did not answer, although the service is running. Only
    // motivo tells the two apart.
    QVERIFY(!r.respondeu);
    QVERIFY2(r.motivo.contains(QStringLiteral("trancado")), qPrintable(r.motivo));
    escreverIni({});
    const std::optional<QString> problema = TConfigConexao::problema();
    QVERIFY(problema && problema->contains(QStringLiteral("trancado")));
}

void TstChaveiro::arquivoSenha_data()
{
    QTest::addColumn<QString>("antes"); // what is at the path before: nada, aberto, link
    QTest::newRow("new file, umask 0") << QStringLiteral("nada");
    QTest::newRow("replaces a world-readable one") << QStringLiteral("aberto");
    QTest::newRow("refuses a symlink planted there") << QStringLiteral("link");
}

void TstChaveiro::arquivoSenha()
{
    QFETCH(QString, antes);
    const QString caminho = m_sessao.pasta(QStringLiteral("arquivo-senha"));
    const QString alvo = m_sessao.pasta(QStringLiteral("alvo"));
    // The rows share one temporary folder, so both paths are cleared first. Removing a symlink
    // takes away the link and not its target.
    QFile::remove(caminho);
    QFile::remove(alvo);
    if (antes == QLatin1String("aberto")) {
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Longer than the new password on purpose: if the old content were not cut off, its tail
        // would show up when the file is read back.
        f.write("velha-e-comprida\n");
        f.close();
        // Mode 0604, which has to end up as 0600 below.
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    } else if (antes == QLatin1String("link")) {
        QFile f(alvo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("de outro\n");
        f.close();
        QVERIFY(QFile::link(alvo, caminho));
    }
    // With a umask of 0 the system takes no bits away, so the 0600 checked below must come from
    // gravarArquivoSenha() itself. The umask belongs to the whole process, and the guard puts it
    // back even when a failed check returns early.
    const mode_t mascara = ::umask(0);
    const auto restaurar = qScopeGuard([mascara] { ::umask(mascara); });
    if (antes == QLatin1String("link")) {
        QVERIFY_THROWS_EXCEPTION(
            EErroBanco, TConfigConexao::gravarArquivoSenha(caminho, QStringLiteral("nova")));
        // The refusal must also come before any write through the link, so the target still has
        // its old content.
        QFile f(alvo);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("de outro\n"));
        return;
    }
    TConfigConexao::gravarArquivoSenha(caminho, QStringLiteral("nova"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(caminho).constData(), &st), 0);
    // The mask drops the file type bits that st_mode carries as well.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QCOMPARE(TConfigConexao::lerArquivoSenha(caminho), QStringLiteral("nova"));
}

QTEST_GUILESS_MAIN(TstChaveiro)
#include "tst_chaveiro.moc"
