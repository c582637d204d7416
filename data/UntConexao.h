#pragma once

#include "UntCharset.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct st_mysql;

// What was running when the link was lost.
enum TConnLostCause {
    clUnknown,
    clExecute,
    clOpen,
    clRefresh,
    clApply,
    clServiceQuery,
    clTransStart,
    clConnectionApply,
    clConnect
};

// What the layer does about a lost link.
enum TRetryMode { rmRaise, rmReconnect, rmReconnectExecute };

enum class TModoTLS { desligado, preferido, exigido };

struct TParametrosConexao {
    QString servidor;
    int porta = 3306;
    QString bancoDeDados;
    QString usuario;
    QString senha;
    TModoTLS tls = TModoTLS::preferido;
    QString certificadoCA;
    int codePage = 0; // 0: the workstation's
};

// One column of a result, as the server described it.
struct TColuna {
    QByteArray nome;
    int tipo = 0;           // enum_field_types
    unsigned flags = 0;     // UNSIGNED_FLAG, BINARY_FLAG, ...
    unsigned charsetnr = 0; // 63 is binary
};

struct TResultado {
    std::vector<TColuna> colunas;
    std::vector<std::vector<std::optional<QByteArray>>> linhas;
    quint64 afetadas = 0;
};

// One MySQL connection over TCP, with the fail-over of a lost link.
class TConexao {
public:
    using TFonteParametros = std::function<TParametrosConexao()>;
    using TEventoConexaoPerdida = std::function<void(TConexao& conexao, const QString& componente,
                                                     TConnLostCause causa, TRetryMode& modo)>;

    TConexao() = default;
    TConexao(const TConexao&) = delete;
    TConexao& operator=(const TConexao&) = delete;

    // The settings are read at each connect, so the password is fetched only then.
    void setFonteParametros(TFonteParametros fonte) { m_fonte = std::move(fonte); }
    void setParametros(const TParametrosConexao& p);

    TEventoConexaoPerdida OnConnectionLost;

    // Reconnect attempts of one operation after a lost link, one right after another.
    int limiteReconexoes = 3;
    // Bound on the wait for a statement's answer, in seconds.
    unsigned int tempoLimiteResposta = 30;

    void conectar();
    void desconectar();
    bool conectado() const { return m_mysql != nullptr; }

    // Runs one statement; montar writes its text for the live handle (after a reconnect it
    // is called again, so literals are always escaped for the link that sends them).
    TResultado executar(const std::function<QByteArray(TConexao&)>& montar, TConnLostCause causa,
                        const QString& componente);

    // A text as a quoted, escaped literal in the connection's character set.
    QByteArray literal(const QString& texto) const;
    QByteArray codificar(const QString& texto) const;
    QString decodificar(const QByteArray& bytes) const;
    QString charset() const;

    unsigned long threadId() const;
    int reconexoes() const { return m_reconexoes; }

private:
    struct FecharMysql {
        void operator()(st_mysql* m) const;
    };
    TResultado rodar(const QByteArray& sql);
    [[noreturn]] void falhar(st_mysql* m, bool descartarLigacao);

    TFonteParametros m_fonte;
    std::unique_ptr<st_mysql, FecharMysql> m_mysql;
    std::optional<TCodificador> m_codificador;
    int m_reconexoes = 0;
};
