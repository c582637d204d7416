/*
 * Turns the MIRAVO_TEST_* environment into connection settings, opens plain libmariadb links with
 * them and runs statements whose rows come back as byte arrays. Settings pass from
 * parametrosPrograma or parametrosRoot to conectarBare, and the link it returns is lent to
 * executarBare and literalBare, which do not close it. Client errors leave as EErroBanco, while
 * unusable settings end the process with status 2. The remaining functions stand alone: they
 * reduce samples of timings, read this process's CPU and memory, and make random text.
 */
#include "UntApoioBench.h"

#include "UntErroBanco.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <errmsg.h>
#include <fstream>
#include <malloc.h>
#include <mysql.h>
#include <random>
#include <string>
#include <sys/resource.h>

namespace apoio {

namespace {

struct LiberarResultado {
    void operator()(MYSQL_RES* r) const { mysql_free_result(r); }
};

// Both arguments are names of environment variables, not the account's values.
TParametrosConexao doAmbiente(const char* usuario, const char* senha)
{
    TParametrosConexao p;
    p.servidor = qEnvironmentVariable("MIRAVO_TEST_HOST");
    p.porta = qEnvironmentVariableIntValue("MIRAVO_TEST_PORT");
    p.bancoDeDados = qEnvironmentVariable("MIRAVO_TEST_DATABASE");
    p.usuario = qEnvironmentVariable(usuario);
    p.senha = qEnvironmentVariable(senha);
    // The bare side speaks plain TCP in latin1; the layer's link must do the same.
    p.tls = TModoTLS::desligado;
    p.codePage = 1252;
    // A port that is missing or not a number reads as 0, so this one test covers both cases.
    if (p.servidor.isEmpty() || p.porta == 0 || p.usuario.isEmpty()) {
        std::fprintf(stderr, "MIRAVO_TEST_* not set: run it as scripts/testdb run -- CMD\n");
        std::exit(2);
    }
    // The tools add rows as root and restart servers: a throwaway one on this machine only.
    const QString s = p.servidor;
    if (s != QLatin1String("127.0.0.1") && s != QLatin1String("localhost") &&
        s != QLatin1String("::1")) {
        std::fprintf(stderr, "MIRAVO_TEST_HOST is %s: these tools run on loopback only\n",
                     qPrintable(s));
        std::exit(2);
    }
    return p;
}

// Call it right after the failed call, since mysql_errno and mysql_error describe the latest one
// on the handle. The text is copied into the exception before unwinding can close the link.
[[noreturn]] void falhar(MYSQL* m)
{
    throw EErroBanco(static_cast<int>(mysql_errno(m)), QString::fromUtf8(mysql_error(m)));
}

} // namespace

TParametrosConexao parametrosPrograma()
{
    return doAmbiente("MIRAVO_TEST_USER", "MIRAVO_TEST_PASSWORD");
}

TParametrosConexao parametrosRoot()
{
    return doAmbiente("MIRAVO_TEST_ROOT_USER", "MIRAVO_TEST_ROOT_PASSWORD");
}

void FecharMysql::operator()(st_mysql* m) const
{
    mysql_close(m);
}

TMysql conectarBare(const TParametrosConexao& p, unsigned int tempoLimite)
{
    TMysql m(mysql_init(nullptr));
    if (!m)
        throw EErroBanco(CR_OUT_OF_MEMORY, QStringLiteral("mysql_init failed"));
    // Without this, the client takes "localhost" to mean the Unix socket.
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(m.get(), MYSQL_OPT_PROTOCOL, &tcp);
    mysql_optionsv(m.get(), MYSQL_OPT_READ_TIMEOUT, &tempoLimite);
    mysql_optionsv(m.get(), MYSQL_OPT_WRITE_TIMEOUT, &tempoLimite);
    mysql_optionsv(m.get(), MYSQL_SET_CHARSET_NAME, "latin1");
    // Named copies keep the bytes alive while mysql_real_connect reads the pointers.
    const QByteArray host = p.servidor.toUtf8();
    const QByteArray usuario = p.usuario.toUtf8();
    const QByteArray senha = p.senha.toUtf8();
    const QByteArray banco = p.bancoDeDados.toUtf8();
    if (!mysql_real_connect(m.get(), host.constData(), usuario.constData(), senha.constData(),
                            banco.constData(), static_cast<unsigned int>(p.porta), nullptr, 0)) {
        falhar(m.get());
    }
    return m;
}

std::vector<std::vector<QByteArray>> executarBare(st_mysql* m, const QByteArray& sql)
{
    if (mysql_real_query(m, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        falhar(m);
    std::vector<std::vector<QByteArray>> linhas;
    std::unique_ptr<MYSQL_RES, LiberarResultado> r(mysql_store_result(m));
    if (!r) {
        // A null result has two meanings: with no fields the statement returns no rows, as an
        // INSERT; with fields the rows could not be fetched.
        if (mysql_field_count(m) != 0)
            falhar(m);
        return linhas;
    }
    const unsigned int n = mysql_num_fields(r.get());
    while (MYSQL_ROW linha = mysql_fetch_row(r.get())) {
        // The lengths hold for the current row only, and let values contain zero bytes.
        const unsigned long* tamanhos = mysql_fetch_lengths(r.get());
        auto& l = linhas.emplace_back();
        for (unsigned int i = 0; i < n; ++i)
            l.emplace_back(linha[i] ? QByteArray(linha[i], qsizetype(tamanhos[i])) : QByteArray());
    }
    return linhas;
}

QByteArray literalBare(st_mysql* m, const QByteArray& texto)
{
    // Worst case: every byte escaped, plus the terminator. For O'x the buffer is 7 bytes, 4 are
    // written and truncate drops the rest.
    QByteArray saida(texto.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long n = mysql_real_escape_string(m, saida.data(), texto.constData(),
                                                     static_cast<unsigned long>(texto.size()));
    saida.truncate(qsizetype(n));
    return '\'' + saida + '\'';
}

double percentil(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Ten values with p 0.9 give index 9, the largest; p 1 gives 10, which the next line holds at
    // 9. Four values with p 0.5 give index 2, the upper of the middle pair.
    const auto i = static_cast<size_t>(p * double(v.size()));
    return v[std::min(v.size() - 1, i)];
}

double mediana(const std::vector<double>& v)
{
    return percentil(v, 0.5);
}

double cpuMicros()
{
    rusage u{};
    // Counts user and system time of all threads since the process began, so only differences
    // between two calls are of use.
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

long rssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string linha;
    while (std::getline(status, linha)) {
        if (linha.rfind("VmRSS:", 0) == 0)
            return std::strtol(linha.c_str() + 6, nullptr, 10);
    }
    return -1;
}

long heapEmUso()
{
    const struct mallinfo2 m = mallinfo2();
    // Large blocks that malloc maps on their own are counted in hblkhd, not in uordblks.
    return static_cast<long>(m.uordblks + m.hblkhd);
}

double micros(Relogio::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

QByteArray textoAleatorio(int tamanho)
{
    static const char letras[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    thread_local std::mt19937 gerador{std::random_device{}()};
    // sizeof includes the terminating zero, hence the 2 taken off to reach the last letter's
    // index.
    std::uniform_int_distribution<int> d(0, int(sizeof letras) - 2);
    QByteArray s(tamanho, Qt::Uninitialized);
    for (char& c : s)
        c = letras[d(gerador)];
    return s;
}

} // namespace apoio
