#pragma once

#include "UntConexao.h"

#include <QStringList>

// The check behind the dialog's "Testar conexão": it connects with the given settings for
// real and opens the data module's own queries, so the tables are held against the very
// field lists that a login and an alarm rely on.
namespace TTesteConexao {

// Empty when all is well; else one line per problem, in Portuguese.
QStringList verificar(const TParametrosConexao& p);

} // namespace TTesteConexao
