#!/usr/bin/python3
"""Draws the program's artwork into this folder.

Run it with Debian's python3 and python3-pil (and fonts-dejavu-core for the
lettering). The generated files are committed, so the build never needs it.
"""

import math
import os
import random

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

AQUI = os.path.dirname(os.path.abspath(__file__))
FONTES = "/usr/share/fonts/truetype/dejavu"
FUNDO_GLIFO = (200, 208, 212)  # the glyph's background, masked out by the button


def fonte(nome, tamanho):
    return ImageFont.truetype(os.path.join(FONTES, nome), tamanho)


def reduzir(img, tamanho):
    return img.resize((tamanho, tamanho), Image.LANCZOS)


def marca(draw, x, y, lado, vermelho=(200, 24, 32), preto=(18, 18, 20)):
    """The brand mark: a black bowl with a red wedge cut into it."""
    e = lado * 0.18
    draw.rectangle([x, y, x + e, y + lado], fill=preto)
    draw.pieslice([x - lado * 0.5, y, x + lado, y + lado], -90, 90, fill=preto)
    draw.pieslice([x - lado * 0.1, y + lado * 0.22, x + lado * 0.62, y + lado * 0.78],
                  -90, 90, fill=vermelho)


def imagem_marca():
    largura, altura = 435, 502
    rnd = random.Random(435502)
    ss = 2
    w, h = largura * ss, altura * ss

    # A shop window at night, out of focus: a dark warm gradient with bokeh.
    foto = Image.new("RGB", (w, h))
    px = foto.load()
    for yy in range(h):
        t = yy / h
        r = int(38 * (1 - t) + 8 * t)
        g = int(28 * (1 - t) + 6 * t)
        b = int(34 * (1 - t) + 10 * t)
        for xx in range(w):
            px[xx, yy] = (r, g, b)
    luzes = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(luzes)
    paleta = [(255, 170, 60), (255, 120, 40), (250, 210, 140), (120, 160, 255), (255, 80, 70)]
    for _ in range(70):
        cx = rnd.uniform(-40, w + 40)
        cy = rnd.uniform(0, h * 0.62)
        raio = rnd.uniform(10, 70) * ss
        cor = rnd.choice(paleta)
        k = rnd.uniform(0.25, 0.8)
        d.ellipse([cx - raio, cy - raio, cx + raio, cy + raio],
                  fill=tuple(int(c * k) for c in cor))
    luzes = luzes.filter(ImageFilter.GaussianBlur(9 * ss))
    foto = ImageChops.add(foto, luzes)

    # Shelves and a counter in silhouette, slightly out of focus like the rest.
    vulto = Image.new("L", (w, h))
    d = ImageDraw.Draw(vulto)
    for prateleira, inicio, fim in ((0.22, 0.0, 0.55), (0.36, 0.35, 1.0), (0.49, 0.0, 0.7)):
        yy = int(h * prateleira)
        d.rectangle([int(w * inicio), yy, int(w * fim), yy + 3 * ss], fill=150)
    d.polygon([(0, h * 0.60), (w, h * 0.56), (w, h), (0, h)], fill=235)
    vulto = vulto.filter(ImageFilter.GaussianBlur(1.5 * ss))
    foto = Image.composite(Image.new("RGB", (w, h), (6, 5, 6)), foto, vulto)

    # Grain, then a vignette that ends in the black ground of the lettering.
    ruido = Image.effect_noise((w, h), 22).convert("RGB")
    foto = Image.blend(foto, ImageChops.multiply(foto, ruido), 0.18)
    sombra = Image.new("L", (w, h))
    ps = sombra.load()
    for yy in range(h):
        for xx in range(w):
            dx = (xx - w / 2) / (w / 2)
            dy = (yy - h * 0.3) / (h * 0.55)
            v = min(1.0, math.hypot(dx * 0.8, dy))
            ps[xx, yy] = int(255 * (1 - v ** 2.2))
    preto = Image.new("RGB", (w, h))
    foto = Image.composite(foto, preto, sombra)
    foto = foto.resize((largura, altura), Image.LANCZOS)

    d = ImageDraw.Draw(foto)
    # Logo: the mark and the name.
    f_logo = fonte("DejaVuSans-Bold.ttf", 46)
    nome = "DUNOVA"
    lx = d.textlength(nome, font=f_logo)
    total = 44 + 12 + lx
    x0 = (largura - total) / 2
    y0 = 336
    marca(d, x0, y0, 44, preto=(235, 235, 235))
    d.text((x0 + 56, y0 + 22), nome, font=f_logo, fill=(240, 240, 240), anchor="lm")
    d.line([(70, 400), (largura - 70, 400)], fill=(200, 24, 32), width=2)
    f_sub = fonte("DejaVuSans.ttf", 13)
    linhas = [
        "Sistemas de gestão para o varejo",
        "Suporte: (11) 4000-0000  ·  WhatsApp (11) 90000-0000",
        "suporte@dunova.example  ·  www.dunova.example",
    ]
    for i, texto in enumerate(linhas):
        d.text((largura / 2, 422 + i * 22), texto, font=f_sub,
               fill=(200, 200, 200) if i else (235, 235, 235), anchor="mm")
    foto.save(os.path.join(AQUI, "dunova.jpg"), quality=88, optimize=True)


def pictograma(cor):
    ss = 4
    n = 256 * ss
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    c = n / 2
    raio = 118 * ss
    anel = 14 * ss
    d.ellipse([c - raio, c - raio, c + raio, c + raio], outline=cor, width=anel)
    # The house: roof, body and a door cut out of it.
    telhado = [(c, 52 * ss), (c - 86 * ss, 126 * ss), (c + 86 * ss, 126 * ss)]
    d.polygon(telhado, fill=cor)
    d.rectangle([c + 38 * ss, 66 * ss, c + 58 * ss, 110 * ss], fill=cor)  # chimney
    d.rectangle([c - 62 * ss, 120 * ss, c + 62 * ss, 196 * ss], fill=cor)
    d.rectangle([c - 16 * ss, 146 * ss, c + 16 * ss, 196 * ss], fill=(0, 0, 0, 0))
    d.rectangle([c - 48 * ss, 136 * ss, c - 28 * ss, 156 * ss], fill=(0, 0, 0, 0))
    d.rectangle([c + 28 * ss, 136 * ss, c + 48 * ss, 156 * ss], fill=(0, 0, 0, 0))
    return reduzir(img, 256)


def cadeado():
    ss = 8
    n = 48 * ss
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    s = ss
    # Shackle lifted out of the body on the left: the padlock is open.
    aco, aco_escuro = (150, 154, 162), (92, 96, 104)
    d.arc([9 * s, 2 * s, 31 * s, 24 * s], 180, 360, fill=aco_escuro, width=6 * s)
    d.arc([10 * s, 3 * s, 30 * s, 23 * s], 180, 360, fill=aco, width=4 * s)
    d.rectangle([9 * s, 13 * s, 15 * s, 17 * s], fill=aco_escuro)
    d.rectangle([10 * s, 13 * s, 14 * s, 17 * s], fill=aco)
    d.rectangle([25 * s, 13 * s, 31 * s, 24 * s], fill=aco_escuro)
    d.rectangle([26 * s, 13 * s, 30 * s, 24 * s], fill=aco)
    # Body.
    d.rounded_rectangle([6 * s, 22 * s, 42 * s, 45 * s], radius=3 * s, fill=(168, 82, 6))
    d.rounded_rectangle([7 * s, 23 * s, 41 * s, 44 * s], radius=3 * s, fill=(246, 142, 24))
    d.rectangle([8 * s, 24 * s, 40 * s, 28 * s], fill=(255, 184, 92))
    d.ellipse([21 * s, 29 * s, 27 * s, 35 * s], fill=(60, 30, 6))
    d.polygon([(22.5 * s, 33 * s), (25.5 * s, 33 * s), (26 * s, 40 * s), (22 * s, 40 * s)],
              fill=(60, 30, 6))
    img = reduzir(img, 48)
    # Hard edges: a pixel is either glyph or background, never a blend of both.
    saida = Image.new("RGB", (48, 48), FUNDO_GLIFO)
    for y in range(48):
        for x in range(48):
            r, g, b, a = img.getpixel((x, y))
            if a >= 110:
                saida.putpixel((x, y), (r, g, b) if (r, g, b) != FUNDO_GLIFO else (r, g, b - 1))
    return saida


def icone(tamanho):
    ss = 8
    n = tamanho * ss
    img = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    borda = max(1, round(tamanho / 64)) * ss
    raio = max(1, tamanho // 8) * ss
    d.rounded_rectangle([0, 0, n - 1, n - 1], radius=raio, fill=(44, 44, 48))
    d.rounded_rectangle([borda, borda, n - 1 - borda, n - 1 - borda],
                        radius=max(ss, raio - borda), fill=(250, 250, 250))
    m = n * 0.2
    marca(d, m + n * 0.04, m, n - 2 * m)
    return img.resize((tamanho, tamanho), Image.LANCZOS)


def pixels_crus(img, caminho):
    """The tray's sizes also as bare RGBA bytes (straight alpha, rows top down): the
    program builds its tray icon from them without an image decoder, at start-up."""
    with open(caminho, "wb") as f:
        f.write(img.convert("RGBA").tobytes())


def principal():
    imagem_marca()
    pictograma((20, 20, 22)).save(os.path.join(AQUI, "logoff.png"), optimize=True)
    pictograma((96, 178, 236)).save(os.path.join(AQUI, "login.png"), optimize=True)
    cadeado().save(os.path.join(AQUI, "cadeado.bmp"))
    tamanhos = [16, 32, 48, 64, 128, 256]
    imagens = [icone(t) for t in tamanhos]
    for t, img in zip(tamanhos, imagens):
        img.save(os.path.join(AQUI, f"icone-{t}.png"), optimize=True)
        if t <= 48:
            pixels_crus(img, os.path.join(AQUI, f"icone-{t}.rgba"))
    imagens[-1].save(os.path.join(AQUI, "miravo.ico"), sizes=[(t, t) for t in tamanhos],
                     append_images=imagens[:-1])


if __name__ == "__main__":
    principal()
