#!/usr/bin/env python3
"""Render the app's Russian narrations from timed scripts.

    python3 tools/voice/narrate.py NAME...     tools/voice/scripts/NAME.txt -> assets/NAME.mp3
    python3 tools/voice/narrate.py --all       every script
    python3 tools/voice/narrate.py --stress NAME...   print the stress the voice will use

Script lines:
    # comment          ignored
    @12345             the next phrase starts exactly 12345 ms after the start of the file
    +800               800 ms of silence after what came before
    <content/texts/x.txt   speak that file, one phrase per non-empty line
    &3000 Дышите медленно  3000 ms of silence after the sentence of the file read last
                       that begins with these words (time to do what it says)
    =17764             the file is exactly 17764 ms long
    anything else      one phrase

Each sentence is synthesised on its own by Festival, slowed a little, trimmed to its
speech, levelled and cached, so the files are assembled sample-exactly and reruns only
synthesise what changed. See README.md next to this file.
"""

import argparse
import array
import concurrent.futures
import hashlib
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
SCRIPTS = REPO / "tools" / "voice" / "scripts"
ASSETS = REPO / "assets"
DICT = Path("/usr/share/festival/voices/russian/msu_ru_nsh_clunits/dict/msu_ru_nsh_dict.scm")

RATE = 44100
VOICE = "msu_ru_nsh_clunits"
# The voice speaks at an everyday pace; a calm narration wants it a little slower.
TEMPO = 0.9
SENTENCE_GAP_MS = 450   # between sentences of one line
PHRASE_GAP_MS = 600     # between consecutive phrase lines
PARAGRAPH_GAP_MS = 1100  # where a content file has an empty line
TARGET_RMS_DB = -20.0   # level of voiced speech in each sentence before the final normalisation
SENTENCE_PEAK_DB = -1.0
FINAL_PEAK_DB = -1.0
BITRATE = 64
# Bump when the rendering of a sentence changes, so stale cache entries are not reused.
PIPELINE_VERSION = "3"

# Words the voice stresses or reads wrongly. The right side may carry "+" before the
# stressed vowel, which the voice honours for words outside its dictionary.
FIXES = {
    "вдох": "вд+ох",
    "вдоха": "вд+оха",
    "вдохом": "вд+охом",
    "вдохе": "вд+охе",
    "вдохи": "вд+охи",
    "вдохов": "вдох+ов",
    "счета": "счёта",
    "счетов": "счет+ов",
    "вдохните": "вдохн+ите",
    "вдыхаете": "вдых+аете",
    "выдыхаете": "выдых+аете",
    "начните": "начн+ите",
    "снижает": "сниж+ает",
    "нехватки": "нехв+атки",
    "нехватка": "нехв+атка",
    "дуете": "д+уете",
    "частом": "ч+астом",
    "углекислому": "углек+ислому",
    "чтобы": "чт+обы",
    "устройтесь": "устр+ойтесь",
    "меняйте": "мен+яйте",
    "глаза": "глаз+а",
    "рассмотрите": "рассм+отрите",
    "восстановиться": "восстанов+иться",
    "панической": "пан+ической",
    "сужает": "суж+ает",
    "пот": "п+от",
    "побледнеть": "побледн+еть",
    "кома": "к+ома",
    "мышцам": "м+ышцам",
    "стопы": "ст+опы",
    "железы": "ж+елезы",
    "легкие": "лёгкие",
    "волны": "в+олны",
    "типичные": "тип+ичные",
    "напомнят": "нап+омнят",
    "разберите": "разбер+ите",
    "ноги": "н+оги",        # the voice says "ногИ", the genitive singular
    "носу": "нос+у",        # the voice says "нОсу"
    "касайтесь": "кас+айтесь",
    "выравнивается": "выр+авнивается",
    "жара": "ж+ара",        # "волны жара": the genitive of "жар", not the noun "жара"
}
# Numbers the texts name, as they are said: the emergency numbers are read digit group by
# digit group as people say them on the phone ("сто двенадцать").
NUMBERS = {
    "103": "сто три",
    "112": "сто двенадцать",
    "15": "пятнадцать",
}
# Matched exactly: "па" in lower case is an ordinary word, "ПА" is the abbreviation.
FIXES_EXACT = {
    "ПА": "пэ+а",
}

VOWELS = "аеёиоуыэюяaeiouy"


class ScriptError(Exception):
    pass


# ---------------------------------------------------------------- parsing

class Say:
    def __init__(self, text, where):
        self.text, self.where = text, where
        self.after = {}  # sentence index -> ms of silence after it (instead of the usual gap)


class Gap:
    """A pause that exists only between two phrases (kind: 'phrase' or 'paragraph')."""
    def __init__(self, kind):
        self.kind = kind


class Pause:
    def __init__(self, ms, where):
        self.ms, self.where = ms, where


class At:
    def __init__(self, ms, where):
        self.ms, self.where = ms, where


class Total:
    def __init__(self, ms, where):
        self.ms, self.where = ms, where


def parse_script(path):
    items = []
    rel = os.path.relpath(path, REPO)
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for n, raw in enumerate(lines, 1):
        where = f"{rel}:{n}"
        line = raw.strip().lstrip("\ufeff")
        if not line or line.startswith("#"):
            continue
        m = re.fullmatch(r"([@+=])\s*(\d+)", line)
        if m:
            ms = int(m.group(2))
            items.append({"@": At, "+": Pause, "=": Total}[m.group(1)](ms, where))
            continue
        if line[0] in "@=" or re.match(r"\+\s*\d", line):
            raise ScriptError(f"{where}: '{line}' is not a time in whole milliseconds")
        if line.startswith("<"):
            items.extend(read_content(line[1:].strip(), where))
            continue
        m = re.fullmatch(r"&\s*(\d+)\s+(.+)", line)
        if m:
            pause_after(items, int(m.group(1)), m.group(2).strip(), where)
            continue
        if line.startswith("&"):
            raise ScriptError(f"{where}: '{line}' is not '&MS the sentence's first words'")
        items.append(Say(line, where))
    return items


def pause_after(items, ms, start, where):
    """Marks the sentence of the content read last that begins with `start`."""
    found = None
    for it in reversed(items):
        if not isinstance(it, Say) or "(from " not in it.where:
            break
        for i, s in enumerate(split_sentences(it.text)):
            if s.replace("\u00a0", " ").startswith(start):
                if found:
                    raise ScriptError(f"{where}: more than one sentence begins with '{start}'")
                found = (it, i)
    if not found:
        raise ScriptError(f"{where}: no sentence of the content read last begins with '{start}'")
    found[0].after[found[1]] = ms


def read_content(relpath, where):
    path = REPO / relpath
    if not relpath or not path.is_file():
        raise ScriptError(f"{where}: content file '{relpath}' not found")
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    items, blank = [], False
    for n, raw in enumerate(lines, 1):
        line = raw.strip().lstrip("\ufeff")
        if not line:
            blank = True
            continue
        if items and blank:
            items.append(Gap("paragraph"))
        blank = False
        items.append(Say(line, f"{relpath}:{n} (from {where})"))
    if not items:
        raise ScriptError(f"{where}: content file '{relpath}' has nothing to say")
    return items


# ------------------------------------------------------- text for the voice

def split_sentences(text):
    parts = re.split(r"(?<=[.!?…])\s+", text.strip())
    return [p for p in parts if p]


def tts_text(text):
    """Turn written Russian into what the voice reads correctly."""
    t = text.replace("\u00a0", " ")
    t = re.sub(r"\s*[—–−]\s*", ", ", t)
    t = t.replace("…", ".")
    t = re.sub(r"[«»“”„\"'()\[\]{}*_/\\]", " ", t)

    def fix(m):
        w = m.group(0)
        return FIXES_EXACT.get(w) or FIXES.get(w.lower(), w)

    t = re.sub(r"[А-Яа-яЁё]+", fix, t)
    t = re.sub(r"\d+", lambda m: NUMBERS.get(m.group(0), m.group(0)), t)
    # The voice's letter rules stop on any character they do not know.
    t = re.sub(r"[^0-9A-Za-zА-Яа-яЁё.,!?:;+\- ]", " ", t)
    t = re.sub(r"\s+([.,!?:;])", r"\1", t)
    t = re.sub(r",(\s*,)+", ",", t)
    t = re.sub(r"\s+", " ", t).strip(" ,;:-")
    return t


def speakable(text):
    return re.search(r"[0-9A-Za-zА-Яа-яЁё]", text) is not None


# ----------------------------------------------------------- audio helpers

def ms_to_samples(ms):
    return int(round(ms * RATE / 1000))


def samples_to_ms(n):
    return n * 1000.0 / RATE


def read_wav(path):
    with wave.open(str(path)) as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            raise RuntimeError(f"{path}: expected 16-bit mono")
        data = array.array("h", w.readframes(w.getnframes()))
        rate = w.getframerate()
    if sys.byteorder == "big":
        data.byteswap()
    return data, rate


def write_wav(path, data, rate=RATE):
    out = array.array("h", data)
    if sys.byteorder == "big":
        out.byteswap()
    tmp = Path(str(path) + ".part")
    with wave.open(str(tmp), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(out.tobytes())
    os.replace(tmp, path)


def db(x):
    return 20 * math.log10(x) if x > 0 else -math.inf


def trim_and_level(data):
    """Cut the voice's leading and trailing pauses, set the speech level, fade the edges."""
    frame = ms_to_samples(10)
    thresh = 32768 * 10 ** (-46 / 20)
    loud = [i for i in range(0, len(data), frame)
            if max(map(abs, data[i:i + frame]), default=0) > thresh]
    if not loud:
        raise RuntimeError("the voice produced only silence")
    start = max(0, loud[0] - ms_to_samples(15))
    end = min(len(data), loud[-1] + frame + ms_to_samples(50))
    clip = data[start:end]

    # Level on the voiced part only, so short words and long sentences sound alike.
    win = ms_to_samples(20)
    energies = []
    for i in range(0, len(clip) - win + 1, win):
        e = sum(x * x for x in clip[i:i + win]) / win
        if e > (32768 * 10 ** (-40 / 20)) ** 2:
            energies.append(e)
    rms = math.sqrt(sum(energies) / len(energies)) if energies else 1.0
    peak = max(map(abs, clip)) or 1
    gain = min(32768 * 10 ** (TARGET_RMS_DB / 20) / rms,
               32767 * 10 ** (SENTENCE_PEAK_DB / 20) / peak)

    fin, fout = ms_to_samples(5), ms_to_samples(20)
    n = len(clip)
    out = array.array("h", bytes(2 * n))
    for i, x in enumerate(clip):
        g = gain
        if i < fin:
            g *= i / fin
        elif i >= n - fout:
            g *= (n - 1 - i) / fout
        out[i] = max(-32768, min(32767, int(round(x * g))))
    return out


# ---------------------------------------------------------------- rendering

class Renderer:
    def __init__(self, cache):
        self.cache = Path(cache)
        self.cache.mkdir(parents=True, exist_ok=True)

    def key(self, text):
        h = hashlib.sha256(f"{PIPELINE_VERSION}|{VOICE}|{TEMPO}|{RATE}|{text}".encode())
        return h.hexdigest()

    def path(self, text):
        return self.cache / f"{self.key(text)}.wav"

    def render(self, text):
        dest = self.path(text)
        if dest.exists():
            return dest
        with tempfile.TemporaryDirectory(prefix="narrate-") as tmp:
            tmp = Path(tmp)
            (tmp / "in.txt").write_text(text + "\n", encoding="utf-8")
            r = subprocess.run(
                ["text2wave", "-eval", f"(voice_{VOICE})", str(tmp / "in.txt"),
                 "-o", str(tmp / "raw.wav")],
                capture_output=True, text=True, timeout=300)
            if r.returncode != 0 or not (tmp / "raw.wav").exists():
                raise RuntimeError(f"festival failed on '{text}': {r.stderr.strip()[-400:]}")
            run(["sox", "-D", str(tmp / "raw.wav"), "-b", "16", str(tmp / "slow.wav"),
                 "rate", "-v", str(RATE), "tempo", "-s", str(TEMPO)])
            data, rate = read_wav(tmp / "slow.wav")
            assert rate == RATE
            write_wav(tmp / "clip.wav", trim_and_level(data))
            os.replace(tmp / "clip.wav", dest)
        return dest

    def clip(self, text):
        return read_wav(self.render(text))[0]


def run(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)}: {r.stderr.strip()[-400:]}")
    return r


def sentences_of(items):
    for it in items:
        if isinstance(it, Say):
            for s in split_sentences(it.text):
                t = tts_text(s)
                if speakable(t):
                    yield t


def pad_to(samples, n):
    if n > len(samples):
        samples.extend(array.array("h", bytes(2 * (n - len(samples)))))


def assemble(items, renderer):
    """Lay the clips on a sample timeline; returns the samples."""
    out = array.array("h")
    cursor = 0            # where the next thing goes
    prev_speech = False   # the last thing placed was speech, so a phrase gap is due
    gap = PHRASE_GAP_MS
    total = None
    for it in items:
        if isinstance(it, Say):
            if total is not None:
                raise ScriptError(f"{it.where}: speech after the total length ({total.where})")
            parts = [(k, tts_text(s)) for k, s in enumerate(split_sentences(it.text))]
            parts = [(k, p) for k, p in parts if speakable(p)]
            if not parts:
                raise ScriptError(f"{it.where}: nothing to say in '{it.text}'")
            held = None  # a pause asked for after the sentence before
            for i, (k, p) in enumerate(parts):
                if held is not None:
                    cursor += ms_to_samples(held)
                elif i > 0:
                    cursor += ms_to_samples(SENTENCE_GAP_MS)
                elif prev_speech:
                    cursor += ms_to_samples(gap)
                pad_to(out, cursor)
                out.extend(renderer.clip(p))
                cursor = len(out)
                held = it.after.get(k)
            prev_speech, gap = True, PHRASE_GAP_MS
            if held is not None:
                # the asked-for silence replaces the gap to what follows
                cursor += ms_to_samples(held)
                prev_speech = False
        elif isinstance(it, Gap):
            gap = PARAGRAPH_GAP_MS if it.kind == "paragraph" else PHRASE_GAP_MS
        elif isinstance(it, Pause):
            cursor += ms_to_samples(it.ms)
            prev_speech = False
        elif isinstance(it, At):
            if total is not None:
                raise ScriptError(f"{it.where}: @{it.ms} after the total length ({total.where})")
            t = ms_to_samples(it.ms)
            if cursor > t:
                raise ScriptError(
                    f"{it.where}: @{it.ms} but what comes before runs until "
                    f"{samples_to_ms(cursor):.0f} ms ({samples_to_ms(cursor - t):.0f} ms too long)")
            cursor, prev_speech = t, False
        elif isinstance(it, Total):
            if total is not None:
                raise ScriptError(f"{it.where}: a second total length (first at {total.where})")
            t = ms_to_samples(it.ms)
            if cursor > t:
                raise ScriptError(
                    f"{it.where}: ={it.ms} but the speech runs until "
                    f"{samples_to_ms(cursor):.0f} ms ({samples_to_ms(cursor - t):.0f} ms too long)")
            cursor, total, prev_speech = t, it, False
    pad_to(out, cursor)
    if not any(isinstance(it, Say) for it in items):
        raise ScriptError("the script says nothing")
    return out


def encode(samples, dest, work):
    """Normalise, encode to MP3 and check that the MP3 decodes to exactly these samples."""
    work = Path(work)
    write_wav(work / "mix.wav", samples)
    # MP3 can overshoot the peaks of its input; if the decoded file would clip,
    # normalise a little lower and encode again.
    for peak_db in (FINAL_PEAK_DB, FINAL_PEAK_DB - 1, FINAL_PEAK_DB - 2, FINAL_PEAK_DB - 3):
        # -D: no dither, so silence stays digital silence and reruns give identical files.
        run(["sox", "-D", str(work / "mix.wav"), str(work / "norm.wav"), "gain", "-n", str(peak_db)])
        norm, _ = read_wav(work / "norm.wav")
        if len(norm) != len(samples):
            raise RuntimeError("normalising changed the length")
        # CBR writes an Info tag whose LAME extension holds encoder delay and padding;
        # decoders that honour it (libmpg123, which the app's mixer uses) return exactly
        # the input samples. -t would drop that tag: never pass it.
        run(["lame", "--silent", "--cbr", "-b", str(BITRATE), "-m", "m", "-q", "2",
             str(work / "norm.wav"), str(work / "out.mp3")])
        run(["mpg123", "-q", "-w", str(work / "dec.wav"), str(work / "out.mp3")])
        dec, rate = read_wav(work / "dec.wav")
        if rate != RATE or len(dec) != len(norm):
            raise RuntimeError(f"decoded MP3 has {len(dec)} samples at {rate} Hz, "
                               f"expected {len(norm)} at {RATE}")
        clipped = sum(1 for x in dec if x >= 32767 or x <= -32767)
        if not clipped:
            break
    else:
        raise RuntimeError(f"the MP3 clips ({clipped} samples) even at {peak_db} dBFS")
    tmp = Path(str(dest) + ".part")
    shutil.copyfile(work / "out.mp3", tmp)
    os.replace(tmp, dest)
    peak = max(map(abs, dec), default=0)
    return {"samples": len(dec), "ms": samples_to_ms(len(dec)),
            "peak_db": db(peak / 32768), "normalised_to_db": peak_db, "clipped": clipped}


def narrate(name, renderer, keep):
    items = parse_script(SCRIPTS / f"{name}.txt")
    samples = assemble(items, renderer)
    with tempfile.TemporaryDirectory(prefix="narrate-") as work:
        info = encode(samples, ASSETS / f"{name}.mp3", work)
        if keep:
            shutil.copyfile(Path(work) / "norm.wav", Path(keep) / f"{name}.wav")
    return info


# ------------------------------------------------------------ stress report

STRESS_SCM = r"""
(voice_%s)
(define (show txt)
 (let ((u (utt.synth (eval (list (quote Utterance) (quote Text) txt)))))
  (mapcar (lambda (w)
     (format t "%%s|" (item.name w))
     (mapcar (lambda (syl)
        (format t "%%s" (if (string-equal (item.feat syl "stress") "1") "1" "0")))
      (item.daughters (item.relation w 'SylStructure)))
     (format t " "))
   (utt.relation.items u 'Word))
  (format t "\n")))
"""


def lexicon():
    words = set()
    if DICT.exists():
        with open(DICT, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.match(r'\("([^"]+)"', line)
                if m:
                    words.add(m.group(1))
    return words


def stressed(sents):
    """How the voice will stress each sentence: every word in lower case with its stressed
    vowel in capitals, '?' after a word guessed outside the dictionary, '(!)' after a word
    left unstressed. Sentences are given as written; the same clean-up as for rendering
    (FIXES included) is applied first."""
    spoken = [tts_text(s) for s in sents]
    scm = STRESS_SCM % VOICE + "".join(
        '(show "%s")\n' % s.replace("\\", "").replace('"', "") for s in spoken)
    with tempfile.NamedTemporaryFile("w", suffix=".scm", encoding="utf-8", delete=False) as f:
        f.write(scm)
    try:
        r = subprocess.run(["festival", "-b", f.name], capture_output=True, text=True)
    finally:
        os.unlink(f.name)
    lines = [l for l in r.stdout.splitlines() if "|" in l]
    if len(lines) != len(spoken):
        raise RuntimeError(f"festival analysed {len(lines)} of {len(spoken)} sentences")
    known = lexicon()
    out = []
    for l in lines:
        words = []
        for tok in l.split():
            w, _, marks = tok.partition("|")
            low = w.lower().replace("+", "")
            vowels = [i for i, c in enumerate(low) if c in VOWELS]
            shown = list(low)
            if "1" in marks and len(vowels) == len(marks):
                k = vowels[marks.index("1")]
                shown[k] = shown[k].upper()
            elif len(vowels) > 0 and "1" not in marks:
                shown.append("(!)")  # no stress at all: the vowels get reduced
            flag = "" if low in known or "+" in w else "?"
            words.append("".join(shown) + flag)
        out.append(" ".join(words))
    return out


def stress_report(names):
    sents = []
    for name in names:
        for it in parse_script(SCRIPTS / f"{name}.txt"):
            if isinstance(it, Say):
                sents.extend(s for s in split_sentences(it.text) if speakable(tts_text(s)))
    for line in stressed(sents):
        print(line)


# --------------------------------------------------------------------- main

def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("names", nargs="*", help="script names (tools/voice/scripts/NAME.txt)")
    ap.add_argument("--all", action="store_true", help="render every script")
    ap.add_argument("--stress", action="store_true",
                    help="print each sentence with the stressed vowels in capitals "
                         "('?' = word guessed outside the dictionary, '(!)' = unstressed)")
    ap.add_argument("--cache", default=os.environ.get(
        "VOICE_CACHE", os.path.join(tempfile.gettempdir(), "rovnodukh-voice-cache")),
        help="folder for rendered sentences (default: $VOICE_CACHE or /tmp/rovnodukh-voice-cache)")
    ap.add_argument("--keep-wav", metavar="DIR", help="also write the final WAVs to DIR")
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    args = ap.parse_args(argv)

    names = [n[:-4] if n.endswith(".txt") else n for n in args.names]
    if args.all:
        names += sorted(p.stem for p in SCRIPTS.glob("*.txt") if p.stem not in names)
    if not names:
        ap.error("name at least one script, or --all")
    for n in names:
        if not (SCRIPTS / f"{n}.txt").is_file():
            ap.error(f"no script {os.path.relpath(SCRIPTS / (n + '.txt'), REPO)}")

    if args.stress:
        try:
            stress_report(names)
        except (ScriptError, RuntimeError) as e:
            print(e, file=sys.stderr)
            return 1
        return 0

    renderer = Renderer(args.cache)
    failed = {}
    parsed = {}
    for n in names:
        try:
            parsed[n] = list(sentences_of(parse_script(SCRIPTS / f"{n}.txt")))
        except ScriptError as e:
            failed[n] = str(e)

    # Synthesise every missing sentence up front, in parallel: Festival is the slow part.
    todo = sorted({s for ss in parsed.values() for s in ss if not renderer.path(s).exists()})
    if todo:
        print(f"synthesising {len(todo)} sentences", file=sys.stderr)
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            futs = {pool.submit(renderer.render, s): s for s in todo}
            for fut in concurrent.futures.as_completed(futs):
                try:
                    fut.result()
                except Exception as e:  # reported per script below
                    for n, ss in parsed.items():
                        if futs[fut] in ss:
                            failed.setdefault(n, str(e))

    if args.keep_wav:
        os.makedirs(args.keep_wav, exist_ok=True)
    for n in names:
        if n in failed:
            continue
        try:
            info = narrate(n, renderer, args.keep_wav)
        except (ScriptError, RuntimeError) as e:
            failed[n] = str(e)
            continue
        print(f"assets/{n}.mp3: {info['ms']:.1f} ms ({info['samples']} samples), "
              f"peak {info['peak_db']:.2f} dBFS decoded")
    for n, msg in failed.items():
        print(f"{n}: NOT RENDERED: {msg}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
