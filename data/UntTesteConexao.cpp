/*
 * Tries out connection parameters and words what fails for the user. verificar builds a data
 * module of its own, connects it and opens two of its queries; a failed connect ends the check,
 * while a failed query adds a line and lets the next one run as long as the connection stands. The
 * error code chooses the sentence first, and where it says too little, the error's English text is
 * matched for the column concerned.
 */
#include "UntTesteConexao.h"

#include "UntDMPrincipal.h"
#include "UntErroBanco.h"

#include <QRegularExpression>
#include <errmsg.h>
#include <mysqld_error.h>

namespace TTesteConexao {

namespace {

QString tipoEsperado(TTipoCampo t)
{
    switch (t) {
    case TTipoCampo::ftInteger:
        return QStringLiteral("INT (inteiro de até 32 bits)");
    case TTipoCampo::ftDate:
        return QStringLiteral("DATE");
    case TTipoCampo::ftTime:
        return QStringLiteral("TIME");
    case TTipoCampo::ftString:
        return QStringLiteral("VARCHAR ou CHAR");
    case TTipoCampo::ftMemo:
        return QStringLiteral("TEXT");
    case TTipoCampo::ftBlob:
        return QStringLiteral("BLOB");
    }
    // A type not listed above gives an empty name.
    return {};
}

QString erroDeConexao(const EErroBanco& e, const TParametrosConexao& p)
{
    switch (e.codigo()) {
    case ER_ACCESS_DENIED_ERROR:
        // The two-argument arg() fills both places in one pass, so a %2 inside the user name is
        // not taken for a placeholder.
        return QStringLiteral("Acesso negado: o servidor recusou o usuário %1 ou a senha (%2).")
            .arg(p.usuario, e.texto());
    case ER_DBACCESS_DENIED_ERROR:
        return QStringLiteral("Acesso negado: o usuário %1 não tem acesso ao banco %2.")
            .arg(p.usuario, p.bancoDeDados);
    case ER_BAD_DB_ERROR:
        return QStringLiteral("O banco de dados %1 não existe no servidor.").arg(p.bancoDeDados);
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
        return QStringLiteral("Servidor inalcançável: nada respondeu em %1, porta %2 (%3).")
            .arg(p.servidor)
            .arg(p.porta)
            .arg(e.texto());
    case CR_UNKNOWN_HOST:
        return QStringLiteral("Servidor não encontrado: o nome %1 não tem endereço IPv4 (%2).")
            .arg(p.servidor, e.texto());
    case CR_SSL_CONNECTION_ERROR:
        return QStringLiteral("TLS recusado: a conexão segura com %1 falhou (%2).")
            .arg(p.servidor, e.texto());
    default:
        return QStringLiteral("Não foi possível conectar a %1, porta %2: %3 (erro %4).")
            .arg(p.servidor)
            .arg(p.porta)
            .arg(e.texto())
            .arg(e.codigo());
    }
}

// The column's SQL type as the server declares it, e.g. BIGINT.
QString tipoNoServidor(TConexao& c, const QString& tabela, const QString& coluna)
{
    // The lookup only improves a message, so its own failure is swallowed and the caller falls
    // back on the error text.
    try {
        const TResultado r = c.executar(
            [&](TConexao& l) {
                // DATABASE() limits the lookup to the connected schema; a table of the same name
                // elsewhere does not match.
                return "SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                       "DATABASE() AND TABLE_NAME = " +
                       l.literal(tabela) + " AND COLUMN_NAME = " + l.literal(coluna);
            },
            clOpen, QStringLiteral("TesteConexao"));
        // No row means that no such column is visible to this account; a null value is ruled out
        // before decoding.
        if (!r.linhas.empty() && !r.linhas.front().empty() && r.linhas.front().front())
            return c.decodificar(*r.linhas.front().front()).toUpper();
    } catch (const EErroBanco&) {
    }
    return {};
}

QString erroDeTabela(TConexao& c, const TConsulta& q, const EErroBanco& e,
                     const TParametrosConexao& p)
{
    const QString tabela = q.tabela();
    switch (e.codigo()) {
    case ER_NO_SUCH_TABLE:
        return QStringLiteral("A tabela %1 não existe no banco %2.").arg(tabela, p.bancoDeDados);
    case ER_TABLEACCESS_DENIED_ERROR:
    case ER_COLUMNACCESS_DENIED_ERROR:
        return QStringLiteral("O usuário %1 não pode ler a tabela %2 (veja grants.sql).")
            .arg(p.usuario, tabela);
    case ER_BAD_FIELD_ERROR: {
        // A column the query's own WHERE or ORDER BY names.
        static const QRegularExpression coluna(QStringLiteral("^Unknown column '([^']+)'"));
        if (const auto m = coluna.match(e.texto()); m.hasMatch())
            return QStringLiteral("Tabela %1: falta a coluna %2.").arg(tabela, m.captured(1));
        // A text that does not match, such as one from a server set to another language, goes on
        // to the patterns below and ends in the general line.
        break;
    }
    default:
        break;
    }
    static const QRegularExpression faltando(QStringLiteral("^Field '([^']+)' not found$"));
    // "Type mismatch for field 'DATA', expecting: Date actual: String" yields DATA and String; the
    // expected type is taken from the query's field list instead.
    static const QRegularExpression tipo(
        QStringLiteral("^Type mismatch for field '([^']+)', expecting: \\S+ actual: (\\S+)$"));
    if (const auto m = faltando.match(e.texto()); m.hasMatch())
        return QStringLiteral("Tabela %1: falta a coluna %2.").arg(tabela, m.captured(1));
    if (const auto m = tipo.match(e.texto()); m.hasMatch()) {
        const QString coluna = m.captured(1);
        TTipoCampo esperado = TTipoCampo::ftString;
        for (const TDefCampo& d : q.campos()) {
            if (d.nome.compare(coluna, Qt::CaseInsensitive) == 0)
                esperado = d.tipo;
        }
        // The declared type, say BIGINT, is preferred to the type word in the error.
        QString real = tipoNoServidor(c, tabela, coluna);
        if (real.isEmpty())
            real = m.captured(2);
        return QStringLiteral("Tabela %1: coluna %2 é %3, mas o programa precisa de %4.")
            .arg(tabela, coluna, real, tipoEsperado(esperado));
    }
    return QStringLiteral("Tabela %1: %2").arg(tabela, e.texto());
}

} // namespace

QStringList verificar(const TParametrosConexao& p)
{
    TDMPrincipal dm;
    dm.Conexao.setParametros(p);
    try {
        dm.Conexao.conectar();
    } catch (const EErroBanco& e) {
        return {erroDeConexao(e, p)};
    }
    QStringList problemas;
    for (TConsulta* q : {&dm.unqSupervisor_Loja, &dm.unqPanico}) {
        try {
            q->open();
        } catch (const EErroBanco& e) {
            // A lost connection would make the next query fail for the same reason, so the check
            // stops here and keeps the lines gathered so far.
            if (!dm.Conexao.conectado())
                return problemas << erroDeConexao(e, p);
            problemas << erroDeTabela(dm.Conexao, *q, e, p);
        }
    }
    return problemas;
}

} // namespace TTesteConexao
