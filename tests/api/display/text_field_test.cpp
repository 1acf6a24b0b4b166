// The text classes through a compiled movie: TextField over the text field
// model (DejaVu Sans metrics) and TextFormat's property rules.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using TextFieldScriptTest = BridgeFixture;

TEST_F(TextFieldScriptTest, PropertiesQueriesAndErrors) {
    startCore();
    loadMovie("text_Fields");
    frames(1);
    // Widths from DejaVu Sans at 20 px: "abc " is 42.3 px, so the second
    // character box of the wrapped line starts at 44.3 (the 2-pixel gutter
    // before it); lines are 22 px (ascent 18, descent 4).
    EXPECT_EQ(joined(),
              "-- defaults\n"
              "dynamic 0 1 1 1 1\n"
              "none true false false false false\n"
              "false [] null\n"
              "abc 3 35 22\n"
              "DejaVu Sans 20 false left\n"
              "-- lines\n"
              "2 [abc def ] 8 3\n"
              "1 0 11\n"
              "44 2 22 null\n"
              "2 18 4 22 0\n"
              "1 400 100\n"
              "3 40\n"
              "1\n"
              "3 4\n"
              "-- scrolling\n"
              "10 1 7 4\n"
              "7 10\n"
              "1\n"
              "-- editing\n"
              "hi world! 9\n"
              "hi world!\n"
              "3 8 8\n"
              "hi there!\n"
              "input a-z 4\n"
              "null\n"
              "xy & z\n"
              "<P ALIGN=\"LEFT\"><FONT FACE=\"DejaVu Sans\" SIZE=\"20\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
              "KERNING=\"0\"><B>x</B>y &amp; z</FONT></P>\n"
              "-- formats\n"
              "null null null null null block\n"
              "12 13\n"
              "Sans\n"
              "ArgumentError 2008\n"
              "null\n"
              "true false null 20\n"
              "0 16711680\n"
              "RangeError 2006\n"
              "2 0-1 true 1-2 16711680 1 ArgumentError 2005\n"
              "-- errors\n"
              "ArgumentError 2008 TypeError 2007\n"
              "ArgumentError 2008 TypeError 2007\n"
              "TypeError 2007 RangeError 2006\n"
              "RangeError 2006 TypeError 2007\n"
              "none normal 200 -400 TypeError 2007 normal\n"
              "-- styles\n"
              // A value keeps the spaces before its "}", so "none " is no
              // display the sheet knows.
              ".gone,.hot,h1,p 30  bold\n"
              "65280 30\n"
              "ab|chiddend 65280 true\n"
              "<p>a<span class='hot'>b</span></p><h1>c</h1><span class='gone'>hidden</span>d\n"
              "IllegalOperationError 2009 IllegalOperationError 2009\n"
              "x null\n"
              "-- fonts\n"
              "true 0 TypeError 2007\n");
}

TEST_F(TextFieldScriptTest, TextRendererAndTheFieldsGlyphSettings) {
    startCore();
    loadMovie("text_Renderer");
    frames(1);
    EXPECT_EQ(joined(),
              "-- renderer\n"
              "default 4 crt\n"
              "on off default TypeError 2007\n"
              "4 7 crt\n"
              "-- tables\n"
              "12 0.6 -0.4\n"
              "TypeError 2005 TypeError 2007 TypeError 2007 TypeError 2007 none\n"
              "-- field\n"
              "normal pixel 0 0\n"
              "advanced subpixel 200 12.5\n"
              "normal none TypeError 2007\n");
}

} // namespace
} // namespace bridgeTest
