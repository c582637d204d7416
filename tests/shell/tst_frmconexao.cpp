/*
 * Drives the connection dialog from filled-in fields to what a later TConfigConexao::ler()
 * returns, checking the ini files, the keyring and the password file on the way. A test fills a
 * TFrmConexao through its named child widgets, calls accept() or clicks the test button, and then
 * looks at what was stored. The tests share one session in m_sessao; init() removes the files
 * before each of them and starts the keyring for all but semChaveiro. The last test goes through
 * efetuarLogin, where the dialog opens inside the call, so its answer has to be queued on a timer
 * beforehand.
 */
#include "UntBancoIsolado.h"
#include "UntChaveiro.h"
#include "UntConfigConexao.h"
#include "UntDMPrincipal.h"
#include "UntErroBanco.h"
#include "UntFrmConexao.h"
#include "UntOperacoes.h"
#include "UntSessaoChaveiro.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lets efetuarLogin run without a window. Only the messages are kept, because a good login is
// expected to show none.
class TTelaMuda : public ITela {
public:
    QStringList mensagens;
    void mostrarMensagem(const QString& texto) override { mensagens << texto; }
    void mostrarStatusLogado(bool) override {}
    void esconderJanela() override {}
    void definirBalao(TIconeBalao, const QString&, const QString&) override {}
    void mostrarBalao() override {}
};

// A file that cannot be opened reads as empty, so a "does not contain" check alone would also pass
// on a missing file; the tests pair it with a check for text that must be there.
QByteArray lerArquivo(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The strings must match the object names set in the dialog: findChild returns null for an unknown
// name, and the result is used directly.
void preencher(TFrmConexao& d, const TParametrosConexao& p)
{
    d.findChild<QLineEdit*>(QStringLiteral("edtServidor"))->setText(p.servidor);
    d.findChild<QSpinBox*>(QStringLiteral("edtPorta"))->setValue(p.porta);
    d.findChild<QLineEdit*>(QStringLiteral("edtBancoDeDados"))->setText(p.bancoDeDados);
    d.findChild<QLineEdit*>(QStringLiteral("edtUsuario"))->setText(p.usuario);
    d.findChild<QLineEdit*>(QStringLiteral("edtSenha"))->setText(p.senha);
    auto* tls = d.findChild<QComboBox*>(QStringLiteral("cbxTLS"));
    // The mode is chosen by its displayed name. A name the box does not list gives index -1, which
    // leaves nothing selected.
    tls->setCurrentIndex(tls->findText(TConfigConexao::nomeTLS(p.tls)));
}

// The password shares no text with the other fields, so finding it in the raw bytes of an ini file
// can only mean that the password itself was written there.
TParametrosConexao exemplo()
{
    TParametrosConexao p;
    p.servidor = QStringLiteral("central.loja");
    p.porta = 3307;
    p.bancoDeDados = QStringLiteral("erp");
    p.usuario = QStringLiteral("lojista");
    p.senha = QStringLiteral("s3gr3d0-do-dialogo");
    p.tls = TModoTLS::desligado;
    return p;
}

// Answers the next modal TFrmConexao that opens, until vivo goes false.
void responderDialogo(std::shared_ptr<bool> vivo, bool* abriu,
                      const std::function<void(TFrmConexao&)>& resposta)
{
    // Has to be called before the code that opens the dialog: that code blocks in the dialog's own
    // event loop, and this timer fires inside it.
    QTimer::singleShot(10, [=] {
        // The answer and abriu refer to locals of the test. Once vivo is false they may be gone,
        // so a late timer leaves here without touching them; the shared pointer keeps the flag
        // itself alive.
        if (!*vivo)
            return;
        auto* d = qobject_cast<TFrmConexao*>(QApplication::activeModalWidget());
        if (!d) {
            // No dialog is open yet, so a new timer looks again 10 ms later. After an answer
            // nothing is queued, so one call answers one dialog at most.
            responderDialogo(vivo, abriu, resposta);
            return;
        }
        *abriu = true;
        resposta(*d);
    });
}

} // namespace

class TstFrmConexao : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void semChaveiro_data();
    void semChaveiro();
    void salvarNoChaveiro();
    void usuarioSobreSistema();
    void salvarSistema();
    void testar_data();
    void testar();
    void loginSemConfiguracao_data();
    void loginSemConfiguracao();

private:
    TSessaoChaveiro m_sessao; // before anything speaks D-Bus
    // The umask found by init(), which cleanup() puts back.
    mode_t m_umask = 0;
};

void TstFrmConexao::initTestCase()
{
    MIRAVO_EXIGIR(m_sessao.motivo());
}

void TstFrmConexao::init()
{
    // Removing a file that does not exist merely returns false, so this also works before the
    // first test.
    QFile::remove(m_sessao.iniUsuario());
    QFile::remove(m_sessao.iniSistema());
    QFile::remove(TFrmConexao::caminhoArquivoSenha());
    // Qt Test runs the slots in the order they are declared. semChaveiro stands first, so no
    // earlier test has started the keyring when it runs; keep it there. The QByteArray makes this
    // a comparison of text, not of pointers.
    if (QByteArray(QTest::currentTestFunction()) != "semChaveiro")
        MIRAVO_EXIGIR(m_sessao.iniciarChaveiro());
    // The password file is owner-only whatever the umask says.
    m_umask = ::umask(0);
}

void TstFrmConexao::cleanup()
{
    ::umask(m_umask);
}

void TstFrmConexao::semChaveiro_data()
{
    QTest::addColumn<bool>("aceita");
    QTest::newRow("into an owner-only file") << true;
    QTest::newRow("user declines the file") << false;
}

void TstFrmConexao::semChaveiro()
{
    QFETCH(bool, aceita);
    TFrmConexao d(QSettings::UserScope);
    QString pergunta;
    // Answers in place of the user and keeps the question, which must name the file but must not
    // show the password.
    d.confirmar = [&](const QString& texto) {
        pergunta = texto;
        return aceita;
    };
    const TParametrosConexao p = exemplo();
    preencher(d, p);
    d.accept();

    QVERIFY2(pergunta.contains(TFrmConexao::caminhoArquivoSenha()), qPrintable(pergunta));
    QVERIFY(!pergunta.contains(p.senha));
    const QString arquivo = TFrmConexao::caminhoArquivoSenha();
    if (!aceita) {
        // Declining turns accept() into a rejection and writes neither the password nor the
        // settings, so no configuration is left behind that lacks its password.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY2(d.resultado().contains(QStringLiteral("Nada foi salvo")),
                 qPrintable(d.resultado()));
        QVERIFY(!QFile::exists(arquivo));
        QVERIFY(!QFile::exists(m_sessao.iniUsuario()));
        return;
    }
    QCOMPARE(d.result(), int(QDialog::Accepted));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(arquivo).constData(), &st), 0);
    // The mask drops the file-type bits. With the umask at 0, a file created with mode 0666 would
    // show 0666 here, so 0600 has to come from the saving code itself.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QCOMPARE(st.st_uid, ::geteuid());
    // The file holds the password in UTF-8 and one newline; reading it back through ler() must
    // give the password without that newline.
    QCOMPARE(lerArquivo(arquivo), p.senha.toUtf8() + '\n');

    const QByteArray ini = lerArquivo(m_sessao.iniUsuario());
    QVERIFY(!ini.contains(p.senha.toUtf8()));
    QVERIFY2(ini.contains("ArquivoSenha=" + QFile::encodeName(arquivo)), ini.constData());
    // What the next connect gets.
    const TParametrosConexao lida = TConfigConexao::ler();
    QCOMPARE(lida.senha, p.senha);
    QCOMPARE(lida.porta, p.porta);
    QCOMPARE(lida.tls, TModoTLS::desligado);
}

void TstFrmConexao::salvarNoChaveiro()
{
    // A password file from before gives way to the keyring.
    TConfigConexao::gravarArquivoSenha(TFrmConexao::caminhoArquivoSenha(), QStringLiteral("velha"));
    {
        // The block ends before the dialog is built because the QSettings destructor writes
        // pending values to the file.
        QSettings s(TConfigConexao::organizacao(), TConfigConexao::aplicacao());
        s.setValue(QStringLiteral("Conexao/ArquivoSenha"), TFrmConexao::caminhoArquivoSenha());
        s.setValue(QStringLiteral("Conexao/Senha"), QStringLiteral("esquecida"));
    }
    TFrmConexao d(QSettings::UserScope);
    bool perguntou = false;
    // The assignment is also the return value: a question would be agreed to, and the flag would
    // show that it was asked.
    d.confirmar = [&](const QString&) { return perguntou = true; };
    const TParametrosConexao p = exemplo();
    preencher(d, p);
    d.accept();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!perguntou);

    const QByteArray ini = lerArquivo(m_sessao.iniUsuario());
    QVERIFY2(ini.contains("Servidor=central.loja") && ini.contains("Porta=3307"), ini.constData());
    QVERIFY(!ini.contains(p.senha.toUtf8()));
    // This also matches the end of "ArquivoSenha=", so it rules out both old keys when they have a
    // value.
    QVERIFY(!ini.contains("Senha="));
    QVERIFY(!ini.contains("ArquivoSenha"));
    // User, server and port together form the keyring key. The entry is read directly first, then
    // by the route a connect takes.
    QCOMPARE(TChaveiro::lerSenha(TChaveiro::chave(p.usuario, p.servidor, p.porta)).senha, p.senha);
    QCOMPARE(TConfigConexao::ler().senha, p.senha);
}

void TstFrmConexao::usuarioSobreSistema()
{
    // QFile creates the file but not its folder.
    QVERIFY(QDir().mkpath(QFileInfo(m_sessao.iniSistema()).absolutePath()));
    {
        QFile f(m_sessao.iniSistema());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Conexao]\nServidor=central.loja\nPorta=3307\nBancoDeDados=erp\nUsuario=geral\n"
                "TLS=desligado\n");
    }
    TFrmConexao d(QSettings::UserScope);
    // The dialog shows what a connect would use.
    QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("edtServidor"))->text(),
             QStringLiteral("central.loja"));
    QCOMPARE(d.findChild<QSpinBox*>(QStringLiteral("edtPorta"))->value(), 3307);
    QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("edtUsuario"))->text(),
             QStringLiteral("geral"));
    QVERIFY(d.findChild<QLineEdit*>(QStringLiteral("edtSenha"))->text().isEmpty());

    d.findChild<QLineEdit*>(QStringLiteral("edtUsuario"))->setText(QStringLiteral("lojista"));
    d.findChild<QLineEdit*>(QStringLiteral("edtSenha"))->setText(QStringLiteral("dela"));
    d.accept();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // Only what differs: later changes of IT in the system-wide file still reach this user.
    QSettings usuario(QSettings::NativeFormat, QSettings::UserScope, TConfigConexao::organizacao(),
                      TConfigConexao::aplicacao());
    // With fallbacks on, childKeys() would also list the five keys of the system-wide file.
    usuario.setFallbacksEnabled(false);
    usuario.beginGroup(QStringLiteral("Conexao"));
    // Server, port, database and TLS mode equal the system-wide values and are left out; only the
    // user changed, from geral to lojista.
    QCOMPARE(usuario.childKeys(), QStringList{QStringLiteral("Usuario")});
    QCOMPARE(TConfigConexao::ler().senha, QStringLiteral("dela"));
}

void TstFrmConexao::salvarSistema()
{
    TFrmConexao d(QSettings::SystemScope);
    bool perguntou = false;
    d.confirmar = [&](const QString&) { return perguntou = true; };
    TParametrosConexao p = exemplo();
    // salvarNoChaveiro stores a password for lojista on the same server and port. Another user
    // name keeps such an entry from being taken for one written here.
    p.usuario = QStringLiteral("instalador");
    preencher(d, p);
    d.accept();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!perguntou);
    const QByteArray ini = lerArquivo(m_sessao.iniSistema());
    QVERIFY2(ini.contains("Servidor=central.loja"), ini.constData());
    QVERIFY(!ini.contains(p.senha.toUtf8()));
    QVERIFY(!QFile::exists(m_sessao.iniUsuario()));
    QVERIFY(!QFile::exists(TFrmConexao::caminhoArquivoSenha()));
    // The machine-wide password would be the administrator's: each user keeps his own.
    QVERIFY(!TChaveiro::lerSenha(TChaveiro::chave(p.usuario, p.servidor, p.porta)).senha);
}

void TstFrmConexao::testar_data()
{
    // An empty sql leaves the schema as TBancoIsolado made it.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("senhaGuardada");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("good schema, typed password")
        << QString() << false << QStringLiteral("Conexão OK");
    QTest::newRow("good schema, stored password")
        << QString() << true << QStringLiteral("Conexão OK");
    QTest::newRow("64-bit id")
        << QStringLiteral("ALTER TABLE panico MODIFY IDT_PANICO BIGINT NOT NULL AUTO_INCREMENT")
        << false << QStringLiteral("coluna IDT_PANICO é BIGINT");
}

void TstFrmConexao::testar()
{
    QFETCH(QString, sql);
    QFETCH(bool, senhaGuardada);
    QFETCH(QString, esperado);
    MIRAVO_EXIGIR_BANCO();
    TBancoIsolado banco;
    if (!sql.isEmpty())
        banco.executar(sql);
    TParametrosConexao p = banco.parametrosPrograma();
    p.tls = TModoTLS::desligado;
    if (senhaGuardada) {
        // An empty return means that the password was stored.
        QCOMPARE(TChaveiro::gravarSenha(TChaveiro::chave(p.usuario, p.servidor, p.porta), p.senha),
                 QString());
        // With the field empty, the connection can only succeed if the dialog fetches the password
        // from the keyring.
        p.senha.clear();
    }
    TFrmConexao d(QSettings::UserScope);
    preencher(d, p);
    // The result is read right after the click, so the whole connection test has to finish inside
    // the button's handler.
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("btnTestar")), Qt::LeftButton);
    QVERIFY2(d.resultado().contains(esperado), qPrintable(d.resultado()));
    // Testing saves nothing.
    QVERIFY(!QFile::exists(m_sessao.iniUsuario()));
}

void TstFrmConexao::loginSemConfiguracao_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK goes on with the login") << true;
    QTest::newRow("Cancel ends it naming what is missing") << false;
}

void TstFrmConexao::loginSemConfiguracao()
{
    QFETCH(bool, ok);
    MIRAVO_EXIGIR_BANCO();
    TBancoIsolado banco;
    banco.executar(QStringLiteral("INSERT INTO supervisor_loja (IDT_CLIENTE, IDT_LOJA, NOME, "
                                  "USERNOME, USERSENHA) VALUES (1, 1, 'Demo', 'demo', 'demo123')"));
    TParametrosConexao conta = banco.parametrosPrograma();
    conta.tls = TModoTLS::desligado;

    TDMPrincipal dm;
    dm.Conexao.setFonteParametros(fonteComDialogo(nullptr, QSettings::UserScope));
    TEstadoLogin estado;
    TTelaMuda tela;
    bool abriu = false;
    QString aviso;
    auto vivo = std::make_shared<bool>(true);
    // The QVERIFY macros return from the middle of the test; the guard clears the flag on those
    // paths too.
    const auto parar = qScopeGuard([vivo] { *vivo = false; });
    responderDialogo(vivo, &abriu, [&](TFrmConexao& d) {
        // Read before the fields are filled, while the dialog still shows why it opened.
        aviso = d.findChild<QLabel*>(QStringLiteral("lblAviso"))->text();
        preencher(d, conta);
        if (ok)
            d.accept();
        else
            d.reject();
    });
    if (!ok) {
        try {
            efetuarLogin(dm, estado, tela, QStringLiteral("demo"), QStringLiteral("demo123"));
            QFAIL("the login went on without settings");
        } catch (const EErroBanco& e) {
            QVERIFY2(e.texto().contains(QStringLiteral("falta Servidor")), qPrintable(e.texto()));
        }
        // Shows that the error came after the cancelled dialog and not in place of it.
        QVERIFY(abriu);
        QVERIFY(estado.logado.isEmpty());
        QVERIFY(!QFile::exists(m_sessao.iniUsuario()));
        return;
    }
    efetuarLogin(dm, estado, tela, QStringLiteral("demo"), QStringLiteral("demo123"));
    QVERIFY(abriu);
    QVERIFY2(aviso.contains(QStringLiteral("falta Servidor")), qPrintable(aviso));
    QCOMPARE(estado.logado, QStringLiteral("SIM"));
    QCOMPARE(estado.idt_loja, 1);
    QVERIFY(tela.mensagens.isEmpty());

    // Once the settings were read, a reconnect never opens the dialog in the middle of an
    // operation: it just fails.
    QFile::remove(m_sessao.iniUsuario());
    // Without a live connection the next login has to connect again, this time with the settings
    // file gone.
    dm.Conexao.desconectar();
    abriu = false;
    // Should the dialog open after all, it is rejected, so the test fails on abriu and does not
    // hang.
    responderDialogo(vivo, &abriu, [](TFrmConexao& d) { d.reject(); });
    QVERIFY_THROWS_EXCEPTION(EErroBanco, efetuarLogin(dm, estado, tela, QStringLiteral("demo"),
                                                      QStringLiteral("demo123")));
    QCoreApplication::processEvents();
    QVERIFY(!abriu);
}

QTEST_MAIN(TstFrmConexao)
#include "tst_frmconexao.moc"
