/*
 * Scans the arguments once, from left to right, and either answers on standard output and leaves
 * an exit status in sair, or returns the mode to run in.
 */
#include "UntLinhaComando.h"

#include <cstdio>
#include <cstring>

#ifndef MIRAVO_VERSAO
#define MIRAVO_VERSAO "0"
#endif

namespace {

const char ajuda[] =
    "Uso: MIRAVO_LOJAS_PC [--conexao | --help | --version]\n"
    "MIRAVO Lojista: o alarme de pânico da loja, na área de notificação.\n"
    "\n"
    "  (sem argumentos)  inicia o programa na área de notificação\n"
    "  --conexao         abre o diálogo de conexão com o banco de dados central\n"
    "  --help            mostra esta ajuda\n"
    "  --version         mostra a versão\n"
    "\n"
    "A conexão vem da seção [Conexao] de ~/.config/DUNOVA/MIRAVO_LOJAS_PC.conf, sobre\n"
    "/etc/xdg/DUNOVA/MIRAVO_LOJAS_PC.conf; a senha, do chaveiro da sessão ou do arquivo\n"
    "indicado em ArquivoSenha.\n";

} // namespace

TLinhaComando lerLinhaComando(int argc, char* argv[])
{
    TLinhaComando r;
    // Index 0 is the program's own name. The first --help, -h or --version ends the scan, so
    // "--conexao --help" prints the help and returns status 0, while --conexao sets the mode and
    // lets the scan go on.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(ajuda, stdout);
            r.sair = 0;
            return r;
        }
        if (std::strcmp(a, "--version") == 0) {
            std::printf("MIRAVO_LOJAS_PC %s\n", MIRAVO_VERSAO);
            r.sair = 0;
            return r;
        }
        if (std::strcmp(a, "--conexao") == 0)
            r.modo = TModoExecucao::conexao;
    }
    return r;
}
