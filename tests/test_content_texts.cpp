// The longer texts are embedded byte for byte and laid out by their line breaks, so a stray or
// missing "\n", a blank in the wrong place or a broken list shows up on screen. These tests pin
// the shape of every text, and the wording rules the screens rely on.
#include "content/content.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using std::string;
using std::string_view;

// Every piece between line breaks, empty ones included: n breaks give n + 1 pieces, the way
// the line-split layout cuts a text.
std::vector<string> lines(string_view s) {
    std::vector<string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '\n') {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Decodes UTF-8; an empty result for a non-empty input means the bytes are not valid UTF-8.
std::u32string decode(string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + extra >= s.size()) return {};
        char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return {};
            cp = (cp << 6) | (c & 0x3F);
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

size_t codePoints(string_view s) { return decode(s).size(); }

bool isTerminal(char c) { return c == '.' || c == '!' || c == '?'; }

// A run of . ! ? followed by white space or the end closes one sentence ("..." counts once);
// a dot inside a number or after a list number followed by a space would count, so this is
// applied to prose only.
int sentences(string_view s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!isTerminal(s[i])) continue;
        if (i + 1 < s.size() && isTerminal(s[i + 1])) continue;
        if (i + 1 == s.size() || s[i + 1] == ' ' || s[i + 1] == '\n') ++n;
    }
    return n;
}

bool endsSentence(string_view s) { return !s.empty() && isTerminal(s.back()); }

bool isCyrillicLetter(char32_t c) { return (c >= U'А' && c <= U'я') || c == U'Ё' || c == U'ё'; }

// Checks a numbered list "1. ..." .. "count. ..." in lines[first..first+count).
void expectNumberedList(const std::vector<string>& ls, size_t first, int count, const char* what) {
    ASSERT_LE(first + count, ls.size()) << what;
    for (int k = 1; k <= count; ++k) {
        const string& line = ls[first + k - 1];
        const string marker = std::to_string(k) + ". ";
        EXPECT_EQ(line.rfind(marker, 0), 0u) << what << ": item " << k << " is \"" << line << '"';
        EXPECT_GT(line.size(), marker.size() + 2) << what << ": item " << k << " has no text";
        if (line.size() > marker.size()) {
            EXPECT_NE(line[marker.size()], ' ') << what << ": item " << k;
        }
    }
}

const char* const kAllTexts[] = {
    "page1-1",   "page1-2",   "page1-3",   "page2-3",     "page2-2-0", "bodymap01", "bodymap02",
    "bodymap03", "bodymap04", "bodymap05", "bodymap06",   "bodymap07", "bodymap08", "bodymap09",
    "bodymap10", "bodymap11", "bodymap12", "audiotablet", "about",     "diary",
};

}  // namespace

TEST(ContentTexts, EveryTextIsCleanUtf8WithPoliteAddress) {
    // The reader is always addressed with the capitalised polite forms.
    const std::u32string lowercasePolite[] = {U"вы",     U"вас",   U"вам",    U"вами",   U"ваш",
                                              U"ваша",   U"ваше",  U"ваши",   U"вашего", U"вашей",
                                              U"вашему", U"вашим", U"вашими", U"ваших",  U"вашу"};
    for (const char* name : kAllTexts) {
        SCOPED_TRACE(name);
        const string_view t = content::text(name);
        ASSERT_FALSE(t.empty());
        const std::u32string cps = decode(t);
        ASSERT_FALSE(cps.empty()) << "not valid UTF-8";
        EXPECT_EQ(t.find('\r'), string_view::npos);
        EXPECT_EQ(t.find('\t'), string_view::npos);
        EXPECT_NE(t.substr(0, 3), "\xEF\xBB\xBF") << "byte-order mark";

        std::u32string word;
        auto flush = [&] {
            for (const auto& bad : lowercasePolite) EXPECT_NE(word, bad) << "lowercase polite pronoun";
            word.clear();
        };
        for (char32_t c : cps) {
            if (isCyrillicLetter(c))
                word.push_back(c);
            else
                flush();
        }
        flush();

        // Double blanks only as the About title's indent.
        if (string_view(name) != "about") {
            EXPECT_EQ(t.find("  "), string_view::npos);
        }
    }
}

TEST(ContentTexts, UnknownNameGivesEmptyText) {
    EXPECT_TRUE(content::text("no-such-text").empty());
    EXPECT_TRUE(content::text("").empty());
}

TEST(ContentTexts, NarratedTextsHoldOnlyWordsAndPlainPunctuation) {
    // These texts are also read by the speech synthesiser: digits, Latin letters, brackets and
    // symbols are read wrongly or spelled out, so only Russian words and simple marks are allowed.
    const std::u32string allowed = U" \n.,:;!?-—«»";
    std::vector<string> narrated = {"page2-2-0", "audiotablet"};
    for (int k = 1; k <= 12; ++k) narrated.push_back((k < 10 ? "bodymap0" : "bodymap") + std::to_string(k));
    for (const string& name : narrated) {
        SCOPED_TRACE(name);
        // The emergency numbers are the one exception: the voice tool says them as words
        // ("сто три или сто двенадцать"), and its own tests pin that.
        std::string t(content::text(name));
        for (size_t at; (at = t.find("103\u00a0или\u00a0112")) != std::string::npos;)
            t.replace(at, std::string("103\u00a0или\u00a0112").size(), "сто три или сто двенадцать");
        const std::u32string cps = decode(t);
        ASSERT_FALSE(cps.empty());
        for (size_t i = 0; i < cps.size(); ++i) {
            const char32_t c = cps[i];
            EXPECT_TRUE(isCyrillicLetter(c) || allowed.find(c) != std::u32string::npos)
                << "code point U+" << std::hex << static_cast<unsigned>(c) << " at " << std::dec << i;
        }
    }
}

TEST(ContentTexts, PanicAttackArticleHasHeadingAndTwoParagraphs) {
    const string_view t = content::text("page1-1");
    ASSERT_EQ(t.substr(0, 4).find_first_not_of('\n'), 3u) << "three leading line breaks";
    const auto ls = lines(t);
    // "", "", "", sub-heading, "", paragraph, "", paragraph
    ASSERT_EQ(ls.size(), 8u);
    EXPECT_FALSE(ls[3].empty());
    EXPECT_FALSE(endsSentence(ls[3])) << "a sub-heading, not a sentence";
    EXPECT_TRUE(ls[4].empty());
    EXPECT_EQ(sentences(ls[5]), 3);
    EXPECT_TRUE(endsSentence(ls[5]));
    EXPECT_TRUE(ls[6].empty());
    EXPECT_EQ(sentences(ls[7]), 1);
    EXPECT_TRUE(endsSentence(ls[7])) << "ends without a trailing line break";
    // The second paragraph must keep the reader seeing a doctor and a psychologist.
    EXPECT_NE(ls[7].find("врач"), string::npos);
    EXPECT_NE(ls[7].find("психолог"), string::npos);
    // Getting checked is advised after the first attack, not only once attacks repeat.
    EXPECT_NE(ls[7].find("после первого приступа"), string::npos);
}

TEST(ContentTexts, SymptomsArticleListsThirteenBodilyAndThreeMentalSensations) {
    const string_view t = content::text("page1-2");
    ASSERT_EQ(t.substr(0, 3).find_first_not_of('\n'), 2u) << "two leading line breaks";
    const auto ls = lines(t);
    // "", "", intro, "", heading, "", 13 items, "", heading, "", 3 items
    ASSERT_EQ(ls.size(), 25u);
    EXPECT_EQ(sentences(ls[2]), 1);
    EXPECT_TRUE(endsSentence(ls[2]));
    EXPECT_TRUE(ls[3].empty());
    EXPECT_FALSE(ls[4].empty());
    EXPECT_FALSE(endsSentence(ls[4]));
    EXPECT_TRUE(ls[5].empty());
    expectNumberedList(ls, 6, 13, "bodily");
    EXPECT_TRUE(ls[19].empty());
    EXPECT_FALSE(ls[20].empty());
    EXPECT_FALSE(endsSentence(ls[20]));
    EXPECT_TRUE(ls[21].empty());
    expectNumberedList(ls, 22, 3, "mental");
    EXPECT_NE(t.back(), '\n');
}

TEST(ContentTexts, FearsArticleListsSevenFears) {
    const string_view t = content::text("page1-3");
    ASSERT_EQ(t.substr(0, 4).find_first_not_of('\n'), 3u) << "three leading line breaks";
    const auto ls = lines(t);
    // "", "", "", intro ending in a colon, "", 7 items
    ASSERT_EQ(ls.size(), 12u);
    ASSERT_FALSE(ls[3].empty());
    EXPECT_EQ(ls[3].back(), ':');
    EXPECT_EQ(sentences(ls[3]), 0) << "one sentence, closed by its colon";
    EXPECT_TRUE(ls[4].empty());
    expectNumberedList(ls, 5, 7, "fears");
    EXPECT_NE(t.back(), '\n');
}

TEST(ContentTexts, HelpPageAndBodyMapIntroParagraphs) {
    struct Case {
        const char* name;
        const char* lead;  // the line breaks before the paragraph
        int sentenceCount;
    };
    for (const Case& c : {Case{"page2-3", "", 2}, Case{"page2-2-0", "\n\n", 6}}) {
        SCOPED_TRACE(c.name);
        const string_view t = content::text(c.name);
        ASSERT_EQ(t.substr(0, string_view(c.lead).size()), c.lead);
        const string_view para = t.substr(string_view(c.lead).size());
        ASSERT_FALSE(para.empty());
        EXPECT_NE(para.front(), '\n');
        EXPECT_NE(para.front(), ' ');
        EXPECT_EQ(para.find('\n'), string_view::npos) << "one paragraph";
        EXPECT_EQ(sentences(para), c.sentenceCount);
        EXPECT_TRUE(endsSentence(para));
    }
    // The intro's last sentence sends the user on by the button's name: the intro itself
    // has no picture to touch.
    const string_view intro = content::text("page2-2-0");
    const size_t lastStart = intro.substr(0, intro.size() - 1).find_last_of(".!?");
    ASSERT_NE(lastStart, string_view::npos);
    const string_view last = intro.substr(lastStart + 1);
    EXPECT_NE(last.find("«Точки»"), string_view::npos) << last;
    EXPECT_NE(last.find("адреналин"), string_view::npos) << last;
    // The help page names the psychologist and the method.
    const string_view help = content::text("page2-3");
    EXPECT_NE(help.find("психолог"), string_view::npos);
    // ... and who else helps, and how to reach them.
    EXPECT_NE(help.find("психотерапевт"), string_view::npos);
    EXPECT_NE(help.find("психиатр"), string_view::npos);
    EXPECT_NE(help.find("поликлиник"), string_view::npos);
    EXPECT_NE(help.find("когнитивно-поведенческ"), string_view::npos);
}

TEST(ContentTexts, BodyMapPopupsHaveTheirLabelAndOneShortParagraph) {
    const char* const labels[12] = {
        "Глаза", "Рот и горло",    "Сердце", "Желудок", "Ноги",         "Ладони, стопы, пальцы",
        "Мысли", "Потовые железы", "Легкие", "Голова",  "Надпочечники", "Кожа"};
    for (int k = 1; k <= 12; ++k) {
        const string name = (k < 10 ? "bodymap0" : "bodymap") + std::to_string(k);
        SCOPED_TRACE(name);
        const string_view t = content::text(name);
        const string head = string(labels[k - 1]) + " \n\n";
        ASSERT_EQ(t.substr(0, head.size()), head) << "label, one blank, a break, an empty line";
        const string_view para = t.substr(head.size());
        EXPECT_EQ(para.find('\n'), string_view::npos) << "one paragraph, no trailing break";
        ASSERT_FALSE(para.empty());
        EXPECT_NE(para.front(), ' ');
        const size_t len = codePoints(para);
        EXPECT_GE(len, 70u);
        EXPECT_LE(len, 300u);
        const int n = sentences(para);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 3);
        EXPECT_TRUE(endsSentence(para));
    }
}

TEST(ContentTexts, AudioTabletHasThreeEmptyLinesAndFiveParagraphs) {
    const string_view t = content::text("audiotablet");
    ASSERT_EQ(t.substr(0, 4).find_first_not_of('\n'), 3u) << "three empty lines first";
    ASSERT_EQ(t.back(), '\n') << "the last paragraph ends with its break too";
    const auto ls = lines(t);
    // "", "", "", five paragraphs, and the empty rest after the final break
    ASSERT_EQ(ls.size(), 9u);
    EXPECT_TRUE(ls[8].empty());
    for (int p = 1; p <= 5; ++p) {
        SCOPED_TRACE("paragraph " + std::to_string(p));
        const string& line = ls[2 + p];
        const bool blankBeforeBreak = p == 1 || p == 3;
        ASSERT_GE(line.size(), 2u);
        EXPECT_EQ(line.back() == ' ', blankBeforeBreak);
        const string_view body = blankBeforeBreak ? string_view(line).substr(0, line.size() - 1) : line;
        EXPECT_NE(body.back(), ' ');
        EXPECT_NE(body.front(), ' ');
        EXPECT_TRUE(endsSentence(body));
        const size_t len = codePoints(body);
        EXPECT_GE(len, 250u);
        EXPECT_LE(len, 500u);
    }
    // Points to the two sections by the names the menus show.
    EXPECT_NE(t.find("Дыхательные техники"), string_view::npos);
    EXPECT_NE(t.find("Совладающие карточки"), string_view::npos);
    EXPECT_NE(t.find("дневник"), string_view::npos);
    EXPECT_NE(t.find("Вы"), string_view::npos);
    // It ends with when not to wait the attack out, the two numbers held together.
    const std::string& last = ls[7];
    const std::string end = "звоните 103\u00a0или\u00a0112.";
    ASSERT_GE(last.size(), end.size());
    EXPECT_EQ(last.substr(last.size() - end.size()), end);
    EXPECT_NE(last.find("самоубийств"), std::string::npos);
}

TEST(ContentTexts, AboutHasFiveLinesWithIndentedTitle) {
    const string_view t = content::text("about");
    ASSERT_EQ(t.back(), '\n') << "the layout loop relies on the final break";
    const auto ls = lines(t);
    ASSERT_EQ(ls.size(), 6u) << "five lines and the empty rest after the final break";
    EXPECT_TRUE(ls[0].empty());
    EXPECT_EQ(ls[1], "       О проекте");
    EXPECT_TRUE(ls[2].empty());
    EXPECT_EQ(sentences(ls[3]), 4);
    EXPECT_TRUE(endsSentence(ls[3]));
    EXPECT_NE(ls[3].find("Ровнодух"), string::npos);
    EXPECT_NE(ls[3].find("BXQ"), string::npos);
    EXPECT_NE(ls[3].find("когнитивно-поведенческ"), string::npos);
    EXPECT_NE(ls[3].find("фонд"), string::npos);
    EXPECT_FALSE(ls[4].empty());
    EXPECT_TRUE(endsSentence(ls[4]));
    EXPECT_TRUE(ls[5].empty());
    for (size_t i : {size_t{3}, size_t{4}}) {
        EXPECT_NE(ls[i].front(), ' ');
        EXPECT_EQ(ls[i].find("  "), string::npos);
    }
}

TEST(ContentTexts, DiaryIsOneParagraphNamingTheFiveColumns) {
    const string_view t = content::text("diary");
    EXPECT_EQ(t.find('\n'), string_view::npos);
    EXPECT_TRUE(endsSentence(t));
    EXPECT_NE(t.find("Google Таблиц"), string_view::npos);
    // The diary inside the app beside the spreadsheet, by its button's name kept on one line.
    EXPECT_NE(t.find("«Мой\u00a0дневник»"), string_view::npos);
    EXPECT_NE(t.find("психолог"), string_view::npos);
    // The columns in their order, each with its number.
    // Semicolons between the items: "Дата, 2." would read as one list item.
    const char* const columns[] = {"1. Дата;", "2. Ситуация;", "3. Мысли;", "4. Эмоции;", "5. Заменяющие мысли"};
    size_t at = 0;
    for (const char* col : columns) {
        const size_t found = t.find(col, at);
        EXPECT_NE(found, string_view::npos) << col << " missing or out of order";
        if (found != string_view::npos) at = found + 1;
    }
}
