"""scripts/run's demo on the headless desktop: the throwaway database, the demo login and an
alarm that arrives in it, then the database gone with the program. And the program's own
settings dialog at a login without settings.

    python3 e2e_demo.py BUILD_DIR     (under scripts/xsessao)
"""

import os
import re
import shlex
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

FONTES = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(FONTES, "tests", "e2e"))
import desktop as d  # noqa: E402

CAPTION = "DUNOVA - MIRAVO - Modulo Lojista"
TITULO = "Miravo_lojas_pc"
DIALOGO = "MIRAVO Lojista - Conexão"
BUILD = None


class Demo:
    """scripts/run with no settings of the user's or the machine's, its output collected."""

    def __init__(self):
        self.config = tempfile.mkdtemp(prefix="e2e-demo-config-")
        ambiente = dict(os.environ, XDG_CONFIG_HOME=self.config,
                        XDG_CONFIG_DIRS=os.path.join(self.config, "xdg"))
        self.linhas = []
        self.processo = subprocess.Popen(
            [os.path.join(FONTES, "scripts", "run"), "--build-dir", BUILD, "--no-build"],
            env=ambiente, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.leitor = threading.Thread(target=self._ler, daemon=True)
        self.leitor.start()

    def _ler(self):
        with open(d.saida("run.log"), "a") as log:
            for linha in self.processo.stdout:
                self.linhas.append(linha.rstrip("\n"))
                log.write(linha)
                log.flush()

    def linha(self, padrao, descricao):
        return d.esperar(lambda: next((m for m in map(re.compile(padrao).search, self.linhas)
                                       if m), None), descricao, limite=120)

    @property
    def pid(self):
        """The program that scripts/run started."""
        def filho():
            r = subprocess.run(["pgrep", "-P", str(self.processo.pid), "-x", "MIRAVO_LOJAS_PC"],
                               capture_output=True, text=True)
            return int(r.stdout.split()[0]) if r.stdout.split() else None
        return d.esperar(filho, "the program under scripts/run")

    def esperar_icone(self):
        pid = self.pid
        return d.esperar(lambda: d.icone_bandeja(pid), "the tray icon to be docked")

    def encerrar(self):
        if self.processo.poll() is None:
            self.processo.terminate()
            try:
                self.processo.wait(30)
            except subprocess.TimeoutExpired:
                self.processo.kill()
                self.processo.wait()


def porta_aberta(porta):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", porta)) == 0


def entrar(programa, usuario, senha):
    """Opens the window from the tray and clicks "Efetuar Login" with the texts typed."""
    d.abrir_menu(programa)
    d.teclas("e")  # "Efetuar Login"
    pid = programa.pid
    janela = d.esperar(lambda: d.janela_com_nome(pid, CAPTION), "the main window")
    d.esperar(lambda: d.moldura(janela) != (0, 0, 0, 0) and d.centrada(janela),
              "the window in its place")
    i = d.info(janela)
    d.ativar(janela)
    d.teclas("Tab")
    d._x("xdotool", "type", "--delay", "40", usuario)
    d.teclas("Tab")
    d._x("xdotool", "type", "--delay", "40", senha)
    # The button (the page sits below the tab strip, about 30 pixels down).
    d.mover_mouse(i["x"] + 3 + 178, i["y"] + 30 + 174 + 33)
    d._x("xdotool", "click", "1")
    return janela


class TstDemo(unittest.TestCase):
    def test_login_sem_configuracao(self):
        # No settings at all: the login opens the settings dialog; Cancel ends that login
        # with the error report, which names what is missing.
        with d.Programa(os.path.join(BUILD, "shell", "MIRAVO_LOJAS_PC")) as p:
            entrar(p, "demo", "demo")
            dialogo = d.esperar(lambda: d.janela_com_nome(p.pid, DIALOGO), "the settings dialog")
            d.captura(d.saida("dialogo-conexao.png"))
            d.ativar(dialogo)
            d.teclas("Escape")
            caixa = d.esperar_caixa(p, TITULO)
            self.assertIn("falta Servidor", d.texto_da_caixa(caixa))
            d.teclas("Return")
            d.esperar(lambda: not d.janela_com_nome(p.pid, TITULO), "the report to close")
            self.assertTrue(p.vivo())

    def test_login_e_alarme_no_banco_da_demo(self):
        demo = Demo()
        try:
            porta = int(demo.linha(r"demo database on 127\.0\.0\.1:(\d+)", "the demo database").group(1))
            conta = demo.linha(r'user "([^"]+)", password "([^"]+)"', "the demo account")
            usuario, senha = conta.group(1), conta.group(2)
            consulta = demo.linha(r"^mariadb .* -e 'SELECT .* FROM panico'$", "the watch command").group(0)
            self.assertTrue(porta_aberta(porta))

            pid = demo.pid
            janela = entrar(demo, usuario, senha)
            d.esperar(lambda: not d.info(janela)["mapeada"], "the window to go after the login")
            d.pausa_entre_cliques()

            d.clicar(demo.esperar_icone(), 1, vezes=2)
            # The balloon window is named after its title and text.
            d.esperar(lambda: any("TOOLTIP" in d.tipos(w) and d.nome(w).endswith("OK, Mensagem Enviada")
                                  for w in d.janelas_visiveis(pid)),
                      "the confirmation balloon", intervalo=0.02)
            d.captura(d.saida("alarme.png"))

            # The line that the demo printed shows the alarm, of store 1 of client 1.
            saida = subprocess.run(shlex.split(consulta), capture_output=True, text=True)
            self.assertEqual(saida.returncode, 0, saida.stderr)
            linhas = saida.stdout.strip().split("\n")[1:]
            self.assertEqual(len(linhas), 1, saida.stdout)
            colunas = linhas[0].split("\t")
            self.assertEqual(colunas[1:3], ["1", "1"])
            self.assertIn("Situação de Pânico", colunas)

            # "Fechar Aplicativo": the program ends, and the demo's database with it.
            d.abrir_menu(demo)
            d.teclas("f")
            self.assertEqual(demo.processo.wait(60), 0)
            self.assertFalse(porta_aberta(porta))
            pasta = os.path.dirname(shlex.split(consulta)[1].split("=", 1)[1])
            self.assertFalse(os.path.exists(pasta), "the demo's folder was left behind")
            # Nothing was written into the user's own settings.
            self.assertEqual([f for _, _, fs in os.walk(demo.config) for f in fs], [])
        finally:
            demo.encerrar()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: e2e_demo.py BUILD_DIR")
    BUILD = os.path.abspath(sys.argv.pop(1))
    d.exigir_ferramentas()
    os.makedirs(os.environ.get("E2E_SAIDA", "."), exist_ok=True)
    unittest.main(verbosity=2)
