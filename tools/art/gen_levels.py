#!/usr/bin/env python3
"""Writes the game's 21 level pictures, 0%.png.svg ... 100%.png.svg, into tools/art/src/.

One person, the panicker, is drawn from one set of shapes; the panic level p (0..100 in
steps of 5) moves every part of the drawing a little, so that each answer in the game
visibly changes the picture: expression, colours, posture, and the small signs of an
alarm reaction (sweat, trembling, a racing heart) that appear one by one as p rises.
"""
import math
import os

W, H = 491, 637
CX = 245.0

BASE = (64, 87, 99)
LIGHT = (237, 242, 245)
INK = (52, 38, 44)            # eyes, brows, mouth outline
HAIR = (78, 55, 46)
HAIR_HI = (104, 76, 63)
SHIRT = (84, 108, 176)        # the person's sweater, the same in every picture
SHIRT_DARK = (66, 86, 148)
SHIRT_RIB = (108, 132, 198)

# Level colour: calm mint-teal, through a warm yellow, to a soft red-pink.
TINT_STOPS = [(0, (96, 210, 182)), (25, (150, 214, 140)), (50, (240, 204, 92)),
              (75, (244, 150, 92)), (100, (238, 92, 124))]
# Face: healthy and warm when calm, pale when frightened.
SKIN_STOPS = [(0, (242, 196, 158)), (50, (240, 204, 174)), (100, (238, 222, 212))]
SKIN_SHADE_STOPS = [(0, (224, 166, 128)), (50, (222, 178, 150)), (100, (218, 192, 184))]
CHEEK_STOPS = [(0, (240, 130, 120)), (60, (236, 120, 118)), (100, (228, 74, 92))]


def lerp(a, b, t):
    return a + (b - a) * t


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


def kf(p, stops):
    """Piecewise interpolation over (level, value) stops; values may be tuples."""
    if p <= stops[0][0]:
        return stops[0][1]
    for (p0, v0), (p1, v1) in zip(stops, stops[1:]):
        if p <= p1:
            t = (p - p0) / (p1 - p0)
            if isinstance(v0, tuple):
                return tuple(lerp(a, b, t) for a, b in zip(v0, v1))
            return lerp(v0, v1, t)
    return stops[-1][1]


def mix(c1, c2, t):
    return tuple(lerp(a, b, t) for a, b in zip(c1, c2))


def hexc(c):
    return "#%02x%02x%02x" % tuple(max(0, min(255, int(round(v)))) for v in c)


def f(v):
    s = "%.1f" % v
    return "0" if s in ("0.0", "-0.0") else s.rstrip("0").rstrip(".")


def pt(x, y):
    return f"{f(x)},{f(y)}"


# ---------------------------------------------------------------- parts of the picture

def background(p, tint):
    panel = mix(BASE, tint, 0.22)
    edge = mix(BASE, (30, 42, 50), 0.3)
    inner = mix(panel, LIGHT, 0.07)
    glow_r = kf(p, [(0, 262), (100, 252)])
    # The glow's outline ripples more as the alarm grows: smooth at rest, restless at the top.
    amp = kf(p, [(0, 0), (40, 1.5), (100, 12)])
    lobes = 14
    pts = []
    for k in range(112):
        a = 2 * math.pi * k / 112
        r = glow_r + amp * math.sin(lobes * a + p / 9)
        pts.append((CX + r * math.cos(a), 290 + r * 1.1 * math.sin(a)))
    glow = "M" + " L".join(pt(x, y) for x, y in pts) + " Z"
    rings = ""
    # Calm, wide concentric rings at low levels: they fade away as the calm goes.
    ring_op = kf(p, [(0, 0.30), (30, 0.14), (45, 0.0), (100, 0.0)])
    if ring_op > 0:
        for k, r in enumerate((150, 180, 210)):
            rings += (f'<ellipse cx="{f(CX)}" cy="290" rx="{r}" ry="{f(r * 1.1)}" fill="none" '
                      f'stroke="{hexc(mix(tint, LIGHT, 0.4))}" stroke-width="2.5" '
                      f'opacity="{"%.3f" % (ring_op * (1 - 0.25 * k))}"/>')
    return f"""
  <defs>
    <radialGradient id="panelg" cx="50%" cy="42%" r="70%">
      <stop offset="0" stop-color="{hexc(inner)}"/>
      <stop offset="1" stop-color="{hexc(mix(panel, edge, 0.55))}"/>
    </radialGradient>
    <radialGradient id="glowg" cx="50%" cy="50%" r="50%">
      <stop offset="0" stop-color="{hexc(tint)}" stop-opacity="0.95"/>
      <stop offset="0.5" stop-color="{hexc(tint)}" stop-opacity="0.62"/>
      <stop offset="0.8" stop-color="{hexc(tint)}" stop-opacity="0.22"/>
      <stop offset="1" stop-color="{hexc(tint)}" stop-opacity="0"/>
    </radialGradient>
    <clipPath id="panelclip"><rect x="6" y="6" width="{W - 12}" height="{H - 12}" rx="38"/></clipPath>
  </defs>
  <rect x="6" y="6" width="{W - 12}" height="{H - 12}" rx="38" fill="url(#panelg)"/>
  <g clip-path="url(#panelclip)">
  <path d="{glow}" fill="url(#glowg)"/>
  {rings}"""


def torso(p, g):
    sy, sw, ny = g["sy"], g["sw"], g["ny"]
    jy = sy + g["slope"]              # shoulder joints, rounded to match the sleeve caps
    lx, rx = CX - (sw - 22), CX + (sw - 22)
    r = 24.5
    d = (f"M{pt(CX - 40, ny - 6)} "
         f"C{pt(CX - 72, ny + 2)} {pt(lx + 14, jy - r)} {pt(lx, jy - r)} "
         f"A{f(r)},{f(r)} 0 0 0 {pt(lx - r, jy)} "
         f"L{pt(lx - r + 6, H + 10)} L{pt(rx + r - 6, H + 10)} L{pt(rx + r, jy)} "
         f"A{f(r)},{f(r)} 0 0 0 {pt(rx, jy - r)} "
         f"C{pt(rx - 14, jy - r)} {pt(CX + 72, ny + 2)} {pt(CX + 40, ny - 6)} Z")
    # a quiet fold down the middle gives the sweater some form without detail
    fold = (f'<path d="M{pt(CX - 6, ny + 70)} Q{pt(CX - 2, ny + 160)} {pt(CX - 10, H)}" '
            f'fill="none" stroke="{hexc(SHIRT_DARK)}" stroke-width="4" stroke-linecap="round" '
            f'opacity="0.35"/>')
    return f'<path d="{d}" fill="{hexc(SHIRT)}"/>{fold}'


def neck(p, g, skin, shade):
    ny, hy = g["ny"], g["hy"]
    top = hy + 40
    return (f'<path d="M{pt(CX - 27, top)} L{pt(CX - 29, ny + 6)} Q{pt(CX, ny + 22)} '
            f'{pt(CX + 29, ny + 6)} L{pt(CX + 27, top)} Z" fill="{hexc(skin)}"/>'
            f'<path d="M{pt(CX - 27, top + 30)} Q{pt(CX, top + 52)} {pt(CX + 27, top + 30)} '
            f'L{pt(CX + 27, top)} L{pt(CX - 27, top)} Z" fill="{hexc(shade)}"/>'
            # crew-neck collar
            f'<path d="M{pt(CX - 42, ny - 4)} Q{pt(CX, ny + 34)} {pt(CX + 42, ny - 4)}" fill="none" '
            f'stroke="{hexc(SHIRT_RIB)}" stroke-width="10" stroke-linecap="round"/>')


def hair_back():
    # the volume of hair behind the head, seen around the ears
    return (f'<path d="M-90,10 C-104,-70 -58,-118 2,-118 C62,-118 104,-72 90,10 '
            f'C86,-20 80,-40 70,-50 L-70,-50 C-80,-40 -86,-20 -90,10 Z" fill="{hexc(HAIR)}"/>')


def hair_front(p):
    d = ("M-86,-2 C-96,-64 -56,-112 2,-112 C60,-112 98,-66 86,-2 "
         "C83,-34 76,-54 62,-66 "
         "C46,-56 20,-54 -6,-60 "
         "C-28,-64 -42,-70 -50,-78 "
         "C-66,-64 -80,-40 -86,-2 Z")
    out = f'<path d="{d}" fill="{hexc(HAIR)}"/>'
    out += (f'<path d="M-30,-96 C-8,-104 22,-104 44,-94" fill="none" stroke="{hexc(HAIR_HI)}" '
            f'stroke-width="7" stroke-linecap="round" opacity="0.8"/>')
    # a few strands come loose as the alarm grows
    for start, d2 in ((80, "M-8,-110 Q-14,-124 -2,-130"),
                      (90, "M18,-110 Q22,-124 34,-126"),
                      (100, "M-34,-106 Q-46,-118 -38,-128")):
        if p >= start:
            out += (f'<path d="{d2}" fill="none" stroke="{hexc(HAIR)}" stroke-width="6" '
                    f'stroke-linecap="round"/>')
    return out


def face(p, skin, shade, cheek):
    out = []
    # ears
    for s in (-1, 1):
        out.append(f'<ellipse cx="{s * 86}" cy="10" rx="15" ry="21" fill="{hexc(skin)}"/>'
                   f'<ellipse cx="{s * 88}" cy="11" rx="7" ry="11" fill="{hexc(shade)}"/>')
    out.append(hair_back())
    out.append(f'<ellipse cx="0" cy="0" rx="86" ry="96" fill="{hexc(skin)}"/>')
    # shadow under the chin side keeps the round face from looking like a flat disc
    out.append(f'<path d="M-70,50 Q0,120 70,50 Q40,98 0,98 Q-40,98 -70,50 Z" '
               f'fill="{hexc(shade)}" opacity="0.45"/>')

    # eyes: happy arches at rest, open at the middle, wide with whites showing at the top
    ey = kf(p, [(0, 8), (50, 4), (100, 0)])
    for s in (-1, 1):
        ex = s * kf(p, [(0, 33), (100, 34)])
        white_rx = kf(p, [(0, 0), (55, 0), (70, 11), (100, 19)])
        white_ry = kf(p, [(0, 0), (55, 0), (70, 13), (100, 22)])
        pr = kf(p, [(0, 10), (50, 10), (100, 7.5)])
        pry = kf(p, [(0, 12), (50, 12.5), (100, 8.5)])
        if white_rx > 0:
            out.append(f'<ellipse cx="{f(ex)}" cy="{f(ey)}" rx="{f(white_rx)}" ry="{f(white_ry)}" '
                       f'fill="#ffffff"/>'
                       f'<ellipse cx="{f(ex)}" cy="{f(ey)}" rx="{f(white_rx)}" ry="{f(white_ry)}" '
                       f'fill="none" stroke="{hexc(INK)}" stroke-width="2.5" opacity="0.35"/>')
        out.append(f'<ellipse cx="{f(ex)}" cy="{f(ey)}" rx="{f(pr)}" ry="{f(pry)}" fill="{hexc(INK)}"/>')
        # the lower lid of a smile: a cheek shape that rises over the eye when relaxed
        lid = kf(p, [(0, 5), (20, 10), (40, 22), (50, 30), (100, 30)])
        if lid < 26:
            out.append(f'<ellipse cx="{f(ex)}" cy="{f(ey + lid)}" rx="{f(pr + 8)}" ry="13" '
                       f'fill="{hexc(skin)}"/>')
        hl = kf(p, [(0, 0), (20, 0), (35, 1), (100, 1)])
        if hl > 0 and lid > 14:
            out.append(f'<circle cx="{f(ex + 3.5)}" cy="{f(ey - 4)}" r="{f(kf(p, [(0, 2.8), (100, 2.6)]))}" '
                       f'fill="#ffffff"/>')

    # brows: soft and low at rest, raised with the inner ends up in fear
    raise_ = kf(p, [(0, 0), (50, 2), (100, 15)])
    inner_up = kf(p, [(0, -1), (50, 1), (100, 11)])
    arch = kf(p, [(0, 5), (50, 2), (100, -1)])
    by = -26 - raise_
    for s in (-1, 1):
        ix, ox = s * 16, s * 52
        iy, oy = by - inner_up, by + kf(p, [(0, 1), (100, 4)])
        cx_, cy_ = s * 34, (iy + oy) / 2 - arch * 2
        out.append(f'<path d="M{pt(ix, iy)} Q{pt(cx_, cy_)} {pt(ox, oy)}" fill="none" '
                   f'stroke="{hexc(HAIR)}" stroke-width="8" stroke-linecap="round"/>')
    # worry lines on the forehead at the top levels
    wl = kf(p, [(0, 0), (80, 0), (100, 1)])
    if wl > 0:
        out.append(f'<path d="M-14,{f(by - 22)} Q0,{f(by - 27)} 14,{f(by - 22)}" fill="none" '
                   f'stroke="{hexc(shade)}" stroke-width="3.5" stroke-linecap="round" '
                   f'opacity="{"%.2f" % wl}"/>')

    # cheeks: a light healthy blush at rest, flushed at the top
    cr = kf(p, [(0, 15), (60, 15), (100, 21)])
    co = kf(p, [(0, 0.35), (50, 0.22), (65, 0.28), (100, 0.6)])
    for s in (-1, 1):
        out.append(f'<ellipse cx="{s * 54}" cy="{f(ey + 30)}" rx="{f(cr)}" ry="{f(cr * 0.62)}" '
                   f'fill="{hexc(cheek)}" opacity="{"%.2f" % co}"/>')

    # nose
    out.append(f'<path d="M-7,36 Q0,42 7,36" fill="none" stroke="{hexc(shade)}" '
               f'stroke-width="5" stroke-linecap="round"/>')

    # mouth: a warm closed smile, a straight line, then an open "oh"
    my = kf(p, [(0, 58), (100, 60)])
    w = kf(p, [(0, 27), (25, 22), (50, 17), (75, 14), (100, 14)])
    c = kf(p, [(0, -9), (25, -4), (50, 0), (65, 3), (100, 4)])
    up = kf(p, [(0, 5), (25, 2), (50, 0), (60, 0), (75, -5), (100, -14)])
    lo = kf(p, [(0, 11), (25, 5), (50, 0), (60, 1), (75, 7), (100, 20)])
    qy_u = 2 * up - c
    qy_l = 2 * lo - c
    d = (f"M{pt(-w, my + c)} Q{pt(0, my + qy_u)} {pt(w, my + c)} "
         f"Q{pt(0, my + qy_l)} {pt(-w, my + c)} Z")
    opening = lo - up
    if opening > 8:
        out.append(f'<path d="{d}" fill="#8a3a48" stroke="{hexc(INK)}" stroke-width="5" '
                   f'stroke-linejoin="round"/>')
        tw = w * 0.55
        out.append(f'<clipPath id="mouthclip"><path d="{d}"/></clipPath>'
                   f'<ellipse cx="0" cy="{f(my + lo + 2)}" rx="{f(tw)}" ry="{f(opening * 0.32)}" '
                   f'fill="#e0828a" clip-path="url(#mouthclip)"/>')
    else:
        out.append(f'<path d="{d}" fill="{hexc(INK)}" stroke="{hexc(INK)}" stroke-width="5" '
                   f'stroke-linejoin="round" stroke-linecap="round"/>')
    return "".join(out)


def hand(x, y, ang, curl, ts, skin, shade):
    """A hand at (x, y): fingers point along ang (degrees); curl 0 is open, 1 a fist;
    ts (-1..1) puts the thumb on one side of the hand or the other."""
    out = [f'<g transform="translate({pt(x, y)}) rotate({f(ang)})">']
    out.append(f'<ellipse cx="0" cy="0" rx="21" ry="20" fill="{hexc(skin)}"/>')
    spread = lerp(1.18, 1.0, curl)
    for off, ln in ((-13, 19), (-4.5, 24), (4.5, 23), (13, 18)):
        ln = lerp(ln, 8, curl)
        out.append(f'<line x1="10" y1="{f(off)}" x2="{f(10 + ln)}" y2="{f(off * spread)}" '
                   f'stroke="{hexc(skin)}" stroke-width="10.5" stroke-linecap="round"/>')
    if curl > 0.4:
        # the folded fingers of a clenched hand
        op = min(1.0, (curl - 0.4) * 2)
        for off in (-9, 0, 9):
            out.append(f'<line x1="{f(6 + 8 * curl)}" y1="{f(off)}" x2="{f(13 + 8 * curl)}" y2="{f(off)}" '
                       f'stroke="{hexc(shade)}" stroke-width="2.4" stroke-linecap="round" '
                       f'opacity="{"%.2f" % op}"/>')
    out.append(f'<line x1="-2" y1="{f(ts * 12)}" x2="{f(lerp(13, 9, curl))}" y2="{f(ts * lerp(31, 20, curl))}" '
               f'stroke="{hexc(skin)}" stroke-width="12" stroke-linecap="round"/>')
    out.append("</g>")
    return "".join(out)


# Arm keyframes: elbow, hand centre, finger direction, finger curl (0 open .. 1 clutched).
# "L" is the arm on the viewer's left, "R" on the viewer's right.
# Arm keyframes: elbow, hand centre, finger direction, finger curl (0 open .. 1 clutched),
# thumb side. "L" is the arm on the viewer's left, "R" on the viewer's right.
ARM_L = [(0, (102, 488, 64, 544, -122, 0.0, 1.0)),
         (25, (106, 500, 88, 576, -100, 0.15, 1.0)),
         (50, (128, 522, 198, 566, -20, 0.45, -1.0)),
         (75, (138, 510, 208, 478, -15, 0.75, -1.0)),
         (100, (146, 496, 222, 432, -22, 1.0, -1.0))]
ARM_R = [(0, (388, 488, 426, 544, -58, 0.0, -1.0)),
         (25, (384, 500, 402, 576, -80, 0.15, -1.0)),
         (50, (362, 522, 292, 566, -160, 0.45, 1.0)),
         (75, (374, 470, 312, 398, -165, 0.7, 1.0)),
         (90, (396, 420, 338, 296, -110, 0.85, 1.0)),
         (100, (404, 392, 344, 206, -95, 1.0, 1.0))]


def arm(p, g, side, stops, skin, shade):
    ex, ey, hx, hy, ang, curl, ts = kf(p, stops)
    sx = CX + side * (g["sw"] - 22)
    sy = g["sy"] + g["slope"]
    # the hand on the head moves with the head as it sinks
    if side > 0 and p > 75:
        hy += (g["hy"] - 222) * smooth((p - 75) / 25)
    cuff = 0.80
    wx, wy = lerp(ex, hx, cuff), lerp(ey, hy, cuff)
    d = f"M{pt(sx, sy)} Q{pt(ex + side * 6, ey - 6)} {pt(wx, wy)}"
    # the sleeve is outlined in a darker shade so it reads over the body; the round cap
    # at the shoulder is covered again so the sleeve grows out of the shoulder seamlessly
    out = (f'<path d="{d}" fill="none" stroke="{hexc(SHIRT_DARK)}" stroke-width="48" '
           f'stroke-linecap="round" stroke-linejoin="round"/>'
           f'<path d="{d}" fill="none" stroke="{hexc(SHIRT)}" stroke-width="41" '
           f'stroke-linecap="round" stroke-linejoin="round"/>'
           f'<circle cx="{f(sx)}" cy="{f(sy)}" r="24.5" fill="{hexc(SHIRT)}"/>')
    vx, vy = hx - wx, hy - wy
    n = math.hypot(vx, vy) or 1
    out += (f'<line x1="{f(wx - vx / n * 4)}" y1="{f(wy - vy / n * 4)}" x2="{f(wx + vx / n * 2)}" '
            f'y2="{f(wy + vy / n * 2)}" stroke="{hexc(SHIRT_RIB)}" stroke-width="40" '
            f'stroke-linecap="round"/>')
    out += hand(hx, hy, ang, curl, ts, skin, shade)
    return out


def sweat(p, g, head_tf):
    drops = [(60, -86, -28, 1.0), (70, 66, -70, 0.85), (80, -60, -78, 0.85),
             (90, -114, -62, 0.8), (95, 112, -86, 0.75), (100, -100, 22, 0.9)]
    out = []
    for start, x, y, scale in drops:
        if p < start:
            continue
        s = scale * kf(p - start, [(0, 0.7), (20, 1.05), (40, 1.15)])
        dy = (p - start) * 0.35        # each drop slides a little as the levels rise
        out.append(f'<g transform="translate({pt(x, y + dy)}) scale({"%.3f" % s})">'
                   f'<path d="M0,-16 C6,-6 11,0 11,6 A11,11 0 0 1 -11,6 C-11,0 -6,-6 0,-16 Z" '
                   f'fill="#9fd8f0" stroke="#5aa9d0" stroke-width="2"/>'
                   f'<ellipse cx="-4" cy="4" rx="2.6" ry="4" fill="#ffffff" opacity="0.85"/></g>')
    return f'<g transform="{head_tf}">' + "".join(out) + "</g>" if out else ""


def trembling(p, g):
    if p < 75:
        return ""
    n = 1 + int((p - 75) // 10)            # 1, 1, 2, 2, 3, 3 arcs per side
    ln = kf(p, [(75, 0.55), (100, 1.0)])
    op = kf(p, [(75, 0.6), (100, 0.9)])
    out = []
    sy = g["sy"]
    for side in (-1, 1):
        bx = CX + side * (g["sw"] + 38)
        for k in range(n):
            x = bx + side * k * 14
            h = (26 + k * 6) * ln
            y = sy + 40
            out.append(f'<path d="M{pt(x, y - h)} Q{pt(x + side * 10, y)} {pt(x, y + h)}" '
                       f'fill="none" stroke="{hexc(LIGHT)}" stroke-width="5" stroke-linecap="round" '
                       f'opacity="{"%.2f" % op}"/>')
        # and beside the head
        hx = CX + side * 128
        hy = g["hy"] - 10
        for k in range(max(1, n - 1) if p >= 85 else 0):
            x = hx + side * k * 13
            h = (18 + k * 5) * ln
            out.append(f'<path d="M{pt(x, hy - h)} Q{pt(x + side * 8, hy)} {pt(x, hy + h)}" '
                       f'fill="none" stroke="{hexc(LIGHT)}" stroke-width="4.5" stroke-linecap="round" '
                       f'opacity="{"%.2f" % (op * 0.9)}"/>')
    return "".join(out)


def heart(p):
    if p < 90:
        return ""
    s = kf(p, [(90, 0.85), (100, 1.15)])
    x, y = 82, 100
    n = 1 + (p - 90) // 5                   # 1, 2, 3 beat arcs
    out = [f'<g transform="translate({x},{y})">']
    for k in range(int(n)):
        r = 34 * s + 11 * k
        out.append(f'<path d="M{pt(-r * 0.7, -r * 0.72)} A{f(r)},{f(r)} 0 0 0 {pt(-r * 0.7, r * 0.72)}" '
                   f'fill="none" stroke="{hexc(LIGHT)}" stroke-width="4" stroke-linecap="round" '
                   f'opacity="{"%.2f" % (0.85 - 0.2 * k)}"/>'
                   f'<path d="M{pt(r * 0.7, -r * 0.72)} A{f(r)},{f(r)} 0 0 1 {pt(r * 0.7, r * 0.72)}" '
                   f'fill="none" stroke="{hexc(LIGHT)}" stroke-width="4" stroke-linecap="round" '
                   f'opacity="{"%.2f" % (0.85 - 0.2 * k)}"/>')
    out.append(f'<g transform="scale({"%.3f" % s})">'
               f'<path d="M0,22 C-8,14 -28,2 -28,-10 C-28,-22 -18,-28 -10,-28 C-4,-28 0,-24 0,-18 '
               f'C0,-24 4,-28 10,-28 C18,-28 28,-22 28,-10 C28,2 8,14 0,22 Z" '
               f'fill="#f0557a" stroke="#ffffff" stroke-width="3.5" stroke-linejoin="round"/>'
               f'<ellipse cx="-13" cy="-14" rx="5" ry="3.5" fill="#ffffff" opacity="0.7" '
               f'transform="rotate(-35 -13 -14)"/></g>')
    out.append("</g>")
    return "".join(out)


def calm_sparks(p, tint):
    """A few soft light dots floating in the glow at rest; they thin out as calm goes."""
    spots = [(0, 92, 170, 6), (0, 396, 150, 5), (10, 70, 300, 4), (20, 420, 290, 4.5),
             (30, 120, 96, 3.5)]
    out = []
    for last, x, y, r in spots:
        op = kf(p, [(0, 0.75), (last + 10, 0.5), (last + 25, 0.0), (100, 0.0)])
        if op <= 0:
            continue
        out.append(f'<circle cx="{x}" cy="{f(y - p * 0.4)}" r="{f(r)}" fill="{hexc(mix(tint, LIGHT, 0.7))}" '
                   f'opacity="{"%.2f" % op}"/>')
    return "".join(out)


def picture(p):
    tint = kf(p, TINT_STOPS)
    skin = kf(p, SKIN_STOPS)
    shade = kf(p, SKIN_SHADE_STOPS)
    cheek = kf(p, CHEEK_STOPS)
    g = {
        "sy": kf(p, [(0, 366), (50, 360), (100, 338)]),     # shoulders rise with tension
        "sw": kf(p, [(0, 142), (50, 138), (100, 124)]),     # and draw in
        "hy": kf(p, [(0, 212), (50, 216), (100, 232)]),     # the head sinks between them
    }
    g["ny"] = g["sy"] - 16
    g["slope"] = kf(p, [(0, 38), (50, 32), (100, 18)])   # relaxed shoulders slope, tense ones square up
    tilt = kf(p, [(0, -5), (40, 0), (100, 0)])
    head_tf = f"translate({pt(CX, g['hy'])}) rotate({f(tilt)})"
    parts = [
        background(p, tint),
        calm_sparks(p, tint),
        torso(p, g),
        neck(p, g, skin, shade),
        f'<g transform="{head_tf}">{face(p, skin, shade, cheek)}{hair_front(p)}</g>',
        sweat(p, g, head_tf),
        arm(p, g, -1, ARM_L, skin, shade),
        arm(p, g, 1, ARM_R, skin, shade),
        trembling(p, g),
        heart(p),
        "</g>",
    ]
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" '
            f'viewBox="0 0 {W} {H}">' + "".join(parts) + "\n</svg>\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = os.path.join(here, "src")
    os.makedirs(out_dir, exist_ok=True)
    for p in range(0, 101, 5):
        with open(os.path.join(out_dir, f"{p}%.png.svg"), "w", encoding="utf-8") as fh:
            fh.write(picture(p))


if __name__ == "__main__":
    main()
