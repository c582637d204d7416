#pragma once

#include "UntConexao.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <map>
#include <optional>
#include <vector>

enum class TTipoCampo { ftInteger, ftDate, ftTime, ftString, ftMemo, ftBlob };

// A declared field: the query's column that the program relies on.
struct TDefCampo {
    QString nome;
    TTipoCampo tipo;
    int tamanho = 0; // characters, for strings; not compared with the column
};

// A predefined query: SQL lines with :parameters, a declared field list, the fetched rows
// and at most one new record waiting to be posted.
class TConsulta {
public:
    TConsulta(QString nome, TConexao& conexao, QStringList sql, std::vector<TDefCampo> campos);
    TConsulta(const TConsulta&) = delete;
    TConsulta& operator=(const TConsulta&) = delete;

    QString nome() const { return m_nome; }
    QStringList sql() const { return m_sql; }
    const std::vector<TDefCampo>& campos() const { return m_campos; }
    QStringList parametros() const;
    QString tabela() const { return m_tabela; }

    bool ativa() const { return m_ativa; }
    void close();
    // Connects first when needed; runs the select, checks the declared fields, fetches
    // every row. Does nothing on an open query.
    void open();

    // Found ignoring case; the value always travels as a quoted literal.
    void setParametro(const QString& nome, const QString& valor);

    int recordCount() const;
    QString campoTexto(const QString& campo) const;  // NULL gives ""
    qint32 campoInteiro(const QString& campo) const; // NULL gives 0
    QVariant campo(const QString& campo) const;

    // Starts a new record; one still waiting from a failed post is posted first.
    void append();
    void setCampo(const QString& campo, qint32 valor);
    void setCampo(const QString& campo, const QDate& valor);
    void setCampo(const QString& campo, const QTime& valor);
    void setCampo(const QString& campo, const QString& valor);
    // One INSERT of the assigned columns; on failure the record stays pending.
    void post();
    bool temPendente() const { return m_novo.has_value(); }

private:
    static QString lerTabela(const QStringList& sql);
    int indiceCampo(const QString& campo) const;
    int indiceParametro(const QString& nome) const;
    const std::vector<QVariant>& linhaAtual() const;
    void atribuir(const QString& campo, QVariant valor);
    void exigirAtiva() const;
    QByteArray montarSelect(TConexao& c) const;
    QByteArray montarInsert(TConexao& c) const;
    QByteArray valorSql(TConexao& c, const QVariant& v) const;
    void conferirCampos(const std::vector<TColuna>& colunas, std::vector<int>& mapa) const;

    QString m_nome;
    TConexao& m_conexao;
    QStringList m_sql;
    std::vector<TDefCampo> m_campos;
    QString m_tabela; // the table an INSERT goes to: the one the select reads
    QByteArray m_insertInicio;
    std::vector<QByteArray> m_nomesSql;
    std::vector<QString> m_nomesParametros;
    std::vector<std::optional<QString>> m_valoresParametros;

    bool m_ativa = false;
    std::vector<std::vector<QVariant>> m_linhas;   // by declared field
    std::optional<std::map<int, QVariant>> m_novo; // assigned fields of the new record
};
