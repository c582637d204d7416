"""Driving the real program on the headless desktop of scripts/xsessao.

Small wrappers over xdotool, xwininfo, xprop, import and xclip, and bounded polls: no
test here measures time, every wait ends at a limit with a clear failure.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

LIMITE = float(os.environ.get("E2E_LIMITE", "15"))  # seconds for any one wait


class Falha(AssertionError):
    pass


FERRAMENTAS = ["xdotool", "xwininfo", "xprop", "import", "xclip"]


def exigir_ferramentas():
    """Skips (exit 77) when a tool is missing, or fails when CI is set."""
    falta = [f for f in FERRAMENTAS if not tem(f)]
    if not os.environ.get("DISPLAY"):
        falta.append("DISPLAY (run under scripts/xsessao)")
    if falta:
        if os.environ.get("CI"):
            print(f"missing {', '.join(falta)} (CI is set: this is a failure)", file=sys.stderr)
            sys.exit(1)
        print(f"missing {', '.join(falta)}; skipping", file=sys.stderr)
        sys.exit(77)


def _x(*args, check=True):
    r = subprocess.run(args, capture_output=True, text=True)
    if check and r.returncode != 0:
        raise Falha(f"{' '.join(args)}: {r.stderr.strip() or r.returncode}")
    return r.stdout


def esperar(condicao, descricao, limite=LIMITE, intervalo=0.05, estado=None):
    """Polls condicao() until it returns something true; returns that value. On giving up,
    estado() (if given) says what was seen instead."""
    fim = time.monotonic() + limite
    while True:
        valor = condicao()
        if valor:
            return valor
        if time.monotonic() > fim:
            visto = f" (seen: {estado()})" if estado else ""
            try:
                imagem = captura(saida(f"falha-{int(time.time() * 1000)}.png"))
                visto += f"; screen in {imagem}"
            except Falha:
                pass
            raise Falha(f"gave up waiting for {descricao}{visto}")
        time.sleep(intervalo)


def pausa_entre_cliques():
    # Apart from a double-click, separate clicks must not be taken for one.
    time.sleep(0.6)


# Windows -------------------------------------------------------------------------------

def raiz():
    m = re.search(r"Window id: (0x[0-9a-f]+)", _x("xwininfo", "-root"))
    return int(m.group(1), 16)


def janelas(pid, visiveis=False):
    args = ["xdotool", "search"] + (["--onlyvisible"] if visiveis else []) + ["--pid", str(pid)]
    return [int(w) for w in _x(*args, check=False).split()]


def info(janela):
    """Map state, absolute geometry and parent of a window (None once it is gone)."""
    saida = subprocess.run(["xwininfo", "-id", str(janela)], capture_output=True, text=True)
    if saida.returncode != 0:
        return None
    t = saida.stdout
    def campo(nome):
        return int(re.search(nome + r":\s+(-?\d+)", t).group(1))
    arvore = _x("xwininfo", "-children", "-id", str(janela), check=False)
    pai = re.search(r"Parent window id: (0x[0-9a-f]+)", arvore)
    return {
        "mapeada": "IsViewable" in t,
        "x": campo("Absolute upper-left X"),
        "y": campo("Absolute upper-left Y"),
        "largura": campo("Width"),
        "altura": campo("Height"),
        "pai": int(pai.group(1), 16) if pai else None,
        "override": "Override Redirect State: yes" in t,
    }


def nome(janela):
    return _x("xdotool", "getwindowname", str(janela), check=False).rstrip("\n")


def propriedade(janela, nome_prop):
    return _x("xprop", "-id", str(janela), nome_prop, check=False)


def tipos(janela):
    """The _NET_WM_WINDOW_TYPE atoms, e.g. NORMAL, DIALOG, POPUP_MENU, TOOLTIP."""
    return re.findall(r"_NET_WM_WINDOW_TYPE_(\w+)", propriedade(janela, "_NET_WM_WINDOW_TYPE"))


def clientes():
    """The windows the window manager lists for taskbars (_NET_CLIENT_LIST)."""
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", _x("xprop", "-root", "_NET_CLIENT_LIST"))]


def moldura(janela):
    """(left, right, top, bottom) of the window manager's frame."""
    m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", propriedade(janela, "_NET_FRAME_EXTENTS"))
    return tuple(int(v) for v in m.groups()) if m else (0, 0, 0, 0)


def area_trabalho():
    m = re.search(r"= (\d+), (\d+), (\d+), (\d+)", _x("xprop", "-root", "_NET_WORKAREA"))
    x, y, w, h = (int(v) for v in m.groups())
    return {"x": x, "y": y, "largura": w, "altura": h}


def eh_icone_bandeja(janela, r=None):
    """The tray icon: docked into the tray host (so not a child of the root) and, unlike
    the windows the window manager frames, without WM_STATE."""
    i = info(janela)
    if not i or not i["mapeada"] or i["pai"] in (None, r or raiz()):
        return False
    return "WM_STATE(" not in propriedade(janela, "WM_STATE")


def janelas_visiveis(pid):
    """The program's mapped windows, other than its tray icon."""
    r = raiz()
    return [w for w in janelas(pid, visiveis=True) if not eh_icone_bandeja(w, r)]


def icone_bandeja(pid):
    """The program's tray icon once the tray host docked it, else None."""
    r = raiz()
    for w in janelas(pid, visiveis=True):
        if eh_icone_bandeja(w, r):
            return w
    return None


def centrada(janela):
    """True when the window with its frame sits in the middle of the work area."""
    area = area_trabalho()
    i = info(janela)
    esquerda, direita, topo, baixo = moldura(janela)
    x, y = i["x"] - esquerda, i["y"] - topo
    largura = i["largura"] + esquerda + direita
    altura = i["altura"] + topo + baixo
    return (abs(x - (area["x"] + (area["largura"] - largura) // 2)) <= 1
            and abs(y - (area["y"] + (area["altura"] - altura) // 2)) <= 1)


def janela_com_nome(pid, texto):
    for w in janelas_visiveis(pid):
        if nome(w) == texto:
            return w
    return None


def janela_do_tipo(pid, tipo):
    for w in janelas_visiveis(pid):
        if tipo in tipos(w):
            return w
    return None


def balao(pid, texto):
    """The tray balloon showing texto (its window carries the text as its name)."""
    for w in janelas_visiveis(pid):
        if "TOOLTIP" in tipos(w) and nome(w) == texto:
            return w
    return None


# Input and output ----------------------------------------------------------------------

def clicar(janela, botao=1, vezes=1):
    i = info(janela)
    if not i:
        raise Falha(f"window {janela} is gone")
    mover_mouse(i["x"] + i["largura"] // 2, i["y"] + i["altura"] // 2)
    _x("xdotool", "click", "--repeat", str(vezes), "--delay", "80", str(botao))


def mover_mouse(x, y):
    # Not "mousemove --sync": it waits for a motion that never comes when the pointer
    # is there already.
    _x("xdotool", "mousemove", str(x), str(y))
    esperar(lambda: re.match(rf"x:{x} y:{y} ", _x("xdotool", "getmouselocation")),
            f"the pointer at {x},{y}")


def teclas(*nomes):
    _x("xdotool", "key", "--delay", "40", *nomes)


def ativar(janela):
    """Gives the window the focus, asking again until the window manager has done it."""
    def ativa():
        if _x("xdotool", "getactivewindow", check=False).strip() == str(janela):
            return True
        _x("xdotool", "windowactivate", str(janela), check=False)
        return False
    esperar(ativa, f"window {janela} to be active", intervalo=0.1)


def minimizar(janela):
    _x("xdotool", "windowminimize", str(janela))


def mover(janela, x, y):
    _x("xdotool", "windowmove", "--sync", str(janela), str(x), str(y), check=False)


def captura(caminho):
    os.makedirs(os.path.dirname(os.path.abspath(caminho)), exist_ok=True)
    _x("import", "-window", "root", caminho)
    return caminho


def area_de_transferencia():
    return _x("xclip", "-o", "-selection", "clipboard", check=False)


def tem(programa):
    return subprocess.run(["sh", "-c", f"command -v {programa}"], capture_output=True).returncode == 0


# The program ---------------------------------------------------------------------------

class Programa:
    """One run of the program; ended (and waited for) on exit of the with block."""

    def __init__(self, executavel, ambiente=None):
        self.executavel = executavel
        # No settings of the user's or the machine's: no login can reach any server.
        self.config = tempfile.mkdtemp(prefix="e2e-config-")
        self.ambiente = dict(os.environ, XDG_CONFIG_HOME=self.config,
                             XDG_CONFIG_DIRS=os.path.join(self.config, "xdg"), **(ambiente or {}))
        self.processo = None

    def __enter__(self):
        # The pointer away from the tray: a balloon under it would never time out.
        mover_mouse(100, 400)
        self.saida = open(os.path.join(os.environ.get("E2E_SAIDA", "."), "programa.log"), "ab")
        self.processo = subprocess.Popen([self.executavel], env=self.ambiente,
                                         stdout=self.saida, stderr=subprocess.STDOUT)
        return self

    def __exit__(self, *exc):
        if self.processo.poll() is None:
            self.processo.terminate()
            try:
                self.processo.wait(10)
            except subprocess.TimeoutExpired:
                self.processo.kill()
                self.processo.wait()
        self.saida.close()
        return False

    @property
    def pid(self):
        return self.processo.pid

    def vivo(self):
        return self.processo.poll() is None

    def ocioso(self):
        """True while the program's main thread waits for events (Linux: in poll)."""
        esperas = {"x86_64": {7, 232, 271, 281}, "aarch64": {22, 73}}.get(os.uname().machine)
        try:
            with open(f"/proc/{self.pid}/syscall") as f:
                numero = f.read().split()[0]
        except (OSError, IndexError):
            return False
        return esperas is not None and numero.isdigit() and int(numero) in esperas

    def esperar_ocioso(self):
        """Until the program has started and sits in its event loop."""
        esperar(self.ocioso, "the program to wait for events")

    def esperar_icone(self):
        return esperar(lambda: icone_bandeja(self.pid), "the tray icon to be docked")

    def esperar_fim(self):
        esperar(lambda: not self.vivo(), "the program to end")
        return self.processo.returncode


# Running a test file -------------------------------------------------------------------

EXECUTAVEL = None


def saida(nome_arquivo):
    return os.path.join(os.environ.get("E2E_SAIDA", "."), nome_arquivo)


def principal():
    """Entry of a test file: `python3 e2e_x.py PROGRAM`."""
    import unittest

    global EXECUTAVEL
    if len(sys.argv) < 2:
        sys.exit("usage: e2e_*.py PROGRAM")
    EXECUTAVEL = sys.argv.pop(1)
    exigir_ferramentas()
    os.makedirs(os.environ.get("E2E_SAIDA", "."), exist_ok=True)
    unittest.main(verbosity=2)


def abrir_menu(programa):
    icone = programa.esperar_icone()
    clicar(icone, 3)
    return esperar(lambda: menu_aberto(programa.pid), "the tray menu")


def menu_aberto(pid):
    """The open popup menu: a window that bypasses the window manager and is no balloon."""
    for w in janelas_visiveis(pid):
        i = info(w)
        if i and i["override"] and "TOOLTIP" not in tipos(w):
            return w
    return None


def escolher_no_menu(menu, item):
    """Clicks an item of the tray menu: "primeiro", "meio" or "ultimo".

    The menu's three items are apart by separators of one height, so the middle one sits
    at the middle and the others at its ends, whatever the font. Clicking works as soon
    as the menu is mapped; a key may come before the menu has grabbed the keyboard.
    """
    i = info(menu)
    y = {"primeiro": i["y"] + 8, "meio": i["y"] + i["altura"] // 2,
         "ultimo": i["y"] + i["altura"] - 8}[item]
    mover_mouse(i["x"] + i["largura"] // 2, y)
    _x("xdotool", "click", "1")


def esperar_caixa(programa, titulo):
    return esperar(lambda: next((w for w in janelas_visiveis(programa.pid)
                                 if "DIALOG" in tipos(w) and nome(w) == titulo), None),
                   f"a box titled {titulo}")


def texto_da_caixa(caixa):
    """The box's text, as its Ctrl+C copy gives it."""
    ativar(caixa)
    teclas("ctrl+c")
    copia = esperar(lambda: area_de_transferencia() or None, "the box's text on the clipboard")
    partes = [p.strip("\n") for p in copia.split("---------------------------\n") if p.strip()]
    return partes[1] if len(partes) > 1 else copia
