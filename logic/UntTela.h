#pragma once

#include <QString>

enum class TIconeBalao { bfNone, bfInfo, bfWarning, bfError };

// What the login and the alarm do on screen; the shell implements it, tests record it.
class ITela {
public:
    virtual ~ITela() = default;
    // A modal box with one OK; returns when it is dismissed.
    virtual void mostrarMensagem(const QString& texto) = 0;
    // imgLogIn visible and imgLogOff hidden, or the other way round.
    virtual void mostrarStatusLogado(bool logado) = 0;
    // A plain hide of the main window: no minimise, no balloon.
    virtual void esconderJanela() = 0;
    // The balloon keeps what was last set.
    virtual void definirBalao(TIconeBalao icone, const QString& titulo, const QString& texto) = 0;
    virtual void mostrarBalao() = 0;
};
