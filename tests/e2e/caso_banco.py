"""What the end-to-end tests against a server share: the server of e2e_alarme, a database
and an account per test, the program pointed at them (or at a relay in front of them), the
rows of `panico` and the program's boxes and balloon."""

import os
import subprocess
import unittest

import desktop as d
import e2e_alarme as alarme

TITULO = alarme.TITULO
NAO_LOCALIZADO = alarme.NAO_LOCALIZADO
NAO_LOGADO = alarme.NAO_LOGADO
ENVIADA = alarme.ENVIADA
digitar = alarme.digitar


class TCasoBanco(unittest.TestCase):
    """One server for the class; per test a database with supervisor 'ana' (client 7, store
    42) and an account of its own. The helpers of e2e_alarme, without its tests."""

    setUp = alarme.TstAlarme.setUp
    tearDown = alarme.TstAlarme.tearDown
    abrir_janela = alarme.TstAlarme.abrir_janela
    fechar_caixa = alarme.TstAlarme.fechar_caixa
    caixas = alarme.TstAlarme.caixas

    @classmethod
    def setUpClass(cls):
        cls.servidor = alarme.Servidor()

    @classmethod
    def tearDownClass(cls):
        cls.servidor.parar()

    def sql(self, comando):
        return self.servidor.sql(comando, self.banco)

    def supervisor(self, usuario, senha, loja, cliente=7, nome=None):
        def texto(t):
            return "'" + t.replace("\\", "\\\\").replace("'", "''") + "'"
        self.sql("INSERT INTO supervisor_loja (IDT_CLIENTE, IDT_LOJA, NOME, USERNOME, USERSENHA) "
                 f"VALUES ({cliente}, {loja}, {texto(nome or usuario)}, {texto(usuario)}, "
                 f"{texto(senha)})")

    def programa(self, porta=None, ambiente=None):
        """As e2e_alarme's, with TLS off so that a relay sees the statements."""
        return alarme.TstAlarme.programa(self, porta, ambiente, extra="TLS=desligado\n")

    # The table -------------------------------------------------------------------------

    def alarmes(self):
        """[(IDT_PANICO, IDT_LOJA, 'date time')] of panico, oldest first."""
        return [(int(i), int(loja), quando) for i, loja, quando in self.sql(
            "SELECT IDT_PANICO, IDT_LOJA, TIMESTAMP(DATA, HORA) FROM panico ORDER BY IDT_PANICO")]

    def esperar_alarmes(self, n):
        return d.esperar(lambda: len(self.alarmes()) == n and self.alarmes(), f"{n} rows in panico",
                         estado=lambda: f"{len(self.alarmes())} rows")

    # The login page --------------------------------------------------------------------

    def campo(self, janela, qual):
        """Clicks into the user name ("usuario") or password ("senha") edit."""
        i = d.info(janela)
        y = {"usuario": 55, "senha": 135}[qual] + 16
        d.mover_mouse(i["x"] + 3 + 178, i["y"] + 30 + y)
        d._x("xdotool", "click", "1")

    def escrever(self, janela, qual, texto, colar):
        self.campo(janela, qual)
        d.teclas("ctrl+a", "BackSpace")
        if not texto:
            return
        if colar:
            # Through the clipboard, as a person pastes a long or foreign text.
            subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=texto.encode(),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            d.esperar(lambda: d.area_de_transferencia() == texto, "the text on the clipboard")
            d.teclas("ctrl+v")
        else:
            digitar(texto)

    def tentar(self, p, usuario, senha, colar=False):
        """Fills in both edits and clicks "Efetuar Login"; the window."""
        janela = self.abrir_janela(p)
        d.ativar(janela)
        self.escrever(janela, "usuario", usuario, colar)
        self.escrever(janela, "senha", senha, colar)
        i = d.info(janela)
        d.mover_mouse(i["x"] + 3 + 178, i["y"] + 30 + 174 + 33)
        d._x("xdotool", "click", "1")
        return janela

    def entrar(self, p, usuario="ana", senha="Senha-Forte1"):
        """A login that succeeds: the window hides and no box comes."""
        janela = self.tentar(p, usuario, senha)
        d.esperar(lambda: not d.info(janela)["mapeada"] or self.caixas(p),
                  "the window to hide after the login")
        self.sem_caixa(p)

    # Boxes and alarms ------------------------------------------------------------------

    def sem_caixa(self, p):
        caixas = self.caixas(p)
        if caixas:
            texto = d.texto_da_caixa(caixas[0])
            self.fail(f"unexpected box: {texto!r}")

    def disparar(self, p):
        """A double-click on the tray icon, the pointer then away so the balloon can go."""
        d.esperar(lambda: not d.balao(p.pid, ENVIADA), "the last balloon to go")
        d.pausa_entre_cliques()
        d.clicar(p.esperar_icone(), 1, vezes=2)
        d.mover_mouse(100, 400)

    def alarme_confirmado(self, p):
        """An alarm that the program confirms: the balloon, and no box."""
        self.disparar(p)
        d.esperar(lambda: d.balao(p.pid, ENVIADA) or self.caixas(p), "the confirmation balloon")
        self.sem_caixa(p)

    def alarme_recusado(self, p, limite=d.LIMITE):
        """An alarm that ends in the error report; its text. No balloon came before it."""
        self.disparar(p)
        caixa = d.esperar(lambda: next((w for w in self.caixas(p) if d.nome(w) == TITULO), None),
                          "the error report", limite=limite)
        self.assertIsNone(d.balao(p.pid, ENVIADA), "a balloon for an alarm that failed")
        texto = d.texto_da_caixa(caixa)
        self.fechar_caixa(p, caixa)
        self.assertTrue(p.vivo(), "the program ended after the error report")
        return texto


def ids_da_conta(caso):
    """Server thread ids of the test account's links."""
    return [int(l[0]) for l in caso.servidor.sql(
        f"SELECT ID FROM information_schema.PROCESSLIST WHERE USER = '{caso.conta}'")]


def testdb(servidor, comando):
    r = subprocess.run([alarme.TESTDB, comando, servidor.env], capture_output=True, text=True)
    if r.returncode != 0:
        raise d.Falha(f"testdb {comando}: {r.stderr.strip()}")
