#pragma once

#include "UntConexao.h"
#include "UntTela.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

struct st_mysql;

// What the bench tools share: the throwaway server's settings, bare libmariadb links,
// order statistics and the process's own counters.
namespace apoio {

using Relogio = std::chrono::steady_clock;

// The server that scripts/testdb run put in the environment (MIRAVO_TEST_*); the program's
// account or root. Exits with a hint when the variables are missing.
TParametrosConexao parametrosPrograma();
TParametrosConexao parametrosRoot();

struct FecharMysql {
    void operator()(st_mysql* m) const;
};
using TMysql = std::unique_ptr<st_mysql, FecharMysql>;

// A bare link with the layer's options (TCP, read/write time-outs, latin1). Throws
// EErroBanco with the client's code and text.
TMysql conectarBare(const TParametrosConexao& p, unsigned int tempoLimite = 30);
// One statement; the rows of its result, if any, SQL NULL as an empty array.
std::vector<std::vector<QByteArray>> executarBare(st_mysql* m, const QByteArray& sql);
// A quoted literal for the link's character set.
QByteArray literalBare(st_mysql* m, const QByteArray& texto);

// p in [0, 1]; the nearest-rank value of an unsorted sample.
double percentil(std::vector<double> v, double p);
double mediana(const std::vector<double>& v);

// Client CPU of this process, in microseconds.
double cpuMicros();
// Resident set (VmRSS) and the bytes malloc has handed out, of this process.
long rssKiB();
long heapEmUso();

double micros(Relogio::duration d);

// Letters and digits, for user names and passwords of the tools' own rows.
QByteArray textoAleatorio(int tamanho);

// What a store's screen got: the operations under load only count.
class TTelaContadora : public ITela {
public:
    int mensagens = 0;
    int baloes = 0;
    QString ultimaMensagem;

    void mostrarMensagem(const QString& texto) override
    {
        ++mensagens;
        ultimaMensagem = texto;
    }
    void mostrarStatusLogado(bool) override {}
    void esconderJanela() override {}
    void definirBalao(TIconeBalao, const QString&, const QString&) override {}
    void mostrarBalao() override { ++baloes; }
};

} // namespace apoio
