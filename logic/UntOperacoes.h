#pragma once

#include "UntEstadoLogin.h"
#include "UntRelogio.h"
#include "UntTela.h"

#include <QString>

class TDMPrincipal;

// The supervisor login behind the button "Efetuar Login". Errors propagate to the caller.
void efetuarLogin(TDMPrincipal& dm, TEstadoLogin& estado, ITela& tela, const QString& usuario,
                  const QString& senha);

// The panic alarm behind the tray's double-click and "PÂNICO". Errors propagate; the
// balloon is shown only after the row was stored.
void acionarPanico(TDMPrincipal& dm, const TEstadoLogin& estado, ITela& tela,
                   const IRelogio& relogio);
