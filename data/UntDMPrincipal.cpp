/*
 * Sets up the program's database access: one connection shared by three predefined queries, on
 * panic records, shop supervisors and shops. Building the object only describes the queries and
 * hooks up the connection; no select runs until a query is opened. The connection asks
 * TConfigConexao for its parameters through a callback, and asks this object what to do when the
 * link drops.
 */
#include "UntDMPrincipal.h"

#include "UntConfigConexao.h"

namespace {

using T = TTipoCampo;

} // namespace

// Each field list is checked when its query opens: a declared column that is missing or has
// another type makes open() throw, while extra columns from "select *" are ignored.
TDMPrincipal::TDMPrincipal()
    : unqPanico(QStringLiteral("unqPanico"), Conexao,
                {QStringLiteral("select * from panico"), QStringLiteral("where IDT_LOJA = :idloja"),
                 QStringLiteral("order by IDT_PANICO")},
                {{QStringLiteral("IDT_PANICO"), T::ftInteger},
                 {QStringLiteral("IDT_CLIENTE"), T::ftInteger},
                 {QStringLiteral("IDT_LOJA"), T::ftInteger},
                 {QStringLiteral("DATA"), T::ftDate},
                 {QStringLiteral("HORA"), T::ftTime},
                 {QStringLiteral("STATUS"), T::ftString, 50},
                 {QStringLiteral("MENSAGEM"), T::ftString, 100},
                 {QStringLiteral("FOLLOWUP"), T::ftMemo}})
    , unqSupervisor_Loja(QStringLiteral("unqSupervisor_Loja"), Conexao,
                         {QStringLiteral("SELECT * FROM supervisor_loja"),
                          QStringLiteral("where USERNOME = :usernome"),
                          QStringLiteral("and USERSENHA = :usersenha"),
                          QStringLiteral("order by nome")},
                         {{QStringLiteral("IDT_SUPERVISOR_LOJA"), T::ftInteger},
                          {QStringLiteral("IDT_CLIENTE"), T::ftInteger},
                          {QStringLiteral("IDT_LOJA"), T::ftInteger},
                          {QStringLiteral("NOME"), T::ftString, 60},
                          {QStringLiteral("RG"), T::ftString, 30},
                          {QStringLiteral("FUNCAO"), T::ftString, 40},
                          {QStringLiteral("USERNOME"), T::ftString, 20},
                          {QStringLiteral("USERSENHA"), T::ftString, 20},
                          {QStringLiteral("EMAIL"), T::ftString, 200}})
    , unqLoja(QStringLiteral("unqLoja"), Conexao,
              {QStringLiteral("select * from loja"),
               QStringLiteral("where IDT_CLIENTE = :idcliente"), QStringLiteral("order by NOME")},
              {{QStringLiteral("IDT_LOJA"), T::ftInteger},
               {QStringLiteral("IDT_CLIENTE"), T::ftInteger},
               {QStringLiteral("NOME"), T::ftString, 80},
               {QStringLiteral("NUM_LOJA"), T::ftString, 20},
               {QStringLiteral("PISO"), T::ftString, 30},
               {QStringLiteral("BLOCO"), T::ftString, 30},
               {QStringLiteral("LOGOTIPO"), T::ftBlob}})
{
    // Passed as a function, so missing or wrong settings raise their error when the connection
    // calls it, not in this constructor.
    Conexao.setFonteParametros([] { return TConfigConexao::ler(); });
    // The handler keeps a pointer to this object, which must therefore stay at the same address
    // while the connection can call it.
    Conexao.OnConnectionLost = [this](TConexao& c, const QString& componente, TConnLostCause causa,
                                      TRetryMode& modo) {
        ConexaoConnectionLost(c, componente, causa, modo);
    };
}

// The answer goes back through modo. Component and cause are not looked at, so selects and inserts
// are treated alike.
void TDMPrincipal::ConexaoConnectionLost(TConexao&, const QString&, TConnLostCause,
                                         TRetryMode& modo)
{
    // An interrupted INSERT is sent again too: an alarm must not be lost to a dropped link.
    modo = rmReconnectExecute;
}
