/*
 * Relays bytes between local clients and a server port on the loopback address, using one thread
 * that polls the sockets. The constructor opens the listener and a wake-up pipe, then starts the
 * thread. The control methods set atomic flags, and those that must act at once also write a byte
 * to the pipe to end the current poll. The list of links belongs to the relay thread until the
 * destructor has joined it, so it needs no lock.
 */
#include "UntProxyTcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopback(int porta)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(porta));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

} // namespace

TProxyTcp::TProxyTcp(int portaDestino)
    : m_portaDestino(portaDestino)
{
    m_escuta = ::socket(AF_INET, SOCK_STREAM, 0);
    const int sim = 1;
    ::setsockopt(m_escuta, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in a = loopback(0);
    if (::bind(m_escuta, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_escuta, 16) != 0)
        throw std::runtime_error("proxy: cannot listen on 127.0.0.1");
    // The bind asked for port 0, which lets the kernel choose a free one, so the real number has
    // to be read back for porta().
    socklen_t n = sizeof a;
    ::getsockname(m_escuta, reinterpret_cast<sockaddr*>(&a), &n);
    m_porta = ntohs(a.sin_port);
    if (::pipe(m_acordar) != 0)
        throw std::runtime_error("proxy: pipe");
    // Started last, because laco() polls the pipe and the listener from its first pass.
    m_thread = std::thread([this] { laco(); });
}

TProxyTcp::~TProxyTcp()
{
    // The flag goes up before the byte, so the thread sees it on waking. The links are closed here
    // only after the join, when nobody else uses the list.
    m_parar = true;
    [[maybe_unused]] auto r = ::write(m_acordar[1], "x", 1);
    m_thread.join();
    for (TPar& p : m_pares)
        fechar(p);
    ::close(m_escuta);
    ::close(m_acordar[0]);
    ::close(m_acordar[1]);
}

void TProxyTcp::cortarTudo()
{
    m_cortarTudo = true;
    [[maybe_unused]] auto r = ::write(m_acordar[1], "x", 1);
    // Wait until the relay thread has done it, so the test's next step sees a dead link.
    while (m_cortarTudo)
        std::this_thread::yield();
}

void TProxyTcp::cortarNoProximo(TCorte c)
{
    // No wake-up is needed: the loop reads this value only after a client's socket has become
    // readable, and it stays armed until then.
    m_corte = c;
}

void TProxyTcp::congelar(bool congelado)
{
    m_congelado = congelado;
    // Ends the current poll, so that the next pass rebuilds its list of watched sockets with the
    // new setting.
    [[maybe_unused]] auto r = ::write(m_acordar[1], "x", 1);
}

void TProxyTcp::fechar(TPar& p)
{
    if (p.cliente >= 0) {
        // An RST, as when a router drops the link, rather than an orderly close.
        linger l{1, 0};
        ::setsockopt(p.cliente, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(p.cliente);
    }
    if (p.servidor >= 0)
        ::close(p.servidor);
    // The -1 marks the pair as closed: a second call does nothing, and the relay loop removes the
    // pair at the end of its pass.
    p.cliente = p.servidor = -1;
}

void TProxyTcp::laco()
{
    char buf[65536];
    while (!m_parar) {
        if (m_cortarTudo) {
            for (TPar& p : m_pares)
                fechar(p);
            m_pares.clear();
            // Lowered only after the links are closed, since cortarTudo() spins until this turns
            // false.
            m_cortarTudo = false;
        }
        std::vector<pollfd> fds{{m_acordar[0], POLLIN, 0}, {m_escuta, POLLIN, 0}};
        if (!m_congelado) {
            for (const TPar& p : m_pares) {
                fds.push_back({p.cliente, POLLIN, 0});
                fds.push_back({p.servidor, POLLIN, 0});
            }
        }
        const size_t vigiados = m_congelado ? 0 : m_pares.size();
        // With no wake-up byte the loop still looks at its flags about every 200 ms. A timeout or
        // a failed poll starts a new pass.
        if (::poll(fds.data(), fds.size(), 200) <= 0)
            continue;
        if (fds[0].revents & POLLIN) [[maybe_unused]]
            auto r = ::read(m_acordar[0], buf, sizeof buf);
        if (fds[1].revents & POLLIN) {
            const int c = ::accept(m_escuta, nullptr, nullptr);
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = loopback(m_portaDestino);
            // A link is recorded and counted only once the server side is connected. If that
            // fails, the client is closed again.
            if (c >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                const int sim = 1;
                ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &sim, sizeof sim);
                ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &sim, sizeof sim);
                m_pares.push_back({c, s});
                ++m_ligacoes;
            } else {
                if (c >= 0)
                    ::close(c);
                ::close(s);
            }
        }
        if (m_congelado)
            continue;
        // Only the pairs that were in this poll; a link accepted just now waits for the next.
        for (size_t i = 0; i < vigiados; ++i) {
            TPar& p = m_pares[i];
            // Entries 0 and 1 are the pipe and the listener, so pair 0 has entries 2 and 3, and
            // pair 1 has 4 and 5.
            const pollfd& fc = fds[2 + 2 * i];
            const pollfd& fs = fds[3 + 2 * i];
            if (fc.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.cliente, buf, sizeof buf, 0);
                // Reading and disarming in one step makes an armed cut strike once, on whichever
                // link's client is read first.
                const TCorte corte = m_corte.exchange(TCorte::nenhum);
                if (n <= 0 || corte == TCorte::antesDeEnviar) {
                    fechar(p);
                    continue;
                }
                ::send(p.servidor, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
                if (corte == TCorte::depoisDeEnviar)
                    p.aguardandoResposta = true;
            }
            if (p.servidor >= 0 && (fs.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(p.servidor, buf, sizeof buf, 0);
                if (n <= 0 || p.aguardandoResposta) {
                    fechar(p);
                    continue;
                }
                ::send(p.cliente, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
        }
        // Done after the loop, because removing a pair inside it would shift the later ones away
        // from their poll entries.
        std::erase_if(m_pares, [](const TPar& p) { return p.cliente < 0; });
    }
}
