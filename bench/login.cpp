// The supervisor login through the data layer beside the same steps done bare with
// libmariadb, on one server in one run; and what a reconnect adds when the server has
// dropped the link. Run it through scripts/testdb run -- (see bench/README.md).
#include "UntApoioBench.h"
#include "UntDMPrincipal.h"
#include "UntErroBanco.h"
#include "UntEstadoLogin.h"
#include "UntOperacoes.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mysql.h>
#include <thread>
#include <vector>

namespace {

using apoio::Relogio;

// One benchmark case. preparar runs before each measured call and may be empty, while medir is the
// only part between the two clock readings. The constructor fills these three members, and the
// measuring loop then collects results in tempos and cpu.
struct TMedida {
    TMedida(const char* n, std::function<void()> p, std::function<void()> m)
        : nome(n)
        , preparar(std::move(p))
        , medir(std::move(m))
    {
    }
    const char* nome;
    std::function<void()> preparar; // outside the clock
    std::function<void()> medir;
    // Elapsed microseconds, one entry per counted run; the warm-up round adds none.
    std::vector<double> tempos;
    // Sum of client CPU microseconds over the same runs, divided by tempos.size() only when the
    // table is printed.
    double cpu = 0;
};

// KILL as root, then wait until the server has let the thread go.
void derrubarLigacao(st_mysql* root, unsigned long id)
{
    const QByteArray n = QByteArray::number(qulonglong(id));
    apoio::executarBare(root, "KILL " + n);
    // KILL returns before the server thread is gone, so the process list is polled until the id
    // disappears. Without this wait the next measured query could still reach a living link. After
    // 1000 polls with a 1 ms pause each, so at least about a second, it gives up.
    for (int i = 0; i < 1000; ++i) {
        const auto v = apoio::executarBare(
            root, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + n);
        if (v.at(0).at(0).toInt() == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    throw EErroBanco(QStringLiteral("thread %1 outlived its KILL").arg(QString::fromLatin1(n)));
}

// Called at the end of the layer's cases, so that a login which finds nobody stops the run instead
// of entering the medians as a quick success.
void exigirLogado(const TEstadoLogin& e)
{
    if (!e.estaLogado())
        throw EErroBanco(QStringLiteral("the login did not find its supervisor"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0 from atoi and so ends in the usage message.
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    if (n < 1) {
        std::fprintf(stderr, "usage: %s [LOGINS]\n", argv[0]);
        return 2;
    }
    const TParametrosConexao p = apoio::parametrosPrograma();
    try {
        apoio::TMysql root = apoio::conectarBare(apoio::parametrosRoot());
        // A random user name keeps this run's row apart from those of other runs, as both the
        // layer's login and the bare select look the supervisor up by name and password.
        const QByteArray usuario = "login_" + apoio::textoAleatorio(8);
        const QByteArray senha = apoio::textoAleatorio(12);
        apoio::executarBare(root.get(), "INSERT INTO supervisor_loja (IDT_CLIENTE, IDT_LOJA, "
                                        "NOME, USERNOME, USERSENHA) VALUES (1, 1, 'Bench', " +
                                            apoio::literalBare(root.get(), usuario) + ", " +
                                            apoio::literalBare(root.get(), senha) + ")");
        const QString u = QString::fromLatin1(usuario), s = QString::fromLatin1(senha);
        // The text the layer writes for unqSupervisor_Loja.
        const QByteArray select = "SELECT * FROM supervisor_loja\nwhere USERNOME = '" + usuario +
                                  "'\nand USERSENHA = '" + senha + "'\norder by nome";

        // The steps of a login done bare: the layer's options, its charset set-up, the select.
        auto conectarBare = [&p]() {
            apoio::TMysql m(mysql_init(nullptr));
            // Without an explicit protocol the client library takes the Unix socket for
            // "localhost", which would make the bare figures incomparable with a TCP link. All the
            // options have to be set before mysql_real_connect, which is what reads them.
            const unsigned int tcp = MYSQL_PROTOCOL_TCP;
            const unsigned int limite = 30;
            mysql_optionsv(m.get(), MYSQL_OPT_PROTOCOL, &tcp);
            mysql_optionsv(m.get(), MYSQL_OPT_READ_TIMEOUT, &limite);
            mysql_optionsv(m.get(), MYSQL_OPT_WRITE_TIMEOUT, &limite);
            mysql_optionsv(m.get(), MYSQL_SET_CHARSET_NAME, "latin1");
            // Named arrays keep the converted texts alive while mysql_real_connect reads their
            // pointers.
            const QByteArray host = p.servidor.toUtf8(), user = p.usuario.toUtf8(),
                             pass = p.senha.toUtf8(), db = p.bancoDeDados.toUtf8();
            if (!mysql_real_connect(m.get(), host.constData(), user.constData(), pass.constData(),
                                    db.constData(), static_cast<unsigned int>(p.porta), nullptr,
                                    0) ||
                mysql_set_character_set(m.get(), "latin1") != 0) {
                // The number and message are copied into the exception here, while the handle that
                // holds them still exists; unwinding then destroys m.
                throw EErroBanco(int(mysql_errno(m.get())),
                                 QString::fromUtf8(mysql_error(m.get())));
            }
            return m;
        };
        auto selecionarBare = [&select](st_mysql* m) {
            // Exactly one row is demanded, so an empty answer cannot pass for a fast one.
            if (apoio::executarBare(m, select).size() != 1)
                throw EErroBanco(QStringLiteral("bare select did not find the supervisor"));
        };

        apoio::TTelaContadora tela;
        TEstadoLogin estado;
        std::unique_ptr<TDMPrincipal> novo;
        auto criar = [&] {
            // A new data module for every run makes each login start without a link. The previous
            // module is destroyed here too, which keeps that cost outside the clock.
            novo = std::make_unique<TDMPrincipal>();
            novo->Conexao.setParametros(p);
        };
        // Logged in once before measuring, so that the open-link case finds its link already
        // there.
        TDMPrincipal aberto;
        aberto.Conexao.setParametros(p);
        efetuarLogin(aberto, estado, tela, u, s);
        // Kept apart from aberto because its link is killed before each of its runs. This first
        // login gives the first KILL a thread id to aim at.
        TDMPrincipal derrubado;
        derrubado.Conexao.setParametros(p);
        efetuarLogin(derrubado, estado, tela, u, s);
        apoio::TMysql bareAberto = conectarBare();
        apoio::TMysql bareDerrubado = conectarBare();

        std::vector<TMedida> medidas{
            {"layer: fresh login (connect, charset, select, close)", criar,
             [&] {
                 // Cleared first, or the supervisor left by an earlier login would satisfy
                 // exigirLogado even if this login found none.
                 estado = {};
                 efetuarLogin(*novo, estado, tela, u, s);
                 // Disconnecting belongs to the measured time, because the bare counterpart also
                 // closes its link inside the clock, when its local handle goes out of scope.
                 novo->Conexao.desconectar();
                 exigirLogado(estado);
             }},
            {"bare: the same steps",
             {},
             [&] {
                 apoio::TMysql m = conectarBare();
                 selecionarBare(m.get());
             }},
            {"layer: login on an open link (select)",
             {},
             [&] {
                 estado = {};
                 efetuarLogin(aberto, estado, tela, u, s);
                 exigirLogado(estado);
             }},
            {"bare: select on an open link", {}, [&] { selecionarBare(bareAberto.get()); }},
            {"layer: login after a KILL (lost link, reconnect, select)",
             [&] { derrubarLigacao(root.get(), derrubado.Conexao.threadId()); },
             [&] {
                 estado = {};
                 efetuarLogin(derrubado, estado, tela, u, s);
                 exigirLogado(estado);
             }},
            {"bare: after a KILL (failed select, connect, charset, select)",
             [&] { derrubarLigacao(root.get(), mysql_thread_id(bareDerrubado.get())); },
             [&] {
                 // This query has to fail. Success would mean that the KILL had not taken effect,
                 // and the case would be timing an open link.
                 if (mysql_real_query(bareDerrubado.get(), select.constData(),
                                      static_cast<unsigned long>(select.size())) == 0) {
                     throw EErroBanco(QStringLiteral("a killed link answered"));
                 }
                 // The new handle stays in bareDerrubado, so the next preparar reads the thread id
                 // of this link and kills it in turn.
                 bareDerrubado = conectarBare();
                 selecionarBare(bareDerrubado.get());
             }},
        };

        // Blocks of each kind in turn, the order shifting every round, so that drift of the
        // server hits all alike.
        const int bloco = 25;
        // Rounds up to whole blocks: 300 logins give 12 rounds, and 301 give 13, so 325 runs of
        // each case.
        const int rodadas = std::max(1, (n + bloco - 1) / bloco);
        // One round more than rodadas, since round 0 is the warm-up.
        for (int r = 0; r < rodadas + 1; ++r) {
            for (size_t k = 0; k < medidas.size(); ++k) {
                // The starting case moves on by one each round: with six cases, round 0 runs 0 to
                // 5 and round 1 runs 1, 2, 3, 4, 5, 0.
                TMedida& m = medidas[(k + size_t(r)) % medidas.size()];
                for (int j = 0; j < bloco; ++j) {
                    // An empty std::function tests false, and calling it would throw.
                    if (m.preparar)
                        m.preparar();
                    // The CPU clock is read before the wall clock starts and again after it stops,
                    // so reading it adds nothing to the elapsed time.
                    const double c0 = apoio::cpuMicros();
                    const auto t0 = Relogio::now();
                    m.medir();
                    const double t = apoio::micros(Relogio::now() - t0);
                    // The first round warms up caches on both sides and is left out.
                    if (r > 0) {
                        m.tempos.push_back(t);
                        m.cpu += apoio::cpuMicros() - c0;
                    }
                }
            }
        }
        // Proves that every KILL cost the layer exactly one reconnect, warm-up included: with 300
        // logins, 12 * 25 + 25 = 325. Any other count means the case measured something else, so
        // no figures are printed.
        if (derrubado.Conexao.reconexoes() != rodadas * bloco + bloco) {
            throw EErroBanco(QStringLiteral("%1 reconnects for %2 KILLs")
                                 .arg(derrubado.Conexao.reconexoes())
                                 .arg(rodadas * bloco + bloco));
        }

        std::printf("bench_login: median of %d each, p90 in brackets, client CPU per login\n",
                    rodadas * bloco);
        for (const TMedida& m : medidas) {
            std::printf("  %-62s %8.1f us [%8.1f] cpu %6.1f us\n", m.nome, apoio::mediana(m.tempos),
                        apoio::percentil(m.tempos, 0.9), m.cpu / double(m.tempos.size()));
        }
        // The indexes follow the order of medidas: 0 and 1 fresh login, 2 and 3 open link, 4 and 5
        // after a KILL, with the layer first in each pair. Reordering the cases or inserting one
        // changes what the ratios below compare.
        auto med = [&medidas](size_t i) { return apoio::mediana(medidas[i].tempos); };
        std::printf("ratios: fresh login layer/bare %.3f; login on an open link layer/bare %.3f; "
                    "after a KILL layer/bare %.3f\n",
                    med(0) / med(1), med(2) / med(3), med(4) / med(5));
        std::printf("a reconnect: login after a KILL / fresh login %.3f (layer), %.3f (bare); "
                    "it adds %.1f us to a login on an open link\n",
                    med(4) / med(0), med(5) / med(1), med(4) - med(2));
    } catch (const EErroBanco& e) {
        // Failed set-up, a login without its supervisor and a wrong reconnect count all end here
        // with exit status 1; a bad argument gives 2.
        std::fprintf(stderr, "%s (%d)\n", qPrintable(e.texto()), e.codigo());
        return 1;
    }
    return 0;
}
