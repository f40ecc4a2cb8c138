#!/usr/bin/env python3
"""Tests of the narration tool: script timing, text clean-up, and gapless MP3 lengths.

    python3 -m unittest discover -s tools/voice -p 'test_*.py'

The timing tests use a stand-in voice, so they need neither Festival nor sox; the MP3
tests need sox, lame and mpg123 and are skipped without them.
"""

import array
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import narrate as N  # noqa: E402


class FakeVoice:
    """Every sentence lasts 10 ms per character and is a constant non-zero level."""

    def __init__(self):
        self.said = []

    def clip(self, text):
        self.said.append(text)
        return array.array("h", [1000] * N.ms_to_samples(10 * len(text)))


def ms(n):
    return N.ms_to_samples(n)


def onsets(samples):
    """Start sample of every run of non-zero samples."""
    out, prev = [], 0
    for i, x in enumerate(samples):
        if x and not prev:
            out.append(i)
        prev = x
    return out


class ScriptCase(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="narrate-test-"))
        self.old_repo = N.REPO
        N.REPO = self.dir
        (self.dir / "content" / "texts").mkdir(parents=True)

    def tearDown(self):
        N.REPO = self.old_repo
        shutil.rmtree(self.dir)

    def script(self, text, name="s"):
        p = self.dir / f"{name}.txt"
        p.write_text(text, encoding="utf-8")
        return p

    def build(self, text):
        voice = FakeVoice()
        return N.assemble(N.parse_script(self.script(text)), voice), voice

    def assertFails(self, text, *fragments):
        with self.assertRaises(N.ScriptError) as cm:
            self.build(text)
        for f in fragments:
            self.assertIn(f, str(cm.exception))


class Timing(ScriptCase):
    def test_at_lines_place_phrases_on_exact_samples(self):
        out, _ = self.build("@0\nраз\n@1607\nдва\n@3214\nтри\n=4000\n")
        self.assertEqual(onsets(out), [0, ms(1607), ms(3214)])
        self.assertEqual(len(out), ms(4000))

    def test_total_pads_with_silence_to_the_exact_length(self):
        for total in (17764, 22014, 18481, 10):  # 10: exactly the speech
            with self.subTest(total=total):
                out, _ = self.build(f"а\n={total}\n")
                self.assertEqual(len(out), ms(total))
                self.assertFalse(any(out[ms(10):]))

    def test_speech_running_past_an_at_line_names_that_line(self):
        # "длинная фраза" lasts 130 ms and so overruns the mark at 100 ms by 30 ms.
        self.assertFails("# c\n@0\nдлинная фраза\n@100\nдва\n", "s.txt:4", "@100", "30 ms too long")

    def test_speech_ending_exactly_on_the_mark_is_allowed(self):
        out, _ = self.build("@0\nдесять букв\n@110\nа\n")  # 11 characters: 110 ms
        self.assertEqual(onsets(out), [0])  # the two clips touch
        self.assertEqual(len(out), ms(120))

    def test_pauses_count_towards_the_next_mark(self):
        self.assertFails("а\n+500\n@400\nб\n", "s.txt:3", "@400")

    def test_total_shorter_than_the_speech_is_an_error(self):
        self.assertFails("@0\nпятнадцать букв\n=100\n", "s.txt:3", "=100")

    def test_nothing_may_follow_the_total(self):
        self.assertFails("а\n=1000\nб\n", "s.txt:3")
        self.assertFails("а\n=1000\n@2000\nб\n", "s.txt:3")
        self.assertFails("а\n=1000\n=2000\n", "s.txt:3")

    def test_consecutive_phrases_get_the_natural_gap_and_plus_replaces_it(self):
        out, _ = self.build("аа\nбб\n+800\nвв\n")
        a, b, c = onsets(out)
        self.assertEqual(b - a, ms(20) + ms(N.PHRASE_GAP_MS))
        self.assertEqual(c - b, ms(20) + ms(800))

    def test_sentences_of_one_line_are_rendered_apart_with_a_short_gap(self):
        out, voice = self.build("Раз. Два!\n")
        self.assertEqual(voice.said, ["Раз.", "Два!"])
        a, b = onsets(out)
        self.assertEqual(b - a, ms(40) + ms(N.SENTENCE_GAP_MS))

    def test_at_line_cancels_the_natural_gap(self):
        out, _ = self.build("а\n@10\nб\n")
        self.assertEqual(len(out), ms(20))

    def test_content_file_lines_are_phrases_and_blank_lines_paragraphs(self):
        (self.dir / "content" / "texts" / "t.txt").write_text(
            "аа\nбб\n\n\nвв\n\n", encoding="utf-8")
        out, voice = self.build("<content/texts/t.txt\nгг\n")
        self.assertEqual(voice.said, ["аа", "бб", "вв", "гг"])
        a, b, c, d = onsets(out)
        self.assertEqual(b - a, ms(20) + ms(N.PHRASE_GAP_MS))
        self.assertEqual(c - b, ms(20) + ms(N.PARAGRAPH_GAP_MS))
        self.assertEqual(d - c, ms(20) + ms(N.PHRASE_GAP_MS))

    def test_a_pause_after_a_sentence_of_the_content_replaces_its_gap(self):
        (self.dir / "content" / "texts" / "t.txt").write_text(
            "Вдохните. Теперь\u00a0выдохните.\nСлушайте.\n", encoding="utf-8")
        out, voice = self.build("<content/texts/t.txt\n&3000 Вдохните\n&2500 Теперь выдохните\n")
        self.assertEqual(voice.said, ["вдохн+ите.", "Теперь выдохните.", "Слушайте."])
        a, b, c = onsets(out)
        self.assertEqual(b - a, ms(10 * len("вдохн+ите.")) + ms(3000))
        self.assertEqual(c - b, ms(10 * len("Теперь выдохните.")) + ms(2500))
        # A sentence nobody wrote, or one that two sentences begin with, is named.
        self.assertFails("<content/texts/t.txt\n&3000 Выдохните\n", "s.txt:2", "Выдохните")
        self.assertFails("а\n&3000 а\n", "s.txt:2")
        self.assertFails("<content/texts/t.txt\n&3с Вдохните\n", "s.txt:2")

    def test_missing_content_file_names_the_script_line(self):
        self.assertFails("а\n<content/texts/none.txt\n", "s.txt:2", "content/texts/none.txt")

    def test_malformed_times_are_errors_not_speech(self):
        for line in ("@12a", "=1.5", "+800ms", "@", "= "):
            with self.subTest(line=line):
                self.assertFails(f"а\n{line}\n", "s.txt:2")

    def test_comments_blank_lines_and_bom_are_ignored(self):
        out, voice = self.build("\ufeff# шапка\n\n   # отступ\nслово\n\n")
        self.assertEqual(voice.said, ["слово"])

    def test_script_without_speech_is_an_error(self):
        self.assertFails("# только комментарий\n=1000\n")
        self.assertFails("«…»\n", "s.txt:1")


class Text(unittest.TestCase):
    def test_text_for_the_voice(self):
        cases = [
            ("Вдох — Выдох", "вд+ох, Выдох"),
            ("«Это инфаркт!»", "Это инфаркт!"),
            ("Ну… ладно", "Ну. ладно"),
            ("Во время ПА па-де-де", "Во время пэ+а па-де-де"),
            ("на 4 счета", "на 4 счёта"),
            ("ВДОХ", "вд+ох"),
            ("вдохнуть", "вдохнуть"),  # only whole words are fixed
            ("Трев+ожная мысль", "Трев+ожная мысль"),
            ("a/b (c) [d] *e* № 5 %", "a b c d e 5"),
            ("— Начнём", "Начнём"),
            ("Слово ,  слово", "Слово, слово"),
            ("звоните 103\u00a0или\u00a0112.", "звоните сто три или сто двенадцать."),
        ]
        for written, spoken in cases:
            with self.subTest(written=written):
                self.assertEqual(N.tts_text(written), spoken)

    def test_sentence_split(self):
        self.assertEqual(N.split_sentences("Раз. Два? Три! Четыре… пять"),
                         ["Раз.", "Два?", "Три!", "Четыре…", "пять"])
        self.assertEqual(N.split_sentences("Из-за т.е.ошибки"), ["Из-за т.е.ошибки"])

    def test_fixes_keep_the_letters_of_the_word(self):
        for word, fixed in N.FIXES.items():
            with self.subTest(word=word):
                self.assertEqual(fixed.replace("+", "").replace("ё", "е"), word.replace("ё", "е"))


def have_russian_voice():
    return shutil.which("festival") is not None and N.DICT.exists()


@unittest.skipUnless(have_russian_voice(), "needs festival with the voice " + N.VOICE)
class Stress(unittest.TestCase):
    """Words the voice stresses wrongly unless FIXES corrects them, in the sentences of the
    narrations where they occur. A case failing here is heard in the app."""

    CASES = [
        # (phrase as written, word, its expected stressed form)
        ("Ноги", "ноги", "нОги"),
        ("От этого напряжения ноги могут казаться слабыми.", "ноги", "нОги"),
        ("Заметьте, где Вы чувствуете дыхание яснее всего: в носу, в груди или в животе.",
         "носу", "носУ"),
        ("Нажмите «Точки» и касайтесь точек на рисунке тела.", "касайтесь", "касАйтесь"),
        ("Могут появиться мурашки, озноб или, наоборот, волны жара.", "жара", "жАра"),
        ("Могут появиться волны жара.", "волны", "вОлны"),
        ("Это проходит, когда дыхание выравнивается.", "выравнивается", "вырАвнивается"),
        ("Вдох на четыре счета.", "вдох", "вдОх"),
        ("Вдох на четыре счета.", "счета", "счЁта"),
        ("Если хотите, прикройте глаза.", "глаза", "глазА"),
        ("Может появиться ощущение кома в горле.", "кома", "кОма"),
        ("Потовые железы работают активнее.", "железы", "жЕлезы"),
        ("Ладони, стопы и пальцы могут стать холодными.", "стопы", "стОпы"),
        ("На лбу может выступить пот.", "пот", "пОт"),
        ("Лёгкие", "лёгкие", "лЁгкие"),
        ("Во время ПА сердце бьётся чаще.", "па", "пэА"),
        # Checked in every narration that has them, where a wrong stress changes the word.
        ("Дышите медленно, выдыхайте чуть дольше, чем вдыхаете.", "дышите", "дЫшите"),
        ("Это обычная работа тела.", "тела", "тЕла"),
        ("Возможно, где-то есть напряжение, тепло или покалывание.", "тепло", "теплО"),
        ("Сердце стучит, дыхание частит.", "частит", "частИт"),
        ("Кровь направляется к крупным мышцам, а к кистям и стопам её поступает меньше.",
         "кистям", "кистЯм"),
        ("Кровь направляется к крупным мышцам, а к кистям и стопам её поступает меньше.",
         "стопам", "стопАм"),
        ("Прислушайтесь: какие звуки слышны сейчас?", "слышны", "слышнЫ"),
        ("Дыхательные пути остаются свободными.", "пути", "путИ"),
        ("Сразу звоните 103\u00a0или\u00a0112.", "двенадцать", "двенАдцать"),
    ]

    def test_stressed_forms(self):
        got = N.stressed([c[0] for c in self.CASES])
        for (phrase, word, expected), line in zip(self.CASES, got):
            with self.subTest(phrase=phrase, word=word):
                # Words come out as "слОво", "слОво?" (guessed) or "слово(!)" (unstressed).
                words = {w.rstrip("?").replace("(!)", "") for w in line.split()}
                self.assertIn(expected, words, line)


@unittest.skipUnless(all(shutil.which(t) for t in ("sox", "lame", "mpg123")),
                     "needs sox, lame and mpg123")
class GaplessMp3(unittest.TestCase):
    def test_decoded_length_equals_the_input_exactly(self):
        # Around one MP3 frame (1152), and the lengths of the looping count tracks.
        for n in (1, 1151, 1152, 1153, ms(17764), ms(22014), ms(18481)):
            with self.subTest(samples=n), tempfile.TemporaryDirectory() as tmp:
                tone = array.array("h", ((i * 37) % 2000 - 1000 for i in range(n)))
                info = N.encode(tone, Path(tmp) / "x.mp3", tmp)
                self.assertEqual(info["samples"], n)
                self.assertTrue((Path(tmp) / "x.mp3").stat().st_size > 0)
                # A sawtooth at full level overshoots in MP3: the encoder must back off.
                self.assertEqual(info["clipped"], 0)
                self.assertLess(info["peak_db"], 0)


if __name__ == "__main__":
    unittest.main()
