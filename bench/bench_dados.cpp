// The data layer's cost over bare libmariadb, on one server in one run.
// Reads MIRAVO_TEST_HOST, _PORT, _DATABASE, _USER, _PASSWORD (scripts/testdb run -- ...).
#include "UntApoioBench.h"
#include "UntConsulta.h"
#include "UntDMPrincipal.h"
#include "UntErroBanco.h"

#include <QCoreApplication>
#include <QDate>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mysql.h>
#include <sys/resource.h>
#include <vector>

namespace {

using apoio::mediana;
using apoio::percentil;
using Relogio = apoio::Relogio;

// Wall time of one call in microseconds, on a clock that does not jump when the system time is
// set.
template <class F> double medir(F&& f)
{
    const auto t0 = Relogio::now();
    f();
    return apoio::micros(Relogio::now() - t0);
}

void bare(MYSQL* m, const char* sql)
{
    if (mysql_real_query(m, sql, static_cast<unsigned long>(std::strlen(sql))) != 0) {
        std::fprintf(stderr, "bare query: %s\n", mysql_error(m));
        std::exit(2);
    }
    // A SELECT's result must be read before the link takes another statement, even when it has no
    // rows; an INSERT yields null here.
    if (MYSQL_RES* r = mysql_store_result(m))
        mysql_free_result(r);
}

// Needs q open. The values are only gathered until post, which sends the record, so timing this
// call covers the composing as well as the round trip.
void compor(TConsulta& q)
{
    q.append();
    q.setCampo(QStringLiteral("IDT_CLIENTE"), 1);
    q.setCampo(QStringLiteral("IDT_LOJA"), 10);
    // The same row as the bare INSERT; the clock is the alarm's cost, not the layer's.
    q.setCampo(QStringLiteral("DATA"), QDate(2026, 12, 18));
    q.setCampo(QStringLiteral("HORA"), QTime(14, 30, 5));
    q.setCampo(QStringLiteral("STATUS"), QStringLiteral("Situação de Pânico"));
    q.setCampo(QStringLiteral("MENSAGEM"),
               QStringLiteral("Panico acionado pelo aplicativo Windows"));
    q.post();
}

// The accented letters are written as latin1 bytes, the character set conectarBare asks for. Each
// hex escape ends where it should because the next character, a backslash, o or n, is not a hex
// digit.
const char* insertBare =
    "INSERT INTO panico (IDT_CLIENTE, IDT_LOJA, DATA, HORA, STATUS, MENSAGEM) VALUES "
    "(1, 10, '2026-12-18', '14:30:05', 'Situa\xe7\xe3o de P\xe2nico', "
    "'Panico acionado pelo aplicativo Windows')";
// A comparison with NULL is not true for any row, so the answer stays empty however many rows the
// earlier rounds inserted, and the cost stays that of a round trip.
const char* selectBare = "select * from panico\nwhere IDT_LOJA = NULL\norder by IDT_PANICO";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Posts per kind, cut to whole blocks of 100 with at least one: 2000 gives 20 rounds, 250
    // gives 2, and 0, which atoi also returns for plain text, gives 1.
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    TParametrosConexao p = apoio::parametrosPrograma();
    p.tls = TModoTLS::desligado;
    p.codePage = 1252;

    try {
        TDMPrincipal dm;
        dm.Conexao.setParametros(p);
        // Opened before any timing, so the first measurement holds posts alone; opening is
        // measured separately further down.
        dm.unqPanico.open();
        const apoio::TMysql link = apoio::conectarBare(p);
        MYSQL* m = link.get();

        // Blocks of each kind in turn, their order changing from round to round, so that
        // drift of the server hits all alike and no commit always follows another link's.
        std::vector<double> camada, pura, ligacao;
        double cpuCamada = 0, cpuPura = 0;
        // Fifty untimed posts on each side warm up both links and the table before the first
        // sample.
        for (int i = 0; i < 50; ++i) {
            compor(dm.unqPanico);
            bare(m, insertBare);
        }
        const int bloco = 100;
        auto ladoCamada = [&] {
            // CPU is read around the whole block, not around each post, so getrusage stays outside
            // the timed calls. The cost of medir and push_back is in the figure, equally on both
            // sides.
            const double c0 = apoio::cpuMicros();
            for (int j = 0; j < bloco; ++j)
                camada.push_back(medir([&] { compor(dm.unqPanico); }));
            cpuCamada += apoio::cpuMicros() - c0;
        };
        auto ladoPuro = [&] {
            const double c0 = apoio::cpuMicros();
            for (int j = 0; j < bloco; ++j)
                pura.push_back(medir([&] { bare(m, insertBare); }));
            cpuPura += apoio::cpuMicros() - c0;
        };
        // The bare statement through the layer's connection: its link and fail-over alone.
        auto ladoLigacao = [&] {
            for (int j = 0; j < bloco; ++j) {
                ligacao.push_back(medir([&] {
                    dm.Conexao.executar([](TConexao&) { return QByteArray(insertBare); }, clExecute,
                                        {});
                }));
            }
        };
        // The order rotates: within three rounds each kind runs first, second and third once. The
        // default 20 rounds make six full turns and two rounds more.
        for (int r = 0; r < std::max(1, n / bloco); ++r) {
            switch (r % 3) {
            case 0:
                ladoCamada();
                ladoPuro();
                ladoLigacao();
                break;
            case 1:
                ladoPuro();
                ladoLigacao();
                ladoCamada();
                break;
            default:
                ladoLigacao();
                ladoCamada();
                ladoPuro();
                break;
            }
        }
        const double mc = mediana(camada), mp = mediana(pura);
        std::printf("alarm post on an open connection: layer %.1f us, bare %.1f us, ratio %.3f "
                    "(median of %d; p90 %.1f / %.1f us)\n",
                    mc, mp, mc / mp, int(camada.size()), percentil(camada, 0.9),
                    percentil(pura, 0.9));
        // These are means per post, unlike the medians above, because CPU was summed over blocks.
        std::printf("client CPU per post: layer %.1f us, bare %.1f us\n",
                    cpuCamada / double(camada.size()), cpuPura / double(pura.size()));
        std::printf("bare INSERT text through the layer's connection: %.1f us, ratio %.3f\n",
                    mediana(ligacao), mediana(ligacao) / mp);

        std::vector<double> primeira, duas;
        const int k = std::max(1, n / 10);
        for (int i = 0; i < k; ++i) {
            // A fresh query for each sample, with the SQL and fields of unqPanico, over the
            // connection that is already open: the figure includes open but no connecting. The
            // constructor runs outside the timed call.
            TConsulta q(QStringLiteral("unqPanico"), dm.Conexao, dm.unqPanico.sql(),
                        dm.unqPanico.campos());
            primeira.push_back(medir([&] {
                q.open();
                compor(q);
            }));
            // The same work by hand: one SELECT without rows and one INSERT, hence two round
            // trips.
            duas.push_back(medir([&] {
                bare(m, selectBare);
                bare(m, insertBare);
            }));
        }
        const double m1 = mediana(primeira), m2 = mediana(duas);
        std::printf("first alarm (open + post): layer %.1f us, two bare round trips %.1f us, "
                    "ratio %.3f (median of %d)\n",
                    m1, m2, m1 / m2, k);
    } catch (const EErroBanco& e) {
        // A database error gives status 1; bare and the settings check leave with 2 on their own.
        std::fprintf(stderr, "%s\n", qPrintable(e.texto()));
        return 1;
    }
    return 0;
}
