// Load on the data layer: many stores, one data module and connection each, firing alarms
// while the server is restarted under them; at the end every alarm a store saw confirmed is
// looked up in panico. With --sessao, one store's long run and the memory it keeps.
// Run it through scripts/testdb run -- (see bench/README.md).
#include "UntApoioBench.h"
#include "UntDMPrincipal.h"
#include "UntErroBanco.h"
#include "UntEstadoLogin.h"
#include "UntOperacoes.h"
#include "UntRelogio.h"

#include <QCoreApplication>
#include <QDate>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mysql.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Passed to posix_spawn so that the script inherits this process's variables.
extern char** environ;

namespace {

using apoio::Relogio;

// Filled by lerOpcoes and constant from then on, which is why the worker threads and the drop
// thread can read it without a lock.
struct TOpcoes {
    int lojas = 500;
    int alarmes = 4;
    // An upper bound: carga does not start more threads than there are stores.
    int threads = 16;
    double duracao = 20; // seconds over which each store spreads its alarms; 0: no pacing
    int quedas = 2;
    bool matar = false;  // SIGKILL and resume instead of a clean restart
    double pausa = 1;    // seconds the server stays down after a SIGKILL
    int sessao = 0;      // alarms of the one-store session; 0: the load run
    int reconexoes = -1; // TConexao::limiteReconexoes of every store; -1: the layer's own
    // Handed to the testdb script as its second argument; it may stay empty when quedas is 0.
    QByteArray arquivoEnv;
    QByteArray testdb;
};

// The local clock, remembering what the alarm read: the composed DATA and HORA are the
// only trace by which a row in panico can be told from the store's other rows.
class TRelogioAnotado : public IRelogio {
public:
    // Cleared by disparar before each trigger. If it is still false afterwards, the alarm failed
    // before a new record was composed. The three fields are mutable because the interface's
    // readings are const.
    mutable bool lida = false;
    mutable QDate data;
    mutable QTime hora;

    QDate dataAtual() const override
    {
        lida = true;
        data = m_local.dataAtual();
        return data;
    }
    QTime horaAtual() const override
    {
        // Leaves lida alone: the date reading is what marks an alarm as composed.
        hora = m_local.horaAtual();
        return hora;
    }

    // As the INSERT carries them: the time of day to the second.
    std::string chave() const
    {
        // Gives text such as 2026-12-18 14:30:05, which must equal what the CONCAT in
        // linhasNoServidor returns, or every alarm would look lost. Two alarms of one store within
        // a second share a key, so the maps hold counts.
        char texto[32];
        std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02d:%02d:%02d", data.year(),
                      data.month(), data.day(), hora.hour(), hora.minute(), hora.second());
        return texto;
    }

private:
    TRelogioLocal m_local;
};

// All that one simulated store owns. It has no locks, so a single thread may use it at a time.
struct TLoja {
    int numero = 0;
    QString usuario;
    QString senha;
    TDMPrincipal dm;
    TEstadoLogin estado;
    apoio::TTelaContadora tela;
    TRelogioAnotado relogio;
    // Has a value whenever unqPanico holds a pending record; disparar reads it without a test on
    // that ground.
    std::optional<std::string> pendente;    // the record unqPanico holds back, by its time
    // A pending record delivered later enters aceitos but not this map, since its own trigger
    // ended in an error. Each entry here is also counted in aceitos.
    std::map<std::string, int> confirmados; // alarms with a balloon, by composed time
    std::map<std::string, int> aceitos;     // every INSERT the server answered with one row
};

// Each worker fills one of its own, and they are added up after the join, so the counters need no
// atomics.
struct TEstatisticas {
    std::vector<double> latConfirmados; // microseconds
    std::vector<double> latFalhos;
    std::vector<double> latLogin;
    int disparados = 0;
    int confirmados = 0;
    int falhos = 0;
    int naoCompostos = 0;      // the pending record failed again: the new one was not made
    int pendentesEnviados = 0; // pending records that went ahead of a later alarm
    int incoerentes = 0;       // a confirmed alarm that did not add exactly one row
    int loginsFalhos = 0;
    int ligacoesNovas = 0;   // links made again: by the fail-over or at the next operation
    double atrasoMaximo = 0; // behind the schedule, microseconds
    // By error code: how often it came and the text of its first occurrence.
    std::map<int, std::pair<int, QString>> erros;

    void anotar(const EErroBanco& e)
    {
        auto& [n, texto] = erros[e.codigo()];
        // A code not seen before starts at 0 through operator[], so only its first error stores
        // the text.
        if (n++ == 0)
            texto = e.texto();
    }

    void juntar(const TEstatisticas& o)
    {
        auto mais = [](std::vector<double>& a, const std::vector<double>& b) {
            a.insert(a.end(), b.begin(), b.end());
        };
        mais(latConfirmados, o.latConfirmados);
        mais(latFalhos, o.latFalhos);
        mais(latLogin, o.latLogin);
        disparados += o.disparados;
        confirmados += o.confirmados;
        falhos += o.falhos;
        naoCompostos += o.naoCompostos;
        pendentesEnviados += o.pendentesEnviados;
        incoerentes += o.incoerentes;
        loginsFalhos += o.loginsFalhos;
        ligacoesNovas += o.ligacoesNovas;
        // The worst delay of any thread, so the maximum is kept rather than a sum.
        atrasoMaximo = std::max(atrasoMaximo, o.atrasoMaximo);
        for (const auto& [codigo, par] : o.erros) {
            auto& [n, texto] = erros[codigo];
            // A count of 0 means the code is new here, so the other side's text is taken. Three
            // errors here and two there make five, under the text already held.
            if (n == 0)
                texto = par.second;
            n += par.first;
        }
    }
};

// libmariadb keeps per-thread state; each thread that touches it says so.
class TThreadMysql {
public:
    TThreadMysql() { mysql_thread_init(); }
    ~TThreadMysql() { mysql_thread_end(); }
    // A copy would run mysql_thread_end a second time for the same thread.
    TThreadMysql(const TThreadMysql&) = delete;
    TThreadMysql& operator=(const TThreadMysql&) = delete;
};

// Logs the store in with up to three attempts, 200 ms apart. Only a database error leads to
// another attempt; a login that ends without an exception settles the result through estaLogado.
bool entrar(TLoja& l, TEstatisticas& e)
{
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        const auto t0 = Relogio::now();
        try {
            efetuarLogin(l.dm, l.estado, l.tela, l.usuario, l.senha);
            // Covers this attempt alone: earlier failures and the waits between them are not in
            // the latency.
            e.latLogin.push_back(apoio::micros(Relogio::now() - t0));
            return l.estado.estaLogado();
        } catch (const EErroBanco& x) {
            e.anotar(x);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    ++e.loginsFalhos;
    return false;
}

// One trigger of the alarm, with what it did to the store's rows.
void disparar(TLoja& l, TEstatisticas& e)
{
    // acionarPanico does not return what it did, so the outcome is worked out by comparing the
    // query, the screen, the clock and the connection before and after the call.
    TConsulta& q = l.dm.unqPanico;
    const bool tinhaPendente = q.temPendente();
    const int antes = q.recordCount();
    const int baloes = l.tela.baloes;
    // Must be cleared here, or the reading of the previous alarm would pass for one of this alarm.
    l.relogio.lida = false;
    // A fail-over that gave up drops the link; the next operation then connects anew.
    const bool ligado = l.dm.Conexao.conectado();
    const int reconexoes = l.dm.Conexao.reconexoes();
    bool erro = false;
    const auto t0 = Relogio::now();
    try {
        acionarPanico(l.dm, l.estado, l.tela, l.relogio);
    } catch (const EErroBanco& x) {
        erro = true;
        e.anotar(x);
    }
    // Taken for failures too, so the time spent in a fail-over is part of either figure.
    const double latencia = apoio::micros(Relogio::now() - t0);
    ++e.disparados;
    e.ligacoesNovas += l.dm.Conexao.reconexoes() - reconexoes;
    // A link that was down before the call and is up after it was made by the operation itself,
    // apart from the difference in the fail-over counter added above.
    if (!ligado && l.dm.Conexao.conectado())
        ++e.ligacoesNovas;

    // A successful post adds one row to the query: the pending record's, then the new one's.
    int postados = q.recordCount() - antes;
    // The pending record goes first, so the first added row is credited to it under its old key.
    // With 5 rows before and 7 after, postados is 2: one for the pending record and one left for
    // the new alarm.
    if (tinhaPendente && postados > 0) {
        ++l.aceitos[*l.pendente];
        // Reset before the new alarm is judged, because that alarm may become the pending one
        // further down.
        l.pendente.reset();
        ++e.pendentesEnviados;
        --postados;
    }
    // The balloon is the sign of success a user would see; it is compared with the row count below
    // as an independent witness.
    const bool confirmado = !erro && l.tela.baloes > baloes;
    if (confirmado) {
        ++e.confirmados;
        e.latConfirmados.push_back(latencia);
        ++l.confirmados[l.relogio.chave()];
        ++l.aceitos[l.relogio.chave()];
        // With the pending record's row already taken off, exactly one must remain.
        if (postados != 1)
            ++e.incoerentes;
        return;
    }
    ++e.falhos;
    e.latFalhos.push_back(latencia);
    // If the clock was not read, an older pending record keeps its key. If it was read and the
    // query now holds a record, that record is this alarm, and its key replaces the one cleared
    // above. A failure that leaves nothing pending is only counted.
    if (!l.relogio.lida)
        ++e.naoCompostos;
    else if (q.temPendente())
        l.pendente = l.relogio.chave();
}

// Runs the script and blocks until it ends. Returns its exit code, or -1 if it could not be
// started or was ended by a signal.
int rodarScript(const TOpcoes& o, const char* comando)
{
    const char* argv[] = {o.testdb.constData(), comando, o.arquivoEnv.constData(), nullptr};
    pid_t pid = 0;
    // posix_spawn does not search PATH, so testdb has to be a path. The cast only fits the C
    // signature; the strings are not modified.
    if (posix_spawn(&pid, o.testdb.constData(), nullptr, nullptr, const_cast<char**>(argv),
                    environ) != 0) {
        return -1;
    }
    int estado = 0;
    waitpid(pid, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

// A fresh server starts with the default of 151 connections: too few for one per store.
bool garantirConexoes(int minimo)
{
    // Also serves as the wait for a server that is coming up: up to 50 attempts with 100 ms
    // between them, about 5 s when connections are refused at once.
    for (int tentativa = 0; tentativa < 50; ++tentativa) {
        try {
            apoio::TMysql m = apoio::conectarBare(apoio::parametrosRoot(), 5);
            const auto v = apoio::executarBare(m.get(), "SELECT @@max_connections");
            // The limit is only raised. With 500 stores the callers ask for 550, which leaves 50
            // for root and other links. SET GLOBAL does not outlast a restart, so derrubar calls
            // this again after each one.
            if (v.at(0).at(0).toInt() < minimo) {
                apoio::executarBare(m.get(),
                                    "SET GLOBAL max_connections = " + QByteArray::number(minimo));
            }
            return true;
        } catch (const EErroBanco&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return false;
}

// The status is 0 on success, -2 if the server could not be reached afterwards, and otherwise what
// rodarScript returned.
struct TQueda {
    double inicio = 0; // seconds into the alarm phase
    double fim = 0;
    int status = 0;
};

// Takes the server down at even steps of the run's progress, from a thread of its own.
void derrubar(const TOpcoes& o, int total, const std::atomic<int>& progresso,
              const std::atomic<bool>& acabou, Relogio::time_point inicio,
              std::vector<TQueda>& quedas)
{
    // This thread opens root links through garantirConexoes, so it needs the per-thread state as
    // the workers do.
    const TThreadMysql mysqlThread;
    auto segundos = [inicio] {
        return std::chrono::duration<double>(Relogio::now() - inicio).count();
    };
    for (int j = 1; j <= o.quedas; ++j) {
        // Dividing by quedas + 1 keeps the drops away from both ends: 2000 alarms and 2 drops give
        // marks at 666 and 1333.
        const int marco = total * j / (o.quedas + 1);
        // Stores that did not log in add nothing to progresso, so a mark may not be reached;
        // acabou is what lets the loop end then.
        while (progresso.load() < marco && !acabou.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (acabou.load())
            return;
        TQueda q;
        q.inicio = segundos();
        if (o.matar) {
            q.status = rodarScript(o, "kill");
            std::this_thread::sleep_for(std::chrono::duration<double>(o.pausa));
            // Resumes only if the kill succeeded, so the first failing status is the one kept.
            if (q.status == 0)
                q.status = rodarScript(o, "resume");
        } else {
            q.status = rodarScript(o, "restart");
        }
        // Taken when the script returns, before the wait for a root link, so that wait is not part
        // of the reported time.
        q.fim = segundos();
        if (!garantirConexoes(o.lojas + 50))
            q.status = -2;
        quedas.push_back(q);
    }
}

// The supervisor rows, one per store, as root; returns the first store number.
int criarLojas(int n, std::vector<std::unique_ptr<TLoja>>& lojas, const TParametrosConexao& p,
               int limiteReconexoes)
{
    // Only the rows are written here, over one root link that closes on return. The stores just
    // receive their settings and do not connect yet.
    apoio::TMysql m = apoio::conectarBare(apoio::parametrosRoot());
    // Above every store of earlier runs on the same server, so their rows do not mix.
    const auto v = apoio::executarBare(
        m.get(), "SELECT GREATEST(COALESCE((SELECT MAX(IDT_LOJA) FROM supervisor_loja), 0), "
                 "COALESCE((SELECT MAX(IDT_LOJA) FROM panico), 0))");
    // A highest number of 37 gives 38; two empty tables give 0 through COALESCE and so 1. The
    // numbers run on without gaps, which lets linhasNoServidor select them by range.
    const int base = v.at(0).at(0).toInt() + 1;
    const QByteArray rodada = apoio::textoAleatorio(4);
    QByteArray sql;
    for (int i = 0; i < n; ++i) {
        auto l = std::make_unique<TLoja>();
        l->numero = base + i;
        l->usuario = QStringLiteral("carga%1_").arg(l->numero) + QString::fromLatin1(rodada);
        l->senha = QString::fromLatin1(apoio::textoAleatorio(12));
        l->dm.Conexao.setParametros(p);
        // A negative value leaves the limit that the connection object came with.
        if (limiteReconexoes >= 0)
            l->dm.Conexao.limiteReconexoes = limiteReconexoes;
        // An empty text marks the start of a batch and gets the INSERT head; later rows are joined
        // to it by commas.
        if (sql.isEmpty())
            sql = "INSERT INTO supervisor_loja (IDT_CLIENTE, IDT_LOJA, NOME, USERNOME, USERSENHA) "
                  "VALUES ";
        else
            sql += ", ";
        sql += "(1, " + QByteArray::number(l->numero) + ", " +
               apoio::literalBare(m.get(), "Loja " + QByteArray::number(l->numero)) + ", " +
               apoio::literalBare(m.get(), l->usuario.toLatin1()) + ", " +
               apoio::literalBare(m.get(), l->senha.toLatin1()) + ')';
        lojas.push_back(std::move(l));
        // Sends 200 rows per statement and whatever is left at the last store: 500 stores go as
        // 200, 200 and 100. The clear makes the next row begin a new statement.
        if (i % 200 == 199 || i == n - 1) {
            apoio::executarBare(m.get(), sql);
            sql.clear();
        }
    }
    return base;
}

// Rows of panico per store and composed time.
std::map<int, std::map<std::string, int>> linhasNoServidor(int primeira, int ultima)
{
    // A time-out of 120 s instead of the usual 30 leaves room for grouping a large table.
    apoio::TMysql m = apoio::conectarBare(apoio::parametrosRoot(), 120);
    const auto v = apoio::executarBare(
        m.get(), "SELECT IDT_LOJA, CONCAT(DATA, ' ', HORA), COUNT(*) FROM panico "
                 "WHERE IDT_LOJA BETWEEN " +
                     QByteArray::number(primeira) + " AND " + QByteArray::number(ultima) +
                     " GROUP BY IDT_LOJA, DATA, HORA");
    // A store without rows has no entry at all, so callers must handle a failed find.
    std::map<int, std::map<std::string, int>> linhas;
    for (const auto& l : v)
        linhas[l.at(0).toInt()][l.at(1).toStdString()] = l.at(2).toInt();
    return linhas;
}

double ms(double us)
{
    return us / 1000;
}

void imprimirErros(const TEstatisticas& e)
{
    for (const auto& [codigo, par] : e.erros)
        std::printf("  error %d x %d: %s\n", codigo, par.first, qPrintable(par.second));
}

// Runs in phases: create the stores, log them in, fire the alarms while derrubar takes the server
// down, then compare what the stores noted with the rows in panico. Returns 0 if nothing is
// missing, 1 if the checks or a drop failed, and 2 if the run could not start.
int carga(const TOpcoes& o)
{
    const TParametrosConexao p = apoio::parametrosPrograma();
    // Checked before anything is written, so a run that cannot restart the server leaves no rows
    // behind.
    if (o.quedas > 0 && o.arquivoEnv.isEmpty()) {
        std::fprintf(stderr, "no env file to restart the server with: run it through "
                             "scripts/testdb run, or give --env FILE\n");
        return 2;
    }
    if (!garantirConexoes(o.lojas + 50)) {
        std::fprintf(stderr, "cannot reach the server as root\n");
        return 2;
    }
    std::vector<std::unique_ptr<TLoja>> lojas;
    const int base = criarLojas(o.lojas, lojas, p, o.reconexoes);
    // A thread beyond the number of stores would have none to serve.
    const int nThreads = std::max(1, std::min(o.threads, o.lojas));
    std::printf("bench_carga: %d stores x %d alarms, %d threads, %s, %d %s of the server\n",
                o.lojas, o.alarmes, nThreads,
                o.duracao > 0 ? qPrintable(QStringLiteral("alarms spread over %1 s").arg(o.duracao))
                              : "no pacing",
                o.quedas, o.matar ? "SIGKILLs" : "restarts");
    // The script inherits stdout and writes to it directly; flushing now keeps this heading ahead
    // of its output.
    std::fflush(stdout);

    // Each store belongs to one thread for the whole run: the data module is not shared.
    auto emThreads = [&](auto&& trabalho) {
        // Sized before the threads start, so the reference each one gets stays valid. The vector
        // must not grow while they run.
        std::vector<TEstatisticas> porThread(static_cast<size_t>(nThreads));
        std::vector<std::thread> threads;
        for (int t = 0; t < nThreads; ++t) {
            // t is captured by value because the loop goes on changing it while the thread starts.
            threads.emplace_back([&, t] {
                const TThreadMysql mysqlThread;
                trabalho(t, porThread[size_t(t)]);
            });
        }
        TEstatisticas total;
        for (int t = 0; t < nThreads; ++t) {
            // The join comes before juntar, as the thread writes its statistics until it ends.
            threads[size_t(t)].join();
            total.juntar(porThread[size_t(t)]);
        }
        return total;
    };

    const auto t0Login = Relogio::now();
    // char rather than bool: vector<bool> packs several flags into one byte, and threads writing
    // neighbouring flags would race.
    std::vector<char> logado(lojas.size(), 0);
    TEstatisticas login = emThreads([&](int t, TEstatisticas& e) {
        // Thread t takes stores t, t + nThreads and so on: with 16 threads, thread 2 has 2, 18,
        // 34. The alarm phase uses the same stride on new threads, and the joins in between hand
        // the stores over.
        for (size_t i = size_t(t); i < lojas.size(); i += size_t(nThreads))
            logado[i] = entrar(*lojas[i], e);
    });
    const double segLogin = std::chrono::duration<double>(Relogio::now() - t0Login).count();
    std::printf("login: %d stores in %.2f s, p50 %.2f ms, p99 %.2f ms, %d failed\n",
                int(login.latLogin.size()), segLogin, ms(apoio::mediana(login.latLogin)),
                ms(apoio::percentil(login.latLogin, 0.99)), login.loginsFalhos);
    imprimirErros(login);

    const int total = o.lojas * o.alarmes;
    std::atomic<int> progresso{0};
    std::atomic<bool> acabou{false};
    std::vector<TQueda> quedas;
    // Starts 100 ms from now, so the threads can be up before the first alarm is due.
    const auto inicio = Relogio::now() + std::chrono::milliseconds(100);
    std::thread derrubador;
    if (o.quedas > 0) {
        // The thread writes quedas without a lock, so the vector may be read only after the join
        // below.
        derrubador = std::thread([&] { derrubar(o, total, progresso, acabou, inicio, quedas); });
    }
    // Alarm k of store i is due at (k + i/N) * duration / M: every store at its own pace,
    // the stores spread evenly over each round.
    const auto passo = std::chrono::duration<double>(o.duracao / o.alarmes);
    // Rounds are the outer loop and stores the inner one, so each thread meets its due times in
    // rising order and can simply sleep until the next.
    TEstatisticas alarmes = emThreads([&](int t, TEstatisticas& e) {
        for (int k = 0; k < o.alarmes; ++k) {
            for (size_t i = size_t(t); i < lojas.size(); i += size_t(nThreads)) {
                if (!logado[i])
                    continue;
                // With 20 s and 4 alarms passo is 5 s, so alarm 1 of store 250 out of 500 is due
                // at (1 + 0.5) * 5 = 7.5 s. A duration of 0 makes every alarm due at the start.
                const auto hora = inicio + std::chrono::duration_cast<Relogio::duration>(
                                               passo * (k + double(i) / double(lojas.size())));
                // Returns at once when the time has passed: a thread held up by a fail-over fires
                // its overdue alarms one after another rather than dropping them, and atrasoMaximo
                // shows how far behind it fell.
                std::this_thread::sleep_until(hora);
                e.atrasoMaximo = std::max(e.atrasoMaximo, apoio::micros(Relogio::now() - hora));
                disparar(*lojas[i], e);
                // Counts failed alarms as well, so an outage does not stop the progress that
                // triggers the next drop.
                progresso.fetch_add(1);
            }
        }
    });
    const double segAlarmes = std::chrono::duration<double>(Relogio::now() - inicio).count();
    // Must be set before the join, or the drop thread could go on waiting for a mark that will not
    // come.
    acabou = true;
    // With no drops asked for, the thread was not started, and joining it would throw.
    if (derrubador.joinable())
        derrubador.join();

    for (size_t j = 0; j < quedas.size(); ++j) {
        std::printf("%s %zu: at %.2f s, server back at %.2f s (script status %d)\n",
                    o.matar ? "SIGKILL" : "restart", j + 1, quedas[j].inicio, quedas[j].fim,
                    quedas[j].status);
    }
    int reconexoes = 0;
    int pendentesNoFim = 0;
    for (const auto& l : lojas) {
        reconexoes += l->dm.Conexao.reconexoes();
        pendentesNoFim += l->dm.unqPanico.temPendente() ? 1 : 0;
    }
    std::printf("alarms: %d fired, %d confirmed, %d failed and reported (%d of them not "
                "composed: the pending record or the query's open failed first), %d pending "
                "records sent ahead of a later alarm, %d still pending at the end\n",
                alarmes.disparados, alarmes.confirmados, alarmes.falhos, alarmes.naoCompostos,
                alarmes.pendentesEnviados, pendentesNoFim);
    imprimirErros(alarmes);
    std::printf("reconnects: %d by the fail-over (TConexao::reconexoes()), %d links made again "
                "in all (also at the alarm after a fail-over that gave up)\n",
                reconexoes, alarmes.ligacoesNovas);
    std::printf("rate %.1f alarms/s over %.2f s; behind schedule at most %.1f ms\n",
                alarmes.disparados / segAlarmes, segAlarmes, ms(alarmes.atrasoMaximo));
    const auto& lc = alarmes.latConfirmados;
    std::printf("latency of confirmed alarms: p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, max "
                "%.2f ms\n",
                ms(apoio::percentil(lc, 0.5)), ms(apoio::percentil(lc, 0.9)),
                ms(apoio::percentil(lc, 0.99)), ms(apoio::percentil(lc, 1)));
    // percentil answers 0 for an empty sample, which would read here as an instant failure.
    if (!alarmes.latFalhos.empty()) {
        std::printf("time to fail of failed alarms: p50 %.2f ms, max %.2f ms\n",
                    ms(apoio::mediana(alarmes.latFalhos)),
                    ms(apoio::percentil(alarmes.latFalhos, 1)));
    }

    // BETWEEN includes both ends: base 38 with 500 stores asks for 38 to 537.
    const auto linhas = linhasNoServidor(base, base + o.lojas - 1);
    long noServidor = 0, faltaConfirmado = 0, faltaAceito = 0, alem = 0;
    for (const auto& l : lojas) {
        const auto it = linhas.find(l->numero);
        // daLoja is a reference, so the empty case needs a map that outlives the expression; with
        // both branches of the same type, nothing is copied.
        static const std::map<std::string, int> vazio;
        const auto& daLoja = it == linhas.end() ? vazio : it->second;
        auto contar = [&daLoja](const std::string& chave) {
            const auto c = daLoja.find(chave);
            return c == daLoja.end() ? 0 : c->second;
        };
        // Compared key by key, and a surplus does not make up for a loss elsewhere: 2 confirmed
        // and 1 on the server under one key is 1 missing, even if another second has a row too
        // many.
        for (const auto& [chave, n] : l->confirmados)
            faltaConfirmado += std::max(0, n - contar(chave));
        for (const auto& [chave, n] : l->aceitos)
            faltaAceito += std::max(0, n - contar(chave));
        for (const auto& [chave, n] : daLoja) {
            noServidor += n;
            const auto a = l->aceitos.find(chave);
            // Three rows under a key with two answered INSERTs give one beyond. It is reported
            // only and does not change the exit status.
            alem += std::max(0, n - (a == l->aceitos.end() ? 0 : a->second));
        }
    }
    std::printf("server: %ld rows in panico for these stores; confirmed alarms missing: %ld; "
                "answered INSERTs missing: %ld; rows beyond the answered INSERTs (a cut-off "
                "INSERT that had arrived, sent again): %ld\n",
                noServidor, faltaConfirmado, faltaAceito, alem);
    if (alarmes.incoerentes > 0)
        std::printf("confirmed alarms that did not add one row to the query: %d\n",
                    alarmes.incoerentes);
    // Failed alarms are left out because outages are part of the run. What counts is an alarm that
    // was confirmed or answered and is not on the server.
    const bool ok = faltaConfirmado == 0 && faltaAceito == 0 && alarmes.incoerentes == 0 &&
                    login.loginsFalhos == 0;
    // A drop that went wrong fails the run even if no alarm was lost, since the intended outage
    // did not take place as asked.
    for (const auto& q : quedas)
        if (q.status != 0)
            return 1;
    return ok ? 0 : 1;
}

// One store, many alarms on one connection: what the run keeps in memory per alarm.
int sessao(const TOpcoes& o)
{
    // Uses a single store on the main thread, without drops. The steps are the same as in the load
    // run: create, log in, fire, compare with the server.
    const TParametrosConexao p = apoio::parametrosPrograma();
    std::vector<std::unique_ptr<TLoja>> lojas;
    const int base = criarLojas(1, lojas, p, o.reconexoes);
    TLoja& l = *lojas.front();
    TEstatisticas e;
    if (!entrar(l, e)) {
        imprimirErros(e);
        return 1;
    }
    disparar(l, e); // the first alarm opens the query; the figures start after it
    const long rss0 = apoio::rssKiB(), heap0 = apoio::heapEmUso();
    std::printf("bench_carga --sessao %d: one store, one connection\n", o.sessao);
    std::printf("%8s %10s %12s %10s\n", "alarms", "VmRSS KiB", "heap bytes", "rows kept");
    std::printf("%8d %10ld %12ld %10d\n", 1, rss0, heap0, l.dm.unqPanico.recordCount());
    long rss250 = 0, heap250 = 0;
    for (int i = 2; i <= o.sessao; ++i) {
        disparar(l, e);
        // Prints every 250 alarms and at the last one, so a session of 600 has rows for 250, 500
        // and 600 after the first.
        if (i % 250 == 0 || i == o.sessao) {
            const long rss = apoio::rssKiB(), heap = apoio::heapEmUso();
            // The base for the growth figures: the first 250 alarms are left out so that one-time
            // allocations do not count as growth.
            if (i == 250) {
                rss250 = rss;
                heap250 = heap;
            }
            std::printf("%8d %10ld %12ld %10d\n", i, rss, heap, l.dm.unqPanico.recordCount());
        }
    }
    const long rssN = apoio::rssKiB(), heapN = apoio::heapEmUso();
    // A session of 1000 averages over 750 alarms; with 250 or fewer there is nothing to divide by
    // and the line is left out. VmRSS is in KiB, hence the factor 1024.
    const int n = o.sessao - 250;
    if (n > 0) {
        std::printf("growth per alarm from alarm 250 on: heap %.0f bytes, VmRSS %.0f bytes\n",
                    double(heapN - heap250) / n, double(rssN - rss250) * 1024 / n);
    }
    // A kept row: one QVariant per declared field in a block of its own, and its slot in
    // the query's vector of rows, whose capacity doubles.
    const size_t campos = l.dm.unqPanico.campos().size() * sizeof(QVariant);
    // Worked out from the type sizes alone, to set beside the measured growth. Memory that the
    // values hold outside their QVariant is not included.
    std::printf("a kept row by its sizes: %zu bytes of fields (+ malloc's 16) and a %zu-byte "
                "slot in the row vector\n",
                campos, sizeof(std::vector<QVariant>));
    std::printf("latency p50 %.3f ms, p99 %.3f ms; %d failed\n",
                ms(apoio::mediana(e.latConfirmados)), ms(apoio::percentil(e.latConfirmados, 0.99)),
                e.falhos);
    imprimirErros(e);

    const auto linhas = linhasNoServidor(base, base);
    const auto it = linhas.find(base);
    const std::map<std::string, int> daLoja =
        it == linhas.end() ? std::map<std::string, int>{} : it->second;
    long noServidor = 0, falta = 0;
    for (const auto& [chave, c] : daLoja)
        noServidor += c;
    for (const auto& [chave, c] : l.confirmados) {
        const auto s = daLoja.find(chave);
        // The same rule as in carga: losses are counted per key and not offset by other rows.
        falta += std::max(0, c - (s == daLoja.end() ? 0 : s->second));
    }
    std::printf("server: %ld rows, confirmed alarms missing: %ld\n", noServidor, falta);
    // No outage is staged here, so a failed alarm also fails the run, unlike in carga.
    return falta == 0 && e.falhos == 0 ? 0 : 1;
}

// Does not return, which lets the readers in lerOpcoes call it in place of giving a value.
[[noreturn]] void uso(const char* programa)
{
    std::fprintf(stderr,
                 "usage: %s [--lojas N] [--alarmes M] [--threads T] [--duracao S] "
                 "[--quedas K] [--kill [--pausa S]] [--reconexoes N] [--env FILE]\n"
                 "       [--testdb PATH]\n"
                 "       %s --sessao N\n"
                 "run it as scripts/testdb run -- %s ...\n",
                 programa, programa, programa);
    std::exit(2);
}

TOpcoes lerOpcoes(int argc, char** argv)
{
    TOpcoes o;
    // The variable is only the default; --env replaces it. The script's path is likewise preset
    // from the source directory fixed at build time.
    o.arquivoEnv = qgetenv("MIRAVO_TESTDB_ENV");
    o.testdb = MIRAVO_SOURCE_DIR "/scripts/testdb";
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        // Advances i past the value, so the loop does not take it for an option. An option at the
        // end of the line without a value leads to the usage text.
        auto valor = [&]() -> QByteArray {
            if (i + 1 >= argc)
                uso(argv[0]);
            return argv[++i];
        };
        auto inteiro = [&] {
            bool ok = false;
            const int n = valor().toInt(&ok);
            // The whole text must be a number: 12x and -1 are both refused. The -1 of reconexoes
            // can thus only come from leaving the option out.
            if (!ok || n < 0)
                uso(argv[0]);
            return n;
        };
        auto real = [&] {
            bool ok = false;
            const double d = valor().toDouble(&ok);
            if (!ok || d < 0)
                uso(argv[0]);
            return d;
        };
        if (a == "--lojas")
            o.lojas = inteiro();
        else if (a == "--alarmes")
            o.alarmes = inteiro();
        else if (a == "--threads")
            o.threads = inteiro();
        else if (a == "--duracao")
            o.duracao = real();
        else if (a == "--quedas")
            o.quedas = inteiro();
        else if (a == "--kill")
            o.matar = true;
        else if (a == "--pausa")
            o.pausa = real();
        else if (a == "--reconexoes")
            o.reconexoes = inteiro();
        else if (a == "--sessao")
            o.sessao = inteiro();
        else if (a == "--env")
            o.arquivoEnv = valor();
        else if (a == "--testdb")
            o.testdb = valor();
        else
            uso(argv[0]);
    }
    // carga divides by the number of alarms and of stores, so neither may be 0; quedas may.
    if (o.lojas < 1 || o.alarmes < 1 || o.threads < 1)
        uso(argv[0]);
    // Only a note: the run goes on with the options as given.
    if (o.duracao == 0 && o.quedas > 0 && o.sessao == 0) {
        std::fprintf(stderr, "note: without pacing the alarms after a restart's start all meet "
                             "the server down; --quedas 0 measures the rate alone\n");
    }
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const TOpcoes o = lerOpcoes(argc, argv);
    // Before any thread: the library's set-up is not thread-safe.
    if (mysql_library_init(0, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "mysql_library_init failed\n");
        return 2;
    }
    int rc = 0;
    try {
        // Both runs keep their stores and links in local variables, so these are closed on return
        // or by unwinding, before mysql_library_end below.
        rc = o.sessao > 0 ? sessao(o) : carga(o);
    } catch (const EErroBanco& e) {
        std::fprintf(stderr, "%s (%d)\n", qPrintable(e.texto()), e.codigo());
        // Sets a run stopped by a database error apart from status 1, which a finished run gives
        // when its checks fail.
        rc = 2;
    }
    mysql_library_end();
    return rc;
}
