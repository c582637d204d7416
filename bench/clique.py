"""From the tray's double-click to the committed row, beside a bare INSERT.

    scripts/xsessao run -- python3 bench/clique.py build/shell/MIRAVO_LOJAS_PC [N]

Starts a server of its own, logs in through the login page as a person would, then fires N
double-clicks (default 40) on the tray icon. Each is timed from the moment xdotool is
started until a client that polls the table on an open connection sees the new row. Beside
it, on the same server: the same poll loop around a bare INSERT from that client, and the
cost of starting xdotool for a click that lands on nothing (the click's own delivery).
"""

import os
import statistics
import subprocess
import sys
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(AQUI, "..", "tests", "e2e"))

import desktop as d  # noqa: E402
import e2e_alarme as e  # noqa: E402


class Cliente:
    """One mariadb client kept open: each statement is one round trip on a live link."""

    def __init__(self, servidor, banco):
        v = servidor.v
        self.p = subprocess.Popen(
            ["mariadb", "--no-defaults", "-h", v["MIRAVO_TEST_HOST"], "-P", v["MIRAVO_TEST_PORT"],
             "-u", v["MIRAVO_TEST_ROOT_USER"], "--batch", "--skip-column-names", "--unbuffered",
             banco],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1,
            env=dict(os.environ, MYSQL_PWD=v["MIRAVO_TEST_ROOT_PASSWORD"]))

    def valor(self, sql):
        self.p.stdin.write(sql + "\n")
        self.p.stdin.flush()
        return self.p.stdout.readline().strip()

    def linhas(self):
        return int(self.valor("SELECT COUNT(*) FROM panico;"))

    def esperar_mais(self, antes):
        while self.linhas() <= antes:
            pass


def mediana_ms(v):
    return statistics.median(v) * 1000


def main():
    exe = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    d.EXECUTAVEL = exe
    e.TstAlarme.setUpClass()
    t = e.TstAlarme()
    t.setUp()
    try:
        cliente = Cliente(t.servidor, t.banco)
        with t.programa() as p:
            janela = t.logar(p, "ana", "Senha-Forte1")
            d.esperar(lambda: not d.info(janela)["mapeada"], "the window to hide")
            icone = p.esperar_icone()
            i = d.info(icone)
            d.mover_mouse(i["x"] + i["largura"] // 2, i["y"] + i["altura"] // 2)

            cliques, insercoes, entregas = [], [], []
            for _ in range(n):
                time.sleep(0.7)  # apart, so no two double-clicks merge
                antes = cliente.linhas()
                t0 = time.perf_counter()
                subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])
                cliente.esperar_mais(antes)
                cliques.append(time.perf_counter() - t0)

                antes = cliente.linhas()
                t0 = time.perf_counter()
                cliente.valor("INSERT INTO panico (IDT_CLIENTE, IDT_LOJA, DATA, HORA, STATUS, "
                              "MENSAGEM) VALUES (7, 42, CURDATE(), CURTIME(), 'bare', 'bare'); "
                              "SELECT 1;")
                cliente.esperar_mais(antes)
                insercoes.append(time.perf_counter() - t0)
            # The click itself: xdotool started, a double-click with its 80 ms gap, on the
            # root window where nothing answers.
            d.mover_mouse(5, 700)
            for _ in range(n):
                t0 = time.perf_counter()
                subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])
                entregas.append(time.perf_counter() - t0)
        c, b, k = mediana_ms(cliques), mediana_ms(insercoes), mediana_ms(entregas)
        print(f"double-click to committed row: median {c:.1f} ms of {n}")
        print(f"bare INSERT on an open connection, seen by the same poll: median {b:.1f} ms")
        print(f"the click's own delivery (xdotool, two clicks 80 ms apart): median {k:.1f} ms")
        print(f"ratio double-click / (bare + click delivery): {c / (b + k):.3f}")
    finally:
        t.tearDown()
        e.TstAlarme.tearDownClass()


if __name__ == "__main__":
    main()
