#pragma once

#include "UntConexao.h"

#include <QString>
#include <optional>

class QSettings;

// The connection settings: group [Conexao] of the user's file over the system-wide one
// (on Linux ~/.config/DUNOVA/MIRAVO_LOJAS_PC.conf over /etc/xdg/DUNOVA/MIRAVO_LOJAS_PC.conf).
// The password never sits in that file: it comes from the file that ArquivoSenha names,
// which only its owner may read, or else from the session's keyring (UntChaveiro).
namespace TConfigConexao {
QString organizacao();
QString aplicacao();

// Throws EErroBanco naming the setting and the file when something is missing or unsafe.
TParametrosConexao ler();
TParametrosConexao ler(QSettings& settings);

// True when the settings name at least a server; the demo and the dialog use it.
bool configurada();

// What a connect would complain about (the text of ler()'s error), or nothing.
std::optional<QString> problema();

QString lerArquivoSenha(const QString& caminho);
// Creates or replaces it with mode 600, whatever the umask.
void gravarArquivoSenha(const QString& caminho, const QString& senha);

// The settings as they stand, unchecked and without the password: what the dialog shows.
TParametrosConexao lerValores(QSettings& settings, QString* arquivoSenha = nullptr);
QString nomeTLS(TModoTLS modo);

// Writes [Conexao] (never a password); an empty arquivoSenha leaves the password to the
// keyring. In the user's file, values equal to the system-wide ones are left out.
void gravar(QSettings& destino, const TParametrosConexao& p, const QString& arquivoSenha);
} // namespace TConfigConexao
