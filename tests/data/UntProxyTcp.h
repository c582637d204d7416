#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A TCP relay on 127.0.0.1 between the program and the server, on a thread of its own (the
// data layer blocks the test's thread), that can cut or freeze the links it carries.
class TProxyTcp {
public:
    enum class TCorte {
        nenhum,
        antesDeEnviar,  // the next client packet is dropped and the link cut
        depoisDeEnviar, // the next client packet reaches the server, its answer is dropped
    };

    explicit TProxyTcp(int portaDestino);
    ~TProxyTcp();
    TProxyTcp(const TProxyTcp&) = delete;
    TProxyTcp& operator=(const TProxyTcp&) = delete;

    int porta() const { return m_porta; }
    void cortarTudo();              // closes every link now
    void cortarNoProximo(TCorte c); // arms a cut on the next client packet
    void congelar(bool congelado);  // stops relaying without closing
    int ligacoes() const { return m_ligacoes; }

private:
    struct TPar {
        int cliente;
        int servidor;
        bool aguardandoResposta = false; // a cut after the packet went through
    };
    void laco();
    void fechar(TPar& p);

    int m_portaDestino;
    int m_escuta = -1;
    int m_porta = 0;
    int m_acordar[2] = {-1, -1};
    std::atomic<bool> m_parar{false};
    std::atomic<bool> m_congelado{false};
    std::atomic<bool> m_cortarTudo{false};
    std::atomic<TCorte> m_corte{TCorte::nenhum};
    std::atomic<int> m_ligacoes{0};
    std::vector<TPar> m_pares;
    std::thread m_thread;
};
