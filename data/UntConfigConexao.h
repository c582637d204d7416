#pragma once

#include "UntConexao.h"

#include <QString>

class QSettings;

// The connection settings: group [Conexao] of the user's file over the system-wide one
// (on Linux ~/.config/DUNOVA/MIRAVO_LOJAS_PC.conf over /etc/xdg/DUNOVA/MIRAVO_LOJAS_PC.conf).
// The password never sits in that file: it comes from the file that ArquivoSenha names,
// which only its owner may read.
namespace TConfigConexao {
QString organizacao();
QString aplicacao();

// Throws EErroBanco naming the setting and the file when something is missing or unsafe.
TParametrosConexao ler();
TParametrosConexao ler(QSettings& settings);

// True when the settings name at least a server; the demo and the dialog use it.
bool configurada();

QString lerArquivoSenha(const QString& caminho);
} // namespace TConfigConexao
