#pragma once

#include <QString>
#include <optional>

// The connection password in the session's keyring (the Secret Service: GNOME Keyring,
// KeePassXC, KWallet's Secret Service), through libsecret, which is loaded on first use: it
// brings GIO and its kin, and a start-up needs none of them. Every call is synchronous and
// waits in a GLib main context of its own, never in Qt's: reading happens inside a connect,
// on the user-interface thread and in the middle of a data operation, and no tray command or
// other Qt event may be delivered meanwhile.
namespace TChaveiro {

// The entry's service and key, as QtKeychain wrote them for earlier versions; the key names
// the account it opens.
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

// Stores the password in the keyring's default collection, in place of the entry that an
// earlier version or secret-tool wrote, and reads it back the way a connect will. Empty on
// success, else why it failed. A locked keyring's unlock prompt is waited for until it is
// answered or dismissed.
QString gravarSenha(const QString& chave, const QString& senha);
QString apagarSenha(const QString& chave);

} // namespace TChaveiro
