/*
 * Exercises the readers of the host's text inputs: timed input scripts, command-line options and
 * device profiles, plus the language list taken from the environment. The first three share one
 * pattern: the caller passes an error string and gets a result that tests false on failure, with
 * the message in that string. Good input is checked field by field and, for some events, by
 * turning them back into text with describe(). Bad input sits in tables that pair it with a
 * fragment of the expected message, so the rest of the wording may change freely.
 */
#include "platform/host/InputScript.h"

#include <gtest/gtest.h>

#include "HostTestDir.h"
#include "platform/host/DeviceProfile.h"
#include "platform/host/HostOptions.h"

namespace qelhost {
namespace {

// The script mixes in a comment line, a blank line, a trailing comment and a CRLF ending. The
// first two make no event, so sixteen lines give fourteen events.
TEST(InputScript, ReadsEveryCommand) {
    std::string error;
    auto s = InputScript::parse("# taps and keys\n"
                                "0 mouse down 10 20.5\n"
                                "\n"
                                "16 mouse move 11 21   # dragging\n"
                                "16 mouse up 11 21\n"
                                "20 touch down 3 1 2\r\n"
                                "30 key down a\n"
                                "30 key down ~\n"
                                "30 key up 13\n"
                                "40 gesture zoom 1.5\n"
                                "41 gesture twoFingerTap\n"
                                "50 rotate rotatedLeft\n"
                                "60 lifecycle background\n"
                                "70 paste hello   world\n"
                                "80 alert 1\n"
                                "90 picture shot.png\n",
                                error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->events.size(), 14u);
    const InputEvent& first = s->events[0];
    EXPECT_EQ(first.kind, InputKind::Mouse);
    EXPECT_EQ(first.phase, InputPhase::Down);
    EXPECT_EQ(first.y, 20.5);
    EXPECT_EQ(first.line, 2);
    EXPECT_EQ(s->events[3].kind, InputKind::Touch);
    // A touch line puts the point's id before x and y, so in "3 1 2" the 3 is the id.
    EXPECT_EQ(s->events[3].id, 3);
    // A letter key is stored as its capital, so a lower-case a becomes 'A'.
    EXPECT_EQ(s->events[4].id, 'A');
    // A character other than a letter names the key that types it.
    EXPECT_EQ(s->events[5].id, kKeyCharacter | '~');
    EXPECT_EQ(s->events[5].describe(), "30 key down ~");
    // The number 13 is taken as the key code itself, not as characters to type.
    EXPECT_EQ(s->events[6].id, 13);
    // A gesture's value is carried in x, the field that holds a coordinate for the mouse.
    EXPECT_EQ(s->events[7].x, 1.5);
    EXPECT_EQ(s->events[9].name, "rotatedLeft");
    // Pasted text is the rest of the line as written, so the run of three spaces survives.
    EXPECT_EQ(s->events[11].text, "hello   world");
    EXPECT_EQ(s->events[12].id, 1);
    EXPECT_EQ(s->events[13].text, "shot.png");
    // describe() builds the line from the parsed fields, so the padding and the trailing comment
    // are gone.
    EXPECT_EQ(s->events[1].describe(), "16 mouse move 11 21");
}

TEST(InputScript, InputMethodLines) {
    std::string error;
    // compose takes two whole numbers and then free text: 1 goes to id, 2 to x, and the text keeps
    // its space. The escapes are UTF-8 bytes, which have to come through unchanged.
    auto s = InputScript::parse("10 compose 1 2 k\xc3\xa4 x\n20 compose 0 0\n30 confirm \xe6\x97\xa5 z\n40 confirm\n", error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->events.size(), 4u);
    EXPECT_EQ(s->events[0].kind, InputKind::Compose);
    EXPECT_EQ(s->events[0].id, 1);
    EXPECT_EQ(s->events[0].x, 2);
    EXPECT_EQ(s->events[0].text, "k\xc3\xa4 x");
    // Text may be left out of both compose and confirm, and is then empty rather than an error.
    EXPECT_EQ(s->events[1].text, "");
    EXPECT_EQ(s->events[2].kind, InputKind::Confirm);
    EXPECT_EQ(s->events[2].text, "\xe6\x97\xa5 z");
    EXPECT_EQ(s->events[3].text, "");
    EXPECT_EQ(s->events[0].describe(), "10 compose 1 2 k\xc3\xa4 x");
    // The word stands where the second number belongs, so the line is refused instead of being
    // read as text with a number missing.
    EXPECT_FALSE(InputScript::parse("0 compose 1 text", error));
    EXPECT_NE(error.find("compose takes"), std::string::npos) << error;
    EXPECT_FALSE(InputScript::parse("0 compose -1 2 text", error));
}

TEST(InputScript, SensorLines) {
    std::string error;
    // Sensor readings go into the values list instead of x and y, since their count varies: three
    // for accel, six for the full geo line here, one for geo auth.
    auto s = InputScript::parse("10 accel 0.1 -0.9 -0.2\n20 geo 52.5 13.4 34 5 10 1.5\n30 geo heading 90\n"
                                "40 geo fail 1\n50 geo auth 3\n",
                                error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->events.size(), 5u);
    EXPECT_EQ(s->events[0].kind, InputKind::Accelerometer);
    EXPECT_EQ(s->events[0].values, (std::vector<double>{0.1, -0.9, -0.2}));
    EXPECT_EQ(s->events[1].kind, InputKind::Location);
    EXPECT_EQ(s->events[1].values.size(), 6u);
    // The word after geo goes to name when it is a keyword; a line that starts with a number is a
    // position.
    EXPECT_EQ(s->events[2].name, "heading");
    EXPECT_EQ(s->events[3].name, "fail");
    EXPECT_EQ(s->events[4].values, (std::vector<double>{3}));
    EXPECT_EQ(s->events[0].describe(), "10 accel 0.1 -0.9 -0.2");
    EXPECT_EQ(s->events[2].describe(), "30 geo heading 90");
    // Only the payload goes into text, not the word after push, so push local leaves it empty.
    // Spaces and semicolons in a notification are kept as written.
    s = InputScript::parse("5 push token <ab cd>\n6 push notification a=b c; d=e\n7 push local\n", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->events[0].kind, InputKind::Push);
    EXPECT_EQ(s->events[0].text, "<ab cd>");
    EXPECT_EQ(s->events[1].text, "a=b c; d=e");
    EXPECT_EQ(s->events[2].text, "");
    EXPECT_EQ(s->events[1].describe(), "6 push notification a=b c; d=e");
    s = InputScript::parse("8 pick cancel\n9 pick photos/cat.jpg\n", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->events[0].kind, InputKind::Pick);
    // cancel is a keyword and not a file name: it is stored as empty text, and describe() still
    // gives the word back.
    EXPECT_EQ(s->events[0].text, "");
    EXPECT_EQ(s->events[0].describe(), "8 pick cancel");
    EXPECT_EQ(s->events[1].text, "photos/cat.jpg");
    s = InputScript::parse("1 stagetext tap 20 25.5\n2 stagetext type a #b  # typed\n3 stagetext delete\n"
                           "4 stagetext delete 3\n5 stagetext return\n6 stagetext hide\n",
                           error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->events[0].kind, InputKind::StageText);
    EXPECT_EQ(s->events[0].describe(), "1 stagetext tap 20 25.5");
    // A # at the start of a word begins a comment, so "a #b" types only a.
    EXPECT_EQ(s->events[1].text, "a");
    EXPECT_EQ(s->events[1].describe(), "2 stagetext type a");
    // delete without a count means one, while the next line gives its count of 3.
    EXPECT_EQ(s->events[2].id, 1);
    EXPECT_EQ(s->events[3].id, 3);
    EXPECT_EQ(s->events[4].name, "return");
    EXPECT_EQ(s->events[5].describe(), "6 stagetext hide");
}

TEST(InputScript, WebViewLinkClicks) {
    std::string error;
    auto s = InputScript::parse("5 webview follow 3  # the third link\n", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->events[0].kind, InputKind::WebView);
    EXPECT_EQ(s->events[0].id, 3);
    EXPECT_EQ(s->events[0].describe(), "5 webview follow 3");
}

TEST(InputScript, GpuContextLoss) {
    std::string error;
    auto s = InputScript::parse("200 gpu lose\n", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->events[0].kind, InputKind::Gpu);
    EXPECT_EQ(s->events[0].describe(), "200 gpu lose");
}

TEST(InputScript, BadLinesNameTheirLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"soon mouse down 1 2", "line 1: a time"},
        {"0 mouse down 1 2\n\n5", "line 3: a command"},
        {"10 mouse up 1 2\n5 mouse up 1 2", "line 2: time 5 is earlier"},
        {"0 mouse press 1 2", "not down, move or up"},
        {"0 mouse down 1", "takes down|move|up, x and y"},
        {"0 mouse down x 2", "bad point"},
        {"0 touch down -1 2 3", "bad touch point id"},
        {"0 key move 1", "not down or up"},
        {"0 key down 70000", "bad key code"},
        {"0 gesture spin", "unknown gesture"},
        {"0 rotate sideways", "rotate takes one orientation"},
        {"0 lifecycle nap", "lifecycle takes one event"},
        {"0 alert 99", "alert takes"},
        {"0 picture", "picture takes one file"},
        {"# fine\n0 jump", "line 2: unknown command 'jump'"},
        {"-1 mouse down 1 2", "line 1: a time"},
        {"nan mouse down 1 2", "line 1: a time"},
        {"0 accel 1 2", "line 1: accel takes"},
        {"0 accel 1 2 3\n5 accel 1 x 3", "line 2: bad number 'x'"},
        {"0 accel 1 2 inf", "bad number 'inf'"},
        {"0 geo 52 13", "geo takes"},
        {"0 geo heading", "geo takes"},
        {"0 geo fail 1 2", "geo takes"},
        {"0 geo north 1", "bad number 'north'"},
        {"0 push", "push takes"},
        {"0 push badge 3", "push takes"},
        {"0 push token", "push token takes"},
        {"0 push notification =x", "line 1: push notification field '=x' has no key"},
        {"0 push notification a=b; =c", "field ' =c' has no key"},
        {"0 pick", "pick takes"},
        {"0 pick a.png b.png", "pick takes"},
        {"0 stagetext", "stagetext takes"},
        {"0 webview", "webview takes follow N"},
        {"0 webview follow 0", "webview takes follow N"},
        {"0 webview click 1", "webview takes follow N"},
        {"0 webview follow 1 2", "webview takes follow N"},
        {"0 gpu", "gpu takes lose"},
        {"0 gpu reset", "gpu takes lose"},
        {"0 stagetext tap 1", "stagetext tap takes"},
        {"0 stagetext tap 1 y", "stagetext tap takes"},
        {"0 stagetext type", "stagetext type takes"},
        {"0 stagetext type # only a comment", "stagetext type takes"},
        {"0 stagetext delete 0", "stagetext delete takes"},
        {"0 stagetext delete 1 2", "stagetext delete takes"},
        {"0 stagetext return now", "stagetext return takes nothing"},
        {"0 stagetext paste x", "not 'paste'"},
        {"0 openURL", "openURL takes one URL"},
        {"0 openURL a:b c:d", "openURL takes one URL"},
    };
    // Each row gets its own error string, so a message left by an earlier row cannot satisfy a
    // later one.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(InputScript::parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
    std::string error;
    // An unreadable file is reported in the same way as a bad line, through a false result and a
    // message.
    EXPECT_FALSE(InputScript::load("/nonexistent/input.txt", error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

TEST(HostOptions, ReadsEveryOption) {
    std::string error;
    // --png-every is followed by two values, 3 and dir. The bare word app becomes the target, and
    // what follows the lone -- goes to contentArgs untouched, even --y, which looks like an
    // option.
    auto o = parseHostOptions({"--clock", "real", "--frames", "12", "--seconds", "1.5", "--png", "a.png", "--png-every",
                               "3", "dir", "--input", "in.txt", "--trace", "--device", "phone", "--log-dir", "logs",
                               "--window", "--alert-answer", "2", "--debugger-answer", "host.local", "--end-on-trace", "all done",
                               "--audio", "wav:out.wav", "--camera", "y4m:in.y4m", "app",
                               "--", "x", "--y"},
                              error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->clock, ClockMode::Real);
    EXPECT_EQ(*o->frames, 12);
    EXPECT_EQ(*o->seconds, 1.5);
    EXPECT_EQ(o->pngFile, "a.png");
    EXPECT_EQ(o->pngEvery, 3);
    EXPECT_EQ(o->pngDir, "dir");
    EXPECT_EQ(o->inputScript, "in.txt");
    EXPECT_TRUE(o->trace);
    EXPECT_EQ(o->device, "phone");
    EXPECT_EQ(o->logDir, "logs");
    EXPECT_TRUE(o->window);
    EXPECT_EQ(o->alertAnswer, 2);
    EXPECT_EQ(o->debuggerAnswer, "host.local");
    EXPECT_EQ(*o->endOnTrace, "all done");
    EXPECT_EQ(o->audio, "wav:out.wav");
    EXPECT_EQ(o->camera, "y4m:in.y4m");
    EXPECT_EQ(o->target, "app");
    EXPECT_EQ(o->contentArgs, (std::vector<std::string>{"x", "--y"}));
}

TEST(HostOptions, BadArguments) {
    // Several rows show the limits: a number must fill its whole argument, so 3x is refused; 0
    // frames and an alert answer of 16 are out of range; wav: and y4m: need a file name after the
    // colon. An option standing last lacks its value, and the error has to name that option. Other
    // rows concern combinations, such as --window-png without --window.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus", "a.swf"}, "unknown option '--bogus'"},
        {{"--clock", "fast", "a.swf"}, "--clock"},
        {{"--frames", "0", "a.swf"}, "--frames"},
        {{"--frames", "3x", "a.swf"}, "--frames"},
        {{"a.swf", "--frames"}, "--frames"},
        {{"--seconds", "-1", "a.swf"}, "--seconds"},
        {{"a.swf", "--end-on-trace"}, "--end-on-trace"},
        {{"a.swf", "--png-every", "2"}, "--png-every"},
        {{"--png-every", "0", "d", "a.swf"}, "--png-every"},
        {{"--alert-answer", "16", "a.swf"}, "--alert-answer"},
        {{"--window", "--headless", "a.swf"}, "exclude"},
        {{"--window-png", "w.png", "a.swf"}, "--window-png needs --window"},
        {{"--window", "a.swf", "--window-png"}, "--window-png"},
        {{}, "no bundle or movie"},
        {{"a.swf", "b.swf"}, "more than one"},
        {{"--audio", "wav:", "a.swf"}, "--audio"},
        {{"--audio", "pulse", "a.swf"}, "--audio"},
        {{"a.swf", "--audio"}, "--audio"},
        {{"--camera", "y4m:", "a.swf"}, "--camera"},
        {{"--camera", "v4l2", "a.swf"}, "--camera"},
        {{"a.swf", "--camera"}, "--camera"},
        {{"--camera-access", "maybe", "a.swf"}, "--camera-access takes grant, deny or ask"},
        {{"a.swf", "--camera-access"}, "--camera-access"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseHostOptions(c.args, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    std::string error;
    // These two are accepted without a target, although an empty argument list is refused above.
    EXPECT_TRUE(parseHostOptions({"--help"}, error));
    EXPECT_TRUE(parseHostOptions({"--version"}, error));
}

TEST(HostOptions, HelpDocumentsEveryOption) {
    std::string help = hostUsageText();
    // The entries are matched literally, placeholders included, so renaming N or DIR in the usage
    // text means changing it here too.
    for (const char* option : {"--version", "--help", "--clock virtual|real", "--frames N", "--seconds S", "--png FILE",
                               "--png-every K DIR", "--input SCRIPT", "--trace", "--device PROFILE", "--log-dir DIR",
                               "--window", "--window-png FILE", "--headless", "--alert-answer N", "--debugger-answer A", "--audio OUT", "Exit status"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(DeviceProfile, DefaultsBuiltInsAndFiles) {
    std::string error;
    // An empty name gives the default tablet; further down, phone selects a built-in profile and a
    // path is read as a file.
    auto tablet = DeviceProfile::load("", error);
    ASSERT_TRUE(tablet);
    EXPECT_EQ(tablet->screenWidthPixels(), 2048);
    EXPECT_EQ(tablet->screenHeightPixels(), 1536);
    EXPECT_EQ(tablet->dpi, 264);
    EXPECT_EQ(tablet->maxTouchPoints, 11);
    EXPECT_EQ(tablet->touchscreenType, "finger");
    EXPECT_EQ(tablet->languages.back(), "en");
    EXPECT_EQ(DeviceProfile::load("phone", error)->model, "iPhone");

    test::TempDir dir;
    // Spaces around = are optional, and languages is split at its commas with the spaces trimmed.
    auto custom = DeviceProfile::load(dir.write("p.txt", "# mine\nscreenWidth = 800\nscale=1\nlanguages = fr-CA, en\n"), error);
    ASSERT_TRUE(custom) << error;
    EXPECT_EQ(custom->screenWidthPixels(), 800);
    // The file sets no height, so the default one stays in force. With scale=1 it comes to 768
    // pixels, half of the default tablet's 1536.
    EXPECT_EQ(custom->screenHeightPixels(), 768);
    EXPECT_EQ(custom->languages, (std::vector<std::string>{"fr-CA", "en"}));

    struct Bad {
        const char* text;
        const char* message;
    } bad[] = {{"colour = red\n", "line 1: unknown key 'colour'"},
               {"\nscale = 9\n", "line 2: bad value '9' for scale"},
               {"dpi\n", "line 1: expected key = value"},
               {"orientation = sideways\n", "bad value"},
               {"stageVideoPlanes = 9\n", "bad value"}};
    for (const Bad& b : bad) {
        // The same file is rewritten for each row, and opening it for writing drops the previous
        // row's text.
        EXPECT_FALSE(DeviceProfile::load(dir.write("bad.txt", b.text), error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
    // A missing file is a failure and does not fall back to the default profile.
    EXPECT_FALSE(DeviceProfile::load(dir.file("none.txt"), error));
}

TEST(DeviceProfile, LanguagesFromTheEnvironment) {
    // LANGUAGE holds a colon-separated list that goes ahead of LANG. The part after the dot is
    // dropped and _ becomes -, so de_DE.UTF-8 gives de-DE. With fr_CA:fr in front the result is
    // fr-CA, fr, de-DE, and en closes the list. The C locale adds nothing, which leaves en alone.
    struct Case {
        const char* language;
        const char* lang;
        std::vector<std::string> expected;
    } cases[] = {
        {nullptr, "de_DE.UTF-8", {"de-DE", "en"}},
        {"fr_CA:fr", "de_DE.UTF-8", {"fr-CA", "fr", "de-DE", "en"}},
        {nullptr, "C", {"en"}},
        {nullptr, "en_US", {"en-US", "en"}},
    };
    for (const Case& c : cases) {
        if (c.language) setenv("LANGUAGE", c.language, 1); else unsetenv("LANGUAGE");
        // These are removed so that values from the surrounding shell cannot affect the expected
        // lists.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(languagesFromEnvironment(), c.expected) << c.lang;
    }
    unsetenv("LANGUAGE");
}

} // namespace
} // namespace qelhost
