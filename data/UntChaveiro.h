#pragma once

#include <QString>
#include <optional>

// The connection password in the session's keyring (the Secret Service: GNOME Keyring,
// KeePassXC, KWallet's Secret Service). Saving goes through QtKeychain; reading happens
// inside a connect, on the user-interface thread and in the middle of a data operation, so
// it is synchronous and runs no Qt event loop that could deliver another tray command.
namespace TChaveiro {

// QtKeychain's service and key of the entry; the key names the account it opens.
QString servico();
QString chave(const QString& usuario, const QString& servidor, int porta);

struct TLeitura {
    std::optional<QString> senha;
    // Without a password: why, in Portuguese (no entry, or the keyring's own error).
    QString motivo;
    // True when the keyring answered; false when none could be reached or it stayed locked.
    bool respondeu = false;
};

TLeitura lerSenha(const QString& chave);

// Stores the password through QtKeychain, never with its plain-text fallback, and reads it
// back the way a connect will: a backend that kept it elsewhere counts as a failure.
// Empty on success, else why it failed. Waits for the job without user input events.
QString gravarSenha(const QString& chave, const QString& senha);
QString apagarSenha(const QString& chave);

} // namespace TChaveiro
