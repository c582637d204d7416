// Starts a tray program and reports when the tray host has docked its icon, and its memory.
//
//   bench_inicio_bandeja [--depois MS] [--mapas FILE] PROGRAM [ARG...]
//
// Prints "microseconds VmHWM-kB VmHWM-kB-later": the time from just before the program is
// spawned until one of its windows sits, mapped, in a parent other than the root and without
// WM_STATE (docked by the tray host rather than framed by the window manager); VmHWM from
// /proc at that moment and again MS milliseconds later (500), when --mapas copies the
// program's /proc/PID/smaps to FILE. Then the program is ended.
// Windows are found through the root's CreateNotify and their state polled every 0.5 ms.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

double agora()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long picoKb(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string linha;
    while (std::getline(f, linha)) {
        if (linha.rfind("VmHWM:", 0) == 0)
            return std::strtol(linha.c_str() + 6, nullptr, 10);
    }
    return -1;
}

template <typename T> std::unique_ptr<T, decltype(&std::free)> resposta(T* r)
{
    return {r, &std::free};
}

xcb_atom_t atomo(xcb_connection_t* c, const char* nome)
{
    auto r = resposta(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(nome)), nome), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

struct TX {
    xcb_connection_t* c;
    xcb_window_t raiz;
    xcb_atom_t pidAtom;
    xcb_atom_t wmState;
};

// The window's _NET_WM_PID, or 0.
uint32_t pidDe(const TX& x, xcb_window_t w)
{
    auto r = resposta(xcb_get_property_reply(
        x.c, xcb_get_property(x.c, 0, w, x.pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || xcb_get_property_value_length(r.get()) < 4)
        return 0;
    return *static_cast<uint32_t*>(xcb_get_property_value(r.get()));
}

bool encaixada(const TX& x, xcb_window_t w)
{
    auto atributos =
        resposta(xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, w), nullptr));
    if (!atributos || atributos->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    auto arvore = resposta(xcb_query_tree_reply(x.c, xcb_query_tree(x.c, w), nullptr));
    if (!arvore || arvore->parent == x.raiz)
        return false;
    auto estado = resposta(xcb_get_property_reply(
        x.c, xcb_get_property(x.c, 0, w, x.wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr));
    return !estado || estado->type == XCB_ATOM_NONE;
}

} // namespace

int main(int argc, char* argv[])
{
    int depoisMs = 500;
    const char* mapas = nullptr;
    int a = 1;
    for (; a + 1 < argc; a += 2) {
        if (std::strcmp(argv[a], "--depois") == 0)
            depoisMs = std::atoi(argv[a + 1]);
        else if (std::strcmp(argv[a], "--mapas") == 0)
            mapas = argv[a + 1];
        else
            break;
    }
    if (a >= argc) {
        std::fprintf(stderr, "usage: %s [--depois MS] [--mapas FILE] PROGRAM [ARG...]\n", argv[0]);
        return 2;
    }

    TX x{};
    x.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x.c)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    x.raiz = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;
    x.pidAtom = atomo(x.c, "_NET_WM_PID");
    x.wmState = atomo(x.c, "WM_STATE");
    const uint32_t mascara = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.c, x.raiz, XCB_CW_EVENT_MASK, &mascara);
    xcb_flush(x.c);

    pid_t filho = 0;
    const double t0 = agora();
    if (const int erro = posix_spawnp(&filho, argv[a], nullptr, nullptr, argv + a, environ)) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[a], std::strerror(erro));
        return 2;
    }

    std::vector<xcb_window_t> candidatas;
    double t1 = 0;
    const double limite = t0 + 30;
    while (t1 == 0 && agora() < limite) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(x.c)) {
            if ((e->response_type & 0x7f) == XCB_CREATE_NOTIFY)
                candidatas.push_back(reinterpret_cast<xcb_create_notify_event_t*>(e)->window);
            std::free(e);
        }
        for (auto w = candidatas.begin(); w != candidatas.end();) {
            const uint32_t dono = pidDe(x, *w);
            if (dono != 0 && dono != uint32_t(filho)) {
                w = candidatas.erase(w); // another program's window
                continue;
            }
            if (dono != 0 && encaixada(x, *w)) {
                t1 = agora();
                break;
            }
            ++w;
        }
        if (t1 == 0) {
            int estado = 0;
            if (waitpid(filho, &estado, WNOHANG) == filho) {
                std::fprintf(stderr, "the program ended before its icon was docked\n");
                return 1;
            }
            usleep(500);
        }
    }
    if (t1 == 0) {
        std::fprintf(stderr, "no docked icon within 30 s\n");
        kill(filho, SIGKILL);
        waitpid(filho, nullptr, 0);
        return 1;
    }
    const long pico = picoKb(filho);
    usleep(static_cast<useconds_t>(depoisMs) * 1000);
    const long picoDepois = picoKb(filho);
    if (mapas) {
        std::ifstream de("/proc/" + std::to_string(filho) + "/smaps");
        std::ofstream para(mapas);
        para << de.rdbuf();
    }
    std::printf("%.0f %ld %ld\n", (t1 - t0) * 1e6, pico, picoDepois);
    std::fflush(stdout);

    kill(filho, SIGTERM);
    int estado = 0;
    waitpid(filho, &estado, 0);
    xcb_disconnect(x.c);
    return 0;
}
