// Console input: cleaned lines, menu answers, wrong answers, and quitting.
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "console/input.h"
#include "msg/msg.h"

namespace vantorel::console {
namespace {

// Written once before the program quits, whether by "q" or at the end of input.
constexpr const char* kGoodbye = "\n Bye!\n\n";
// The two texts differ only in the prompt on the second line. The flag given to InputSelection
// picks one: false gives this one, true the indented one.
constexpr const char* kWrongPlain = "                     Wrong input, try again!\n:";
constexpr const char* kWrongIndented = "                     Wrong input, try again!\n    :";

// Thrown by the exit hook in place of ending the test process.
struct Exited {
    // The status the program would have ended with.
    int status;
};

// Feeds the input operations from a text and records the console transcript and any exit.
class LibInput : public ::testing::Test {
  protected:
    // The hook throws, so control leaves the input function just as a real exit would, and the
    // test can go on. Sink and stream are set here for every test.
    void SetUp() override {
        msg::SetSink([this](std::string_view text) { transcript_.append(text); });
        console::SetExitHook([](int status) { throw Exited{status}; });
        console::SetInput(&in_);
    }

    // The sink holds `this` and the input points to `in_`, so both must be reset before the
    // fixture is destroyed.
    void TearDown() override {
        console::SetInput(nullptr);
        console::SetExitHook({});
        msg::SetSink({});
    }

    void Feed(const std::string& text) {
        in_.str(text);
        // Reading to the end leaves the stream's error flags set, and `str` does not reset them.
        // Without `clear`, the new text could not be read.
        in_.clear();
    }

    // Runs `f` and returns the exit status it ended the program with, or -1 when it returned.
    template <typename F>
    int ExitStatusOf(F f) {
        try {
            f();
        } catch (const Exited& e) {
            return e.status;
        }
        // No test expects -1 as a real status, so it can stand for a normal return.
        return -1;
    }

    std::istringstream in_;
    std::string transcript_;
};

TEST_F(LibInput, ReadInputLineCleansWhiteSpace) {
    // White space is trimmed at both ends and each inner run becomes one space. The ideographic
    // and no-break spaces around "Tokyo" count as white space too, and letter case is kept.
    const struct {
        std::string input, want;
    } cases[] = {
        {"  My   new\t\tarchive \t \n", "My new archive"},
        {"Name\r\n", "Name"},
        {"Keep CASE\n", "Keep CASE"},
        {"a \r\f b\n", "a b"},
        {"\u3000Tokyo\u00a0\n", "Tokyo"},
        {"\n", ""},
        {"   \t\n", ""},
        {"last line without line feed", "last line without line feed"},
    };
    for (const auto& c : cases) {
        Feed(c.input);
        EXPECT_EQ(console::ReadInputLine(), c.want) << c.input;
    }
    EXPECT_EQ(transcript_, "");
}

TEST_F(LibInput, ReadInputLineReadsOneLineAtATime) {
    // An empty line is an answer, not the end. "third" is still returned without a line feed, and
    // only the next call quits.
    Feed("first\n\nthird");
    EXPECT_EQ(console::ReadInputLine(), "first");
    EXPECT_EQ(console::ReadInputLine(), "");
    EXPECT_EQ(console::ReadInputLine(), "third");
    EXPECT_EQ(ExitStatusOf([] { console::ReadInputLine(); }), 0);
    EXPECT_EQ(transcript_, kGoodbye);
}

TEST_F(LibInput, ReadInputLineAtEndOfInputQuits) {
    Feed("");
    EXPECT_EQ(ExitStatusOf([] { console::ReadInputLine(); }), 0);
    EXPECT_EQ(transcript_, kGoodbye);
}

TEST_F(LibInput, InputSelectionAcceptsCleanedLowerCaseAnswers) {
    // The empty string in the set is what makes a bare Enter valid.
    const AnswerSet archiveMenu = {"n", "1", "2", "3", ""};
    const struct {
        std::string input, want;
    } cases[] = {
        {" 2 \n", "2"},
        {"N\n", "n"},
        {"\n", ""},
        {"\t1\r\n", "1"},
    };
    for (const auto& c : cases) {
        Feed(c.input);
        EXPECT_EQ(console::InputSelection(archiveMenu, true), c.want) << c.input;
    }
    EXPECT_EQ(transcript_, "");

    Feed("YES\n");
    EXPECT_EQ(console::InputSelection({"y", "yes", "n", "no"}, false), "yes");
}

TEST_F(LibInput, QuitComesBeforeTheAcceptedAnswers) {
    for (const std::string input : {"  Q  \n", "q\n", "Q"}) {
        transcript_.clear();
        Feed(input);
        // "q" is in the accepted set on purpose: it must still quit instead of being returned.
        EXPECT_EQ(ExitStatusOf([] { console::InputSelection({"q", "1"}, true); }), 0) << input;
        EXPECT_EQ(transcript_, kGoodbye) << input;
    }
}

TEST_F(LibInput, WrongInputRepeatsThePrompt) {
    // At the archive menu (indented prompt) "02" and an unlisted empty answer are wrong.
    Feed("02\n\nx y\n2\n");
    EXPECT_EQ(console::InputSelection({"n", "1", "2"}, true), "2");
    // Three lines are wrong before "2": "02", the empty line and "x y". Each adds one message.
    EXPECT_EQ(transcript_, std::string(kWrongIndented) + kWrongIndented + kWrongIndented);

    // At the ffmpeg menu the plain prompt comes back.
    transcript_.clear();
    Feed("download\nD\n");
    EXPECT_EQ(console::InputSelection({"d"}, false), "d");
    EXPECT_EQ(transcript_, kWrongPlain);
}

TEST_F(LibInput, EndOfInputAfterWrongAnswersQuits) {
    Feed("x\n");
    EXPECT_EQ(ExitStatusOf([] { console::InputSelection({"d"}, false); }), 0);
    // The wrong answer is reported first, and the goodbye follows when no more input comes.
    EXPECT_EQ(transcript_, std::string(kWrongPlain) + kGoodbye);
}

TEST_F(LibInput, WaitForEnterDiscardsOneLineAndReturnsAtEnd) {
    Feed("ignored words\nnext\n");
    console::WaitForEnter();
    EXPECT_EQ(console::ReadInputLine(), "next");
    // At the end of input this returns normally, where ReadInputLine would quit.
    EXPECT_EQ(ExitStatusOf([] { console::WaitForEnter(); }), -1);
    EXPECT_EQ(ExitStatusOf([] { console::WaitForEnter(); }), -1);
    EXPECT_EQ(transcript_, "");
}

// Without a hook, "q" really ends the process with status 0 after the goodbye.
TEST(LibInputDeathTest, QuitEndsTheProcessWithStatusZero) {
    // In this style the child process runs the test anew from the start instead of continuing from
    // a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // gtest compares the pattern with the child's standard error, so the sink writes there. An
    // abort ends the child by a signal, which does not count as exit code 0.
    EXPECT_EXIT(
        {
            std::istringstream in(" Q \n");
            console::SetInput(&in);
            msg::SetSink([](std::string_view text) { std::cerr << text; });
            console::InputSelection({"1"}, false);
            std::abort();  // not reached when "q" quits
        },
        ::testing::ExitedWithCode(0), "^\n Bye!\n\n$");
}

TEST(LibInputDeathTest, EndOfInputEndsTheProcessWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The same check for empty input: the goodbye must be the child's only output.
    EXPECT_EXIT(
        {
            std::istringstream in("");
            console::SetInput(&in);
            msg::SetSink([](std::string_view text) { std::cerr << text; });
            console::ReadInputLine();
            std::abort();
        },
        ::testing::ExitedWithCode(0), "^\n Bye!\n\n$");
}

}  // namespace
}  // namespace vantorel::console
