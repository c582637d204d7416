"""Hostile and odd input typed into the login page, against a real server.

Each attempt is checked three ways: what the program shows ("Usuário não Localizado !" or an
error report that says what happened), what went to the server (the supervisor select, as
a relay in front of the server saw its bytes), and what that statement means: run again,
as sent, against a table that holds only the typed pair and the real supervisor, it must
find the typed pair and nothing else. So a text that changed the statement would show up
even where the program happened to answer "not found".
"""

import base64
import os
import secrets
import subprocess
import unittest

import caso_banco as cb
import desktop as d
from rele import Rele

# Texts that must find nobody. Most would match 'ana' if they went into the statement as they
# are, or with their quotes merely doubled; the empty ones must not match either.
HOSTIS = [
    ("quote-or", "ana", "' OR '1'='1"),
    ("dash-comment", "' OR 1=1 -- ", "x"),
    ("hash-comment", "ana'#", "x"),
    ("block-comment", "ana' /*", "*/ OR '1'='1"),
    ("backslash-eats-quote", "ana\\", " OR 1=1 -- "),
    ("double-quotes", '"ana"', '"Senha-Forte1"'),
    ("doubled-quote", "ana''", "Senha-Forte1''"),
    ("backslash-quote", "ana\\'", "\\' OR 1=1 #"),
    ("stacked-insert", "x'; INSERT INTO panico (STATUS) VALUES ('injetado'); -- ", "x"),
    ("empty-both", "", ""),
    ("empty-password", "ana", ""),
]

LONGO = "' OR '1'='1 -- \\\"#/*" * 600  # 12,000 characters, a quarter of them quotes
MUITO_LONGO = "0123456789" * 4000


class TstEntrada(cb.TCasoBanco):
    def setUp(self):
        super().setUp()
        self.rele = Rele(int(self.servidor.v["MIRAVO_TEST_PORT"]))
        # The table the statements are run again against: the same columns, texts of any
        # length, in a database of its own.
        self.eco = "eco_" + secrets.token_hex(4)
        self.servidor.sql(f"CREATE DATABASE {self.eco} CHARACTER SET utf8mb4;")
        self.servidor.sql(
            "CREATE TABLE supervisor_loja (IDT_SUPERVISOR_LOJA INT AUTO_INCREMENT PRIMARY KEY, "
            "IDT_CLIENTE INT, IDT_LOJA INT, NOME VARCHAR(60), RG VARCHAR(30), FUNCAO VARCHAR(40), "
            "USERNOME LONGTEXT, USERSENHA LONGTEXT, EMAIL VARCHAR(200))", self.eco)

    def tearDown(self):
        self.rele.fechar()
        self.servidor.sql(f"DROP DATABASE {self.eco};")
        super().tearDown()

    def programa(self, ambiente=None):
        return super().programa(porta=self.rele.porta, ambiente=ambiente)

    def caixa(self, p):
        """The box the attempt ended in, closed; its text."""
        caixa = d.esperar_caixa(p, cb.TITULO)
        texto = d.texto_da_caixa(caixa)
        self.fechar_caixa(p, caixa)
        return texto

    # What the server got ---------------------------------------------------------------

    def selects(self):
        """The supervisor selects that went to the server, in order."""
        return [c for c in self.rele.consultas()
                if c.upper().startswith(b"SELECT * FROM SUPERVISOR_LOJA")]

    def charset_da_conexao(self):
        nomes = [c for c in self.rele.consultas() if c.upper().startswith(b"SET NAMES")]
        return nomes[-1].split()[-1].strip(b"'").decode() if nomes else "utf8mb4"

    def encontra(self, select, usuario, senha):
        """What the select finds, run as sent against 'ana' and the typed pair (store 1)."""
        s = self.servidor
        s.sql("DELETE FROM supervisor_loja;", self.eco)
        s.sql("INSERT INTO supervisor_loja (IDT_LOJA, NOME, USERNOME, USERSENHA) VALUES "
              "(42, 'Ana Lúcia', 'ana', 'Senha-Forte1'), (1, 'Z', FROM_BASE64('"
              + _base64(usuario) + "'), FROM_BASE64('" + _base64(senha) + "'));", self.eco)
        v = s.v
        charset = self.charset_da_conexao()
        r = subprocess.run(
            ["mariadb", "--no-defaults", "-h", v["MIRAVO_TEST_HOST"], "-P", v["MIRAVO_TEST_PORT"],
             "-u", v["MIRAVO_TEST_ROOT_USER"], f"--default-character-set={charset}",
             "--batch", "--skip-column-names", self.eco],
            input=b"SELECT IDT_LOJA FROM (" + select + b") AS achados;\n", capture_output=True,
            env=dict(os.environ, MYSQL_PWD=v["MIRAVO_TEST_ROOT_PASSWORD"]))
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        return [int(l) for l in r.stdout.split()]

    def conferir_tentativa(self, usuario, senha, vistos):
        """The attempt sent one select, and it meant the typed texts and nothing else."""
        selects = self.selects()
        self.assertEqual(len(selects), vistos + 1, "one supervisor select per attempt")
        self.assertEqual(self.encontra(selects[-1], usuario, senha), [1],
                         f"the statement did not mean the typed texts: {selects[-1][:300]!r}")

    # Cases -----------------------------------------------------------------------------

    def test_textos_hostis(self):
        with self.programa() as p:
            p.esperar_icone()
            for n, (caso, usuario, senha) in enumerate(HOSTIS):
                with self.subTest(caso):
                    self.tentar(p, usuario, senha)
                    self.assertEqual(self.caixa(p), cb.NAO_LOCALIZADO)
                    self.conferir_tentativa(usuario, senha, n)
            # None of them logged in: the alarm is refused, and nothing reached panico.
            self.disparar(p)
            self.assertEqual(self.caixa(p), cb.NAO_LOGADO)
        self.assertEqual(self.alarmes(), [])

    def test_hostis_que_existem(self):
        # The same characters, when a row holds them exactly, log in as that row and no other.
        usuario, senha = "o'neil\\ -- #", "a\"b' OR '1'='1 /*"
        self.supervisor(usuario, senha, loja=43, nome="Bruno")
        with self.programa() as p:
            self.entrar(p, usuario, senha)
            self.conferir_tentativa(usuario, senha, 0)
            self.alarme_confirmado(p)
        self.assertEqual([loja for _, loja, _ in self.alarmes()], [43])

    def test_campos_vazios_com_linha_vazia(self):
        # No check for empty input: a row with both texts empty logs in.
        self.supervisor("", "", loja=99, nome="Vazio")
        with self.programa() as p:
            self.entrar(p, "", "")
            self.alarme_confirmado(p)
        self.assertEqual([loja for _, loja, _ in self.alarmes()], [99])

    def test_texto_longo(self):
        with self.programa() as p:
            p.esperar_icone()
            for n, (usuario, senha) in enumerate([(LONGO, "x"), ("ana", LONGO)]):
                with self.subTest(campo="usuario" if n == 0 else "senha"):
                    self.tentar(p, usuario, senha, colar=True)
                    self.assertEqual(self.caixa(p), cb.NAO_LOCALIZADO)
                    self.conferir_tentativa(usuario, senha, n)
        self.assertEqual(self.alarmes(), [])

    def test_texto_acima_de_32767(self):
        # A line edit keeps at most 32,767 characters unless told otherwise: the login's
        # texts must reach the server whole.
        with self.programa() as p:
            p.esperar_icone()
            self.tentar(p, MUITO_LONGO, "x", colar=True)
            self.assertEqual(self.caixa(p), cb.NAO_LOCALIZADO)
            self.conferir_tentativa(MUITO_LONGO, "x", 0)

    def test_caractere_fora_do_charset(self):
        # LC_ALL=C counts as code page 1252: latin1 on the link. "José€" fits in it, "Łukasz"
        # does not and must be refused by name, never sent as a "?" that might match.
        self.supervisor("?ukasz", "x", loja=44, nome="Interrogação")
        with self.programa(ambiente={"LC_ALL": "C"}) as p:
            p.esperar_icone()
            self.tentar(p, "José€", "x", colar=True)
            self.assertEqual(self.caixa(p), cb.NAO_LOCALIZADO)
            self.assertEqual(self.charset_da_conexao(), "latin1")
            self.conferir_tentativa("José€", "x", 0)

            for n, (usuario, senha) in enumerate([("Łukasz", "x"), ("ana", "Łukasz")]):
                with self.subTest(campo="usuario" if n == 0 else "senha"):
                    self.tentar(p, usuario, senha, colar=True)
                    texto = self.caixa(p)
                    self.assertIn("Ł", texto)
                    self.assertIn("latin1", texto)
                    self.assertEqual(len(self.selects()), 1, "a select went out with the text")
            self.disparar(p)
            self.assertEqual(self.caixa(p), cb.NAO_LOGADO)
        self.assertEqual(self.alarmes(), [])


def _base64(texto):
    return base64.b64encode(texto.encode()).decode()


if __name__ == "__main__":
    d.principal()
