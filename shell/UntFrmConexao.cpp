/*
 * Lets the user edit, test and save the connection settings, and supplies those settings to the
 * program. The constructor builds the form and fills it from the chosen scope; digitados turns the
 * fields back into parameters for both the test and the save. The test stores nothing, whereas
 * accept closes the dialog only after gravar has dealt with the password and then the settings.
 * fonteComDialogo wraps all this: it reads the settings, opens the dialog if that fails before any
 * reading has succeeded, and reads again.
 */
#include "UntFrmConexao.h"

#include "UntChaveiro.h"
#include "UntConfigConexao.h"
#include "UntErroBanco.h"
#include "UntTesteConexao.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

namespace {

// QSettings cannot be copied; returning it works because the object is constructed directly in the
// caller's variable.
QSettings configuracao(QSettings::Scope escopo)
{
    return QSettings(QSettings::NativeFormat, escopo, TConfigConexao::organizacao(),
                     TConfigConexao::aplicacao());
}

} // namespace

TFrmConexao::TFrmConexao(QSettings::Scope escopo, const QString& aviso, QWidget* parent)
    : QDialog(parent)
    , m_escopo(escopo)
{
    setObjectName(QStringLiteral("FrmConexao"));
    setWindowTitle(QStringLiteral("MIRAVO Lojista - Conexão"));
    setMinimumWidth(480);

    lblAviso = new QLabel(aviso, this);
    lblAviso->setObjectName(QStringLiteral("lblAviso"));
    lblAviso->setWordWrap(true);
    lblAviso->setVisible(!aviso.isEmpty());

    edtServidor = new QLineEdit(this);
    edtServidor->setObjectName(QStringLiteral("edtServidor"));
    edtPorta = new QSpinBox(this);
    edtPorta->setObjectName(QStringLiteral("edtPorta"));
    // setValue() clamps to this range: a port of 0 would show as 1.
    edtPorta->setRange(1, 65535);
    edtBancoDeDados = new QLineEdit(this);
    edtBancoDeDados->setObjectName(QStringLiteral("edtBancoDeDados"));
    edtUsuario = new QLineEdit(this);
    edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    edtSenha = new QLineEdit(this);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setEchoMode(QLineEdit::Password);
    cbxTLS = new QComboBox(this);
    cbxTLS->setObjectName(QStringLiteral("cbxTLS"));
    // The enum value travels as item data, so reading and selecting a mode depend on neither the
    // order nor the wording of the entries.
    for (TModoTLS m : {TModoTLS::desligado, TModoTLS::preferido, TModoTLS::exigido})
        cbxTLS->addItem(TConfigConexao::nomeTLS(m), static_cast<int>(m));
    edtCertificadoCA = new QLineEdit(this);
    edtCertificadoCA->setObjectName(QStringLiteral("edtCertificadoCA"));
    btnProcurarCA = new QPushButton(QStringLiteral("Procurar..."), this);
    btnProcurarCA->setObjectName(QStringLiteral("btnProcurarCA"));
    btnTestar = new QPushButton(QStringLiteral("Testar conexão"), this);
    btnTestar->setObjectName(QStringLiteral("btnTestar"));
    // Without this, pressing Enter in the dialog could start a test.
    btnTestar->setAutoDefault(false);
    lblResultado = new QLabel(this);
    lblResultado->setObjectName(QStringLiteral("lblResultado"));
    lblResultado->setWordWrap(true);
    lblResultado->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* ca = new QHBoxLayout;
    ca->addWidget(edtCertificadoCA, 1);
    ca->addWidget(btnProcurarCA);
    auto* campos = new QFormLayout;
    campos->addRow(QStringLiteral("Servidor:"), edtServidor);
    campos->addRow(QStringLiteral("Porta:"), edtPorta);
    campos->addRow(QStringLiteral("Banco de dados:"), edtBancoDeDados);
    campos->addRow(QStringLiteral("Usuário:"), edtUsuario);
    campos->addRow(QStringLiteral("Senha:"), edtSenha);
    campos->addRow(QStringLiteral("TLS:"), cbxTLS);
    campos->addRow(QStringLiteral("Certificado da CA:"), ca);

    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    botoes->setObjectName(QStringLiteral("botoes"));
    botoes->button(QDialogButtonBox::Save)->setText(QStringLiteral("Salvar"));
    botoes->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));

    const QString arquivo = configuracao(m_escopo).fileName();
    auto* lblArquivo = new QLabel(
        m_escopo == QSettings::SystemScope
            ? QStringLiteral("Salvando em %1, para todos os usuários desta máquina. A senha não "
                             "vai para esse arquivo: cada usuário a guarda no próprio chaveiro "
                             "com MIRAVO_LOJAS_PC --conexao.")
                  .arg(arquivo)
            : QStringLiteral("Salvando em %1; a senha vai para o chaveiro da sessão.").arg(arquivo),
        this);
    lblArquivo->setObjectName(QStringLiteral("lblArquivo"));
    lblArquivo->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblAviso);
    layout->addLayout(campos);
    layout->addWidget(btnTestar, 0, Qt::AlignLeft);
    layout->addWidget(lblResultado);
    layout->addWidget(lblArquivo);
    layout->addWidget(botoes);

    connect(btnTestar, &QPushButton::clicked, this, &TFrmConexao::btnTestarClick);
    connect(botoes, &QDialogButtonBox::accepted, this, &TFrmConexao::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &TFrmConexao::reject);
    connect(btnProcurarCA, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Certificado da CA"),
                                                       edtCertificadoCA->text());
        // Cancelling the file dialog gives an empty name, and the field keeps its text.
        if (!f.isEmpty())
            edtCertificadoCA->setText(f);
    });

    // The user's file is shown over the system-wide one, as a connect reads them.
    QSettings lida = configuracao(m_escopo);
    // This also fills m_arquivoSenha, which the test reads from and a save with a blank password
    // hands on unchanged.
    const TParametrosConexao p = TConfigConexao::lerValores(lida, &m_arquivoSenha);
    edtServidor->setText(p.servidor);
    edtPorta->setValue(p.porta);
    edtBancoDeDados->setText(p.bancoDeDados);
    edtUsuario->setText(p.usuario);
    cbxTLS->setCurrentIndex(cbxTLS->findData(static_cast<int>(p.tls)));
    edtCertificadoCA->setText(p.certificadoCA);
    edtSenha->setPlaceholderText(QStringLiteral("vazia: fica a senha já guardada"));

    confirmar = [this](const QString& pergunta) {
        return QMessageBox::question(this, windowTitle(), pergunta,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
}

QSettings::Scope TFrmConexao::escopoPadrao()
{
    // Whoever may write the system-wide settings (or create them) sets up the whole machine.
    return configuracao(QSettings::SystemScope).isWritable() ? QSettings::SystemScope
                                                             : QSettings::UserScope;
}

QString TFrmConexao::caminhoArquivoSenha()
{
    // Fixed to the user scope whatever the dialog edits: settings in /a/b/c.conf put the password
    // file into /a/b.
    const QFileInfo ini(configuracao(QSettings::UserScope).fileName());
    return ini.absolutePath() + QStringLiteral("/MIRAVO_LOJAS_PC.senha");
}

QString TFrmConexao::resultado() const
{
    return lblResultado->text();
}

TParametrosConexao TFrmConexao::digitados() const
{
    TParametrosConexao p;
    p.servidor = edtServidor->text().trimmed();
    p.porta = edtPorta->value();
    p.bancoDeDados = edtBancoDeDados->text().trimmed();
    // Account and password are taken as typed, because a space can be part of either; the other
    // text fields lose their outer spaces.
    p.usuario = edtUsuario->text();
    p.senha = edtSenha->text();
    p.tls = static_cast<TModoTLS>(cbxTLS->currentData().toInt());
    p.certificadoCA = edtCertificadoCA->text().trimmed();
    return p;
}

QString TFrmConexao::senhaParaTeste(const TParametrosConexao& p) const
{
    if (!p.senha.isEmpty())
        return p.senha;
    try {
        // The file comes before the keyring. If it cannot be read, the keyring still gets its
        // turn.
        if (!m_arquivoSenha.isEmpty())
            return TConfigConexao::lerArquivoSenha(m_arquivoSenha);
    } catch (const EErroBanco&) {
    }
    // The key is built from the typed account, server and port, so changing one of them looks up
    // another entry; without an entry the test goes on with an empty password.
    return TChaveiro::lerSenha(TChaveiro::chave(p.usuario, p.servidor, p.porta))
        .senha.value_or(QString());
}

void TFrmConexao::mostrar(const QString& texto, bool erro)
{
    lblResultado->setText(texto);
    // An empty style sheet takes back the red of an earlier error.
    lblResultado->setStyleSheet(erro ? QStringLiteral("color: #b00000;") : QString());
}

void TFrmConexao::btnTestarClick()
{
    TParametrosConexao p = digitados();
    if (p.servidor.isEmpty()) {
        mostrar(QStringLiteral("Informe o servidor."), true);
        return;
    }
    p.senha = senhaParaTeste(p);
    // verificar blocks this thread until it is done. Override cursors form a stack, so the one set
    // here needs its own restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QStringList problemas = TTesteConexao::verificar(p);
    QApplication::restoreOverrideCursor();
    if (problemas.isEmpty())
        mostrar(QStringLiteral("Conexão OK: as tabelas supervisor_loja e panico têm o que o "
                               "programa precisa."),
                false);
    else
        mostrar(problemas.join(QLatin1Char('\n')), true);
}

void TFrmConexao::accept()
{
    try {
        // gravar reports by throwing: a missing field or a refused password file shows its text
        // and leaves the dialog open with the input intact.
        gravar();
    } catch (const EErroBanco& e) {
        mostrar(e.texto(), true);
        return;
    }
    QDialog::accept();
}

void TFrmConexao::gravar()
{
    const TParametrosConexao p = digitados();
    // The gaps are gathered before throwing: with only server and account blank the text is
    // "Informe o servidor, o usuário."
    QStringList faltam;
    if (p.servidor.isEmpty())
        faltam << QStringLiteral("o servidor");
    if (p.bancoDeDados.isEmpty())
        faltam << QStringLiteral("o banco de dados");
    if (p.usuario.isEmpty())
        faltam << QStringLiteral("o usuário");
    if (p.tls == TModoTLS::exigido && p.certificadoCA.isEmpty())
        faltam << QStringLiteral("o certificado da CA (exigido com TLS exigido)");
    if (!faltam.isEmpty())
        throw EErroBanco(QStringLiteral("Informe %1.").arg(faltam.join(QStringLiteral(", "))));

    // With a blank password, or in the system scope, the existing file reference is written back
    // as it was.
    QString arquivoSenha = m_arquivoSenha;
    if (m_escopo == QSettings::UserScope && !p.senha.isEmpty()) {
        const QString erro =
            TChaveiro::gravarSenha(TChaveiro::chave(p.usuario, p.servidor, p.porta), p.senha);
        if (erro.isEmpty()) {
            // The old reference has to go: senhaParaTeste reads a file before the keyring, so it
            // would hide the password just stored.
            arquivoSenha.clear();
        } else {
            const QString caminho = caminhoArquivoSenha();
            if (!confirmar(QStringLiteral("O chaveiro da sessão não guardou a senha (%1).\n\n"
                                          "Gravar a senha no arquivo %2, que só você pode ler?")
                               .arg(erro, caminho))) {
                // Thrown before the settings are written, so they stay as they were.
                throw EErroBanco(
                    QStringLiteral("Nada foi salvo: a senha não foi guardada (%1).").arg(erro));
            }
            // Before a first save the user's settings directory may not exist.
            QDir().mkpath(QFileInfo(caminho).absolutePath());
            TConfigConexao::gravarArquivoSenha(caminho, p.senha);
            arquivoSenha = caminho;
        }
    }
    // Settings are written last, so an exception while storing the password leaves them untouched.
    QSettings destino = configuracao(m_escopo);
    TConfigConexao::gravar(destino, p, arquivoSenha);
}

std::function<TParametrosConexao()> fonteComDialogo(QWidget* parent,
                                                    std::optional<QSettings::Scope> escopo)
{
    // std::function may copy the lambda; through the shared pointer the copies see one flag, and
    // the const call operator can still set it.
    auto lidaUmaVez = std::make_shared<bool>(false);
    return [escopo, parent, lidaUmaVez]() -> TParametrosConexao {
        try {
            TParametrosConexao p = TConfigConexao::ler();
            *lidaUmaVez = true;
            return p;
        } catch (const EErroBanco& e) {
            if (*lidaUmaVez)
                throw;
            // The dialog runs inside the handler, so that the throw after a cancel passes on the
            // original error, not a new one.
            TFrmConexao dialogo(escopo ? *escopo : TFrmConexao::escopoPadrao(), e.texto(), parent);
            if (dialogo.exec() != QDialog::Accepted)
                throw;
        }
        // Outside the try: settings that are still unusable after saving reach the caller as an
        // error, and since the flag is still false the next call can open the dialog again.
        TParametrosConexao p = TConfigConexao::ler();
        *lidaUmaVez = true;
        return p;
    };
}
