"""Start-up to the docked tray icon, and peak memory, beside a minimal Qt tray program.

    scripts/xsessao run -- python3 bench/inicio.py BUILD_DIR [N]

N rounds (20) of one start of each program, the order turned round every round:
MIRAVO_LOJAS_PC, bench_bandeja_minima (icon only) and bench_bandeja_minima --balao (icon and
the same start balloon as the program's). bench_inicio_bandeja times each from just before
the spawn until the tray host has docked the icon, and reads VmHWM then and 500 ms later
(after the start balloon). No settings are given, so the program makes no connection.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time


def medir(ferramenta, comando, ambiente):
    r = subprocess.run([ferramenta] + comando, env=ambiente, capture_output=True, text=True,
                       timeout=60)
    if r.returncode != 0:
        sys.exit(f"{' '.join(comando)}: {r.stderr.strip()}")
    us, pico, pico_depois = (int(v) for v in r.stdout.split())
    return us / 1000, pico, pico_depois


def quartis(v):
    q = statistics.quantiles(v, n=4)
    return q[0], statistics.median(v), q[2]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    ferramenta = os.path.join(build, "bench", "bench_inicio_bandeja")
    minima = os.path.join(build, "bench", "bench_bandeja_minima")
    for f in (ferramenta, minima):
        if not os.access(f, os.X_OK):
            sys.exit(f"{f} is not built (bench_inicio_bandeja needs libxcb1-dev)")
    programas = {
        "MIRAVO_LOJAS_PC": [os.path.join(build, "shell", "MIRAVO_LOJAS_PC")],
        "bandeja_minima": [minima],
        "bandeja_minima --balao": [minima, "--balao"],
    }
    config = tempfile.mkdtemp(prefix="bench-inicio-")
    ambiente = dict(os.environ, XDG_CONFIG_HOME=config,
                    XDG_CONFIG_DIRS=os.path.join(config, "xdg"), LC_ALL="C.UTF-8")
    medidas = {nome: [] for nome in programas}
    nomes = list(programas)
    medir(ferramenta, programas[nomes[0]], ambiente)  # warm the page cache
    for rodada in range(n):
        for nome in (nomes if rodada % 2 == 0 else nomes[::-1]):
            medidas[nome].append(medir(ferramenta, programas[nome], ambiente))
            time.sleep(0.3)  # the tray host lays out again after an icon leaves

    print(f"{n} starts each, {len(os.sched_getaffinity(0))} cores")
    print(f"{'program':24} {'to docked icon ms (p25 median p75)':36} "
          f"{'VmHWM kB at dock':18} {'VmHWM kB +500 ms':18}")
    resumo = {}
    for nome, m in medidas.items():
        t = quartis([x[0] for x in m])
        p = statistics.median(x[1] for x in m)
        p2 = statistics.median(x[2] for x in m)
        resumo[nome] = (t[1], p, p2)
        print(f"{nome:24} {t[0]:8.1f} {t[1]:8.1f} {t[2]:8.1f}{'':11} {p:<18.0f} {p2:<18.0f}")
    programa = resumo["MIRAVO_LOJAS_PC"]
    for base in ("bandeja_minima", "bandeja_minima --balao"):
        b = resumo[base]
        print(f"ratio to {base:22} time {programa[0] / b[0]:.2f}  VmHWM at dock "
              f"{programa[1] / b[1]:.2f}  +500 ms {programa[2] / b[2]:.2f}")


if __name__ == "__main__":
    main()
