#pragma once

#include <optional>

enum class TModoExecucao { bandeja, conexao };

struct TLinhaComando {
    TModoExecucao modo = TModoExecucao::bandeja;
    // Set when the program has answered already and ends with this status.
    std::optional<int> sair;
};

// Read before the application object exists: --help and --version answer on the terminal,
// without a display. Other arguments are left to Qt.
TLinhaComando lerLinhaComando(int argc, char* argv[]);
