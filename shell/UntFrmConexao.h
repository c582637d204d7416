#pragma once

#include "UntConexao.h"

#include <QDialog>
#include <QSettings>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The connection settings dialog: server, port, database, account, password and TLS.
// "Testar conexão" connects with what is typed; saving writes [Conexao] and puts the
// password into the session's keyring, or, where none answers and the user agrees, into
// a password file that only he can read.
class TFrmConexao : public QDialog {
    Q_OBJECT

public:
    // aviso: why the dialog opened by itself (what a login found missing), shown on top.
    explicit TFrmConexao(QSettings::Scope escopo, const QString& aviso = {},
                         QWidget* parent = nullptr);

    // The system-wide file for whoever may write it, else the user's.
    static QSettings::Scope escopoPadrao();
    // Where the dialog puts the password file: beside the user's settings file.
    static QString caminhoArquivoSenha();

    // Asked before the password goes into a file; the tests answer it.
    std::function<bool(const QString& pergunta)> confirmar;

    QString resultado() const;

public Q_SLOTS:
    void btnTestarClick();
    void accept() override;

private:
    TParametrosConexao digitados() const;
    // The typed password, or the one stored for the typed account.
    QString senhaParaTeste(const TParametrosConexao& p) const;
    void mostrar(const QString& texto, bool erro);
    void gravar();

    QSettings::Scope m_escopo;
    QString m_arquivoSenha; // ArquivoSenha as the settings had it

    QLabel* lblAviso = nullptr;
    QLineEdit* edtServidor = nullptr;
    QSpinBox* edtPorta = nullptr;
    QLineEdit* edtBancoDeDados = nullptr;
    QLineEdit* edtUsuario = nullptr;
    QLineEdit* edtSenha = nullptr;
    QComboBox* cbxTLS = nullptr;
    QLineEdit* edtCertificadoCA = nullptr;
    QPushButton* btnProcurarCA = nullptr;
    QPushButton* btnTestar = nullptr;
    QLabel* lblResultado = nullptr;
};

// The data module's settings source for the program: when the settings cannot be used, the
// dialog opens (OK goes on with the connect, Cancel ends it with what is missing). Only
// until the settings were read once in this run: before that no login has succeeded, so no
// alarm passes its guard and no data operation can run inside the dialog's wait; later a
// reconnect just fails with the error. Without a scope, escopoPadrao() decides when it opens.
std::function<TParametrosConexao()> fonteComDialogo(QWidget* parent,
                                                    std::optional<QSettings::Scope> escopo = {});
