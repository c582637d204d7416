#pragma once

#include "UntConexao.h"
#include "UntConsulta.h"

// The data module: the connection to the central database and the three predefined
// queries. Creating it connects nothing.
class TDMPrincipal {
public:
    TDMPrincipal();
    TDMPrincipal(const TDMPrincipal&) = delete;
    TDMPrincipal& operator=(const TDMPrincipal&) = delete;

    TConexao Conexao;
    TConsulta unqPanico;
    TConsulta unqSupervisor_Loja;
    TConsulta unqLoja;

    void ConexaoConnectionLost(TConexao& conexao, const QString& componente, TConnLostCause causa,
                               TRetryMode& modo);
};
