// Form of the coping-card deck and the game's question bank. The screens show these
// texts as they are, so every limit here is one a user would see broken: a wrong
// number, a text that overflows its card, a stray line break, a card without its answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "content/content.h"

namespace {

// Code points of a UTF-8 text, or -1 when it is not valid UTF-8 (a broken byte would
// show as a box on screen and would also throw the length limits off).
long codePoints(std::string_view s) {
    long n = 0;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) return -1;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return -1;
        i += len;
        ++n;
    }
    return n;
}

// The last code point of a non-empty valid UTF-8 text.
std::string_view lastCodePoint(std::string_view s) {
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return s.substr(i);
}

bool hasLineBreak(std::string_view s) {
    return s.find('\n') != std::string_view::npos || s.find('\r') != std::string_view::npos ||
           s.find("\u2028") != std::string_view::npos;
}

// Sentences end with ".", "!" or "?" followed by a blank or the end of the text.
int sentences(std::string_view s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if ((s[i] == '.' || s[i] == '!' || s[i] == '?') && (i + 1 == s.size() || s[i + 1] == ' ')) ++n;
    return n;
}

// The polite address as a whole word, capitalised.
bool addressesReader(std::string_view s) {
    static const char* const forms[] = {"Вы",   "Вам",    "Вас",   "Вами",   "Ваш",   "Ваша", "Ваше",
                                        "Ваши", "Вашего", "Вашей", "Вашему", "Вашим", "Вашу", "Ваших"};
    const std::string_view separators = " ,.:;!?()";
    for (const char* f : forms) {
        const std::string_view w(f);
        for (size_t at = s.find(w); at != std::string_view::npos; at = s.find(w, at + 1)) {
            const bool startOk = at == 0 || s[at - 1] == ' ' || s[at - 1] == '(' ||
                                 s.substr(0, at).ends_with("«");
            const size_t end = at + w.size();
            const bool endOk = end == s.size() || separators.find(s[end]) != std::string_view::npos ||
                               static_cast<unsigned char>(s[end]) == 0xE2 ||  // "—", "…"
                               static_cast<unsigned char>(s[end]) == 0xC2;    // "»"
            if (startOk && endOk) return true;
        }
    }
    return false;
}

TEST(ContentHelpers, CountCodePointsAndRejectBrokenUtf8) {
    EXPECT_EQ(codePoints(""), 0);
    EXPECT_EQ(codePoints("1. "), 3);
    EXPECT_EQ(codePoints("Вы"), 2);         // two bytes each
    EXPECT_EQ(codePoints("а — б…"), 6);     // three-byte dash and ellipsis
    EXPECT_EQ(codePoints("\xD0"), -1);      // truncated sequence
    EXPECT_EQ(codePoints("\xD0\x41"), -1);  // bad continuation byte
    EXPECT_EQ(lastCodePoint("страх…"), "…");
    EXPECT_TRUE(addressesReader("Когда Вы дышите медленнее."));
    EXPECT_TRUE(addressesReader("это безопасно для Вашего сердца."));
    EXPECT_FALSE(addressesReader("Выдох длиннее вдоха."));  // "Вы" inside a longer word
    EXPECT_FALSE(addressesReader("вы дышите медленнее."));  // not the polite capital
}

TEST(CopingDeck, CardsAreNumberedInDeckOrderWithTheNumberInBothTexts) {
    ASSERT_EQ(content::copingCards.size(), 29u);
    for (size_t i = 0; i < content::copingCards.size(); ++i) {
        const auto& card = content::copingCards[i];
        const int k = static_cast<int>(i) + 1;
        const std::string prefix = std::to_string(k) + ". ";
        SCOPED_TRACE("card " + std::to_string(k));
        EXPECT_EQ(card.number, k);
        ASSERT_NE(card.fear, nullptr);
        ASSERT_NE(card.answer, nullptr);
        const std::string_view fear(card.fear), answer(card.answer);
        EXPECT_TRUE(fear.starts_with(prefix)) << fear;
        EXPECT_TRUE(answer.starts_with(prefix)) << answer;
        // The number is followed by the text itself, not by another number or blank.
        ASSERT_GT(fear.size(), prefix.size());
        ASSERT_GT(answer.size(), prefix.size());
        for (char c : {fear[prefix.size()], answer[prefix.size()]}) {
            EXPECT_NE(c, ' ');
            EXPECT_FALSE(c >= '0' && c <= '9');
        }
    }
}

TEST(CopingDeck, FearsFitTheirCardAsOneLineOfThoughtWithoutFinalPunctuation) {
    for (const auto& card : content::copingCards) {
        const std::string_view fear(card.fear);
        SCOPED_TRACE(std::string(fear));
        const long len = codePoints(fear);
        EXPECT_GE(len, 18);
        EXPECT_LE(len, 84);
        EXPECT_FALSE(hasLineBreak(fear));
        const std::string_view last = lastCodePoint(fear);
        for (std::string_view mark : {".", "!", "?", "…", ",", ";", ":", " "}) EXPECT_NE(last, mark);
    }
}

TEST(CopingDeck, AnswersAreOneParagraphOfTwoToSixSentencesToTheReader) {
    for (const auto& card : content::copingCards) {
        const std::string_view answer(card.answer);
        SCOPED_TRACE(std::string(answer));
        const long len = codePoints(answer);
        EXPECT_GE(len, 273);
        EXPECT_LE(len, 334);
        EXPECT_FALSE(hasLineBreak(answer));
        EXPECT_TRUE(answer.ends_with(".") && !answer.ends_with("..")) << "must end with one full stop";
        EXPECT_EQ(answer.find("  "), std::string_view::npos) << "double blank";
        // The prefix "k. " would count as a sentence end; count after it.
        const int n = sentences(answer.substr(answer.find(' ') + 1));
        EXPECT_GE(n, 2);
        EXPECT_LE(n, 6);
        EXPECT_TRUE(addressesReader(answer)) << "the answer should speak to the reader with \"Вы\"";
    }
}

TEST(CopingDeck, EveryCardHasItsOwnFearAndItsOwnAnswer) {
    std::set<std::string> fears, answers;
    for (const auto& card : content::copingCards) {
        // Compare without the number so that a text copied under another number is caught.
        const std::string_view fear(card.fear), answer(card.answer);
        EXPECT_TRUE(fears.insert(std::string(fear.substr(fear.find(' ') + 1))).second) << fear;
        EXPECT_TRUE(answers.insert(std::string(answer.substr(answer.find(' ') + 1))).second) << answer;
    }
}

TEST(QuestionBank, HoldsSeventyNineDistinctShortQuestions) {
    ASSERT_EQ(content::panikerQuestions.size(), 79u);
    std::set<std::string> seen;
    for (size_t i = 0; i < content::panikerQuestions.size(); ++i) {
        SCOPED_TRACE("question " + std::to_string(i + 1));
        ASSERT_NE(content::panikerQuestions[i], nullptr);
        const std::string_view q(content::panikerQuestions[i]);
        const long len = codePoints(q);
        EXPECT_GE(len, 9) << q;
        EXPECT_LE(len, 41) << q;
        EXPECT_FALSE(hasLineBreak(q)) << q;
        EXPECT_TRUE(q.ends_with("?")) << q;
        EXPECT_EQ(std::count(q.begin(), q.end(), '?'), 1) << "one question per card: " << q;
        EXPECT_FALSE(q.starts_with(" ")) << q;
        EXPECT_TRUE(seen.insert(std::string(q)).second) << "repeated: " << q;
    }
}

TEST(QuestionBank, EveryQuestionHasExactlyOneCalmingAnswer) {
    const auto& yes = content::yesHelpful;
    const auto& no = content::noHelpful;
    EXPECT_EQ(yes.size(), 34u);
    EXPECT_EQ(no.size(), 45u);
    for (int n = 1; n <= 79; ++n) EXPECT_EQ(yes.count(n) + no.count(n), 1u) << "question " << n;
    for (int n : yes) EXPECT_TRUE(n >= 1 && n <= 79) << n;
    for (int n : no) EXPECT_TRUE(n >= 1 && n <= 79) << n;
    // The ends of the range and the first "Да" question, as the game relies on them.
    EXPECT_TRUE(no.count(1));
    EXPECT_TRUE(yes.count(2));
    EXPECT_TRUE(no.count(79));
}

// Clinical safety. The game must never teach that seeking medical help is wrong, and the
// cards must say when a sensation needs a doctor rather than reassurance.
TEST(ContentSafety, QuestionsAboutHelpAreAboutAFamiliarAttack) {
    struct Case {
        int number;
        const char* text;
        bool yesCalms;
    };
    const Case cases[] = {
        {11, "Вызывать скорую при каждом приступе?", false},
        {50, "Ехать в больницу при знакомом приступе?", false},
        // Replaces a question that told a reader afraid of a stroke that the pressure rises.
        {70, "Тревога спадёт, если её не подпитывать?", true},
        // A "Нет" asks about panic, never about the reader's own body: the game must not train
        // ruling a heart attack or a stroke out by oneself.
        {4, "Паника может вызвать инфаркт?", false},
        {18, "Паника может вызвать инсульт?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("question " + std::to_string(c.number));
        EXPECT_STREQ(content::panikerQuestions[c.number - 1], c.text);
        EXPECT_EQ(content::yesHelpful.count(c.number), c.yesCalms ? 1u : 0u);
    }
    // Any question whose calming answer is "Нет" and that speaks of medical help must be about
    // an attack the reader already knows, and no "Да" may confirm that the pressure rises.
    for (int n = 1; n <= 79; ++n) {
        const std::string_view q(content::panikerQuestions[n - 1]);
        SCOPED_TRACE(std::string(q));
        const bool aboutHelp = q.find("скорую") != q.npos || q.find("больниц") != q.npos ||
                               q.find("врач") != q.npos;
        if (content::noHelpful.count(n) && aboutHelp) {
            EXPECT_TRUE(q.find("каждом") != q.npos || q.find("знаком") != q.npos);
        }
        if (content::yesHelpful.count(n)) {
            EXPECT_EQ(q.find("авлени"), q.npos);
        }
    }
}

TEST(ContentSafety, CardsNameTheEmergencySignsOfTheirTopicAndTheNumbers) {
    struct Case {
        int card;
        std::vector<const char*> signs;
    };
    const Case cases[] = {
        // Heart: the pain that is not the usual attack's.
        {1, {"давит", "отдаёт в руку или челюсть", "не похожа на обычную", "дольше 15\u00a0минут"}},
        // Stroke: one side, the face, the speech.
        {3, {"одна сторона тела", "перекосилось лицо", "речь стала невнятной"}},
        // Breathing: an allergic reaction or an attack of asthma, not over-breathing.
        {6, {"хрипы", "губ или языка", "сыпь"}},
        // Numbness: of one side, which is no over-breathing either.
        {22, {"одна сторона тела"}},
    };
    for (const Case& c : cases) {
        const std::string_view answer(content::copingCards[c.card - 1].answer);
        SCOPED_TRACE(std::string(answer));
        for (const char* p : c.signs) EXPECT_NE(answer.find(p), answer.npos) << p;
        // The two numbers, held together so that no line break parts them.
        EXPECT_NE(answer.find("звоните 103\u00a0или\u00a0112."), answer.npos);
        EXPECT_GE(codePoints(answer), 309);
        EXPECT_LE(codePoints(answer), 334);
    }
    // Only the cards whose sensation can be an emergency name a number.
    for (const auto& card : content::copingCards) {
        const bool named = std::string_view(card.answer).find("112") != std::string_view::npos;
        EXPECT_EQ(named, card.number == 1 || card.number == 3 || card.number == 6 || card.number == 22)
            << card.number;
    }
}

}  // namespace
