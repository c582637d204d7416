"""Login and panic alarm end to end: the real program, a real server, a person's clicks.

Every check of an alarm reads the rows the server holds, not only what the program shows.
The test starts a server of its own, so it may restart it.
"""

import os
import secrets
import subprocess
import tempfile
import unittest

import desktop as d

TITULO = "Miravo_lojas_pc"
CAPTION = "DUNOVA - MIRAVO - Modulo Lojista"
NAO_LOGADO = "Você não está logado ao MIRAVO"
NAO_LOCALIZADO = "Usuário não Localizado !"
# The balloon window is named "title: text" once it has a title.
ENVIADA = "MIRAVO: OK, Mensagem Enviada"
RAIZ = os.environ.get("MIRAVO_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
TESTDB = os.path.join(RAIZ, "scripts", "testdb")


def digitar(texto):
    d._x("xdotool", "type", "--delay", "30", "--", texto)


class Servidor:
    """A throwaway server of scripts/testdb, reached as root through the mariadb client."""

    def __init__(self):
        self.pasta = tempfile.mkdtemp(prefix="e2e-alarme-")
        self.env = os.path.join(self.pasta, "testdb.env")
        r = subprocess.run([TESTDB, "start", self.env, "--owner", str(os.getpid())],
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise d.Falha(f"testdb start: {r.stderr}")
        self.v = {}
        with open(self.env) as f:
            for linha in f:
                chave, _, valor = linha.rstrip("\n").partition("=")
                self.v[chave] = valor

    def sql(self, comando, banco=None):
        args = ["mariadb", "--no-defaults", "-h", self.v["MIRAVO_TEST_HOST"],
                "-P", self.v["MIRAVO_TEST_PORT"], "-u", self.v["MIRAVO_TEST_ROOT_USER"],
                "--default-character-set=utf8mb4", "--batch", "--skip-column-names"]
        if banco:
            args.append(banco)
        r = subprocess.run(args, input=comando, capture_output=True, text=True,
                           env=dict(os.environ, MYSQL_PWD=self.v["MIRAVO_TEST_ROOT_PASSWORD"]))
        if r.returncode != 0:
            raise d.Falha(f"mariadb: {r.stderr.strip()}")
        return [l.split("\t") for l in r.stdout.splitlines()]

    def reiniciar(self):
        subprocess.run([TESTDB, "restart", self.env], check=True, capture_output=True)

    def parar(self):
        subprocess.run([TESTDB, "stop", self.env], capture_output=True)


class TstAlarme(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.servidor = Servidor()

    @classmethod
    def tearDownClass(cls):
        cls.servidor.parar()

    def setUp(self):
        # A database and an account of this test's own, set up as IT would with grants.sql.
        # The typed texts stay ASCII: xdotool cannot type letters the keymap lacks.
        s = self.servidor
        self.banco = "e2e_" + secrets.token_hex(4)
        self.conta = "loja_" + secrets.token_hex(4)
        self.senha_conta = secrets.token_urlsafe(12)
        with open(os.path.join(RAIZ, "data", "sql", "schema.sql")) as f:
            s.sql(f"CREATE DATABASE {self.banco};")
            s.sql(f.read(), self.banco)
        s.sql(f"SET @usuario='{self.conta}', @host='%', @senha='{self.senha_conta}';\n"
              f"source {os.path.join(RAIZ, 'data', 'sql', 'grants.sql')}\n", self.banco)
        s.sql("INSERT INTO supervisor_loja (IDT_CLIENTE, IDT_LOJA, NOME, USERNOME, USERSENHA) "
              "VALUES (7, 42, 'Ana Lúcia', 'ana', 'Senha-Forte1')", self.banco)

    def tearDown(self):
        self.servidor.sql(f"DROP DATABASE {self.banco}; DROP USER '{self.conta}'@'%';")

    def programa(self, porta=None, ambiente=None, extra=""):
        """The program with settings for this test's database, on the server's port or on
        porta (a relay's); extra: more lines for [Conexao]."""
        p = d.Programa(d.EXECUTAVEL, ambiente=dict({"LC_ALL": "C.UTF-8"}, **(ambiente or {})))
        pasta = os.path.join(p.config, "DUNOVA")
        os.makedirs(pasta)
        arquivo_senha = os.path.join(p.config, "senha")
        with open(os.open(arquivo_senha, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(self.senha_conta + "\n")
        with open(os.path.join(pasta, "MIRAVO_LOJAS_PC.conf"), "w") as f:
            f.write("[Conexao]\n"
                    f"Servidor={self.servidor.v['MIRAVO_TEST_HOST']}\n"
                    f"Porta={porta or self.servidor.v['MIRAVO_TEST_PORT']}\n"
                    f"BancoDeDados={self.banco}\nUsuario={self.conta}\n"
                    f"ArquivoSenha={arquivo_senha}\n{extra}")
        return p

    def linhas(self):
        return self.servidor.sql("SELECT IDT_CLIENTE, IDT_LOJA, DATA = CURDATE(), HORA, STATUS, "
                                 "MENSAGEM FROM panico ORDER BY IDT_PANICO", self.banco)

    def esperar_linhas(self, n):
        return d.esperar(lambda: len(self.linhas()) == n and self.linhas(), f"{n} rows in panico")

    def caixas(self, p):
        return [w for w in d.janelas_visiveis(p.pid) if "DIALOG" in d.tipos(w)]

    def fechar_caixa(self, p, caixa):
        d.ativar(caixa)
        d.teclas("Return")
        d.esperar(lambda: caixa not in self.caixas(p), "the box to close")

    def abrir_janela(self, p):
        d.escolher_no_menu(d.abrir_menu(p), "primeiro")  # "Efetuar Login"
        janela = d.esperar(lambda: d.janela_com_nome(p.pid, CAPTION), "the main window")
        d.esperar(lambda: d.moldura(janela) != (0, 0, 0, 0) and d.centrada(janela),
                  "the window in its place")
        return janela

    def logar(self, p, usuario, senha, primeira=True):
        """Types into the login page as a person would and clicks "Efetuar Login"."""
        janela = self.abrir_janela(p)
        d.ativar(janela)
        if primeira:
            d.teclas("Tab")  # from the tab strip to the user name
        d.teclas("ctrl+a")
        digitar(usuario)
        d.teclas("Tab", "ctrl+a")
        digitar(senha)
        i = d.info(janela)
        d.mover_mouse(i["x"] + 3 + 178, i["y"] + 30 + 174 + 33)
        d._x("xdotool", "click", "1")
        return janela

    def duplo_clique(self, p):
        d.pausa_entre_cliques()
        d.clicar(p.esperar_icone(), 1, vezes=2)

    def test_login_e_alarmes(self):
        with self.programa() as p:
            p.esperar_icone()
            d.esperar(lambda: not d.balao(p.pid, "MIRAVO - Em Execução"), "the start balloon to go")

            # Before any login: a box, and nothing reaches the table.
            self.duplo_clique(p)
            caixa = d.esperar_caixa(p, TITULO)
            self.assertEqual(d.texto_da_caixa(caixa), NAO_LOGADO)
            self.fechar_caixa(p, caixa)
            self.assertEqual(self.linhas(), [])

            janela = self.logar(p, "ana", "Senha-Forte1")
            d.esperar(lambda: not d.info(janela)["mapeada"], "the window to hide after the login")
            self.assertEqual(self.caixas(p), [])

            # A double-click: one row, then the balloon.
            self.duplo_clique(p)
            linhas = self.esperar_linhas(1)
            d.esperar(lambda: d.balao(p.pid, ENVIADA), "the confirmation balloon")
            self.assertEqual(linhas[0][:3], ["7", "42", "1"])
            self.assertEqual(linhas[0][4:], ["Situação de Pânico",
                                             "Panico acionado pelo aplicativo Windows"])
            d.captura(d.saida("alarme-confirmado.png"))

            # The menu's "PÂNICO": one more.
            d.pausa_entre_cliques()
            d.escolher_no_menu(d.abrir_menu(p), "meio")
            self.esperar_linhas(2)
            self.assertEqual(self.caixas(p), [])

    def test_login_falho_recusa_alarme(self):
        with self.programa() as p:
            janela = self.logar(p, "ana", "' OR '1'='1")
            caixa = d.esperar_caixa(p, TITULO)
            self.assertEqual(d.texto_da_caixa(caixa), NAO_LOCALIZADO)
            self.fechar_caixa(p, caixa)
            self.assertTrue(d.info(janela)["mapeada"], "a failed login keeps the window open")
            self.duplo_clique(p)
            caixa = d.esperar_caixa(p, TITULO)
            self.assertEqual(d.texto_da_caixa(caixa), NAO_LOGADO)
            self.fechar_caixa(p, caixa)
            self.assertEqual(self.linhas(), [])

    def test_alarme_com_caixa_de_login_aberta(self):
        with self.programa() as p:
            janela = self.logar(p, "ana", "Senha-Forte1")
            d.esperar(lambda: not d.info(janela)["mapeada"], "the window to hide")
            d.pausa_entre_cliques()
            # A second, failed attempt: while its box waits, the tray still raises alarms
            # under the first login.
            self.logar(p, "ana", "errada", primeira=False)
            caixa = d.esperar_caixa(p, TITULO)
            self.assertEqual(d.texto_da_caixa(caixa), NAO_LOCALIZADO)
            self.duplo_clique(p)
            self.assertEqual(self.esperar_linhas(1)[0][:2], ["7", "42"])
            self.fechar_caixa(p, caixa)
            # After the box, the failed login counts: alarms are refused.
            self.duplo_clique(p)
            caixa = d.esperar_caixa(p, TITULO)
            self.assertEqual(d.texto_da_caixa(caixa), NAO_LOGADO)
            self.fechar_caixa(p, caixa)
            self.assertEqual(len(self.linhas()), 1)

    def test_servidor_reiniciado_entre_alarmes(self):
        with self.programa() as p:
            janela = self.logar(p, "ana", "Senha-Forte1")
            d.esperar(lambda: not d.info(janela)["mapeada"], "the window to hide")
            self.duplo_clique(p)
            self.esperar_linhas(1)
            self.servidor.reiniciar()
            # The link died with the server: the next alarm reconnects, no box is shown.
            self.duplo_clique(p)
            self.esperar_linhas(2)
            d.esperar(lambda: d.balao(p.pid, ENVIADA), "the confirmation balloon")
            self.assertEqual(self.caixas(p), [])


if __name__ == "__main__":
    d.principal()
