// The window keys that type into an editing StageText.
#include "api/media/StageTextNatives.h"

#include <gtest/gtest.h>

using coreplayer::StageTextTyping;

// Turns window key codes and the shift state into typing actions and checks each against a table:
// printable keys type one character, with shift choosing the upper symbol, while 8 deletes and 13
// returns.
TEST(StageTextKeys, WindowKeysBecomeTyping) {
    struct Case {
        uint32_t key;
        bool shifted;
        const char* kind; // nullptr: not a typing key
        const char* text;
    } cases[] = {
        {'a', false, "type", "a"},  {'a', true, "type", "A"},   {'1', true, "type", "!"},
        {'/', true, "type", "?"},   {'\\', true, "type", "|"},  {'\'', true, "type", "\""},
        {' ', true, "type", " "},   {'~', false, "type", "~"},  {8, false, "delete", ""},
        {13, true, "return", ""},   {27, false, nullptr, ""},   {127, false, nullptr, ""},
        {0x40000050, false, nullptr, ""}, // an arrow key
    };
    for (const Case& c : cases) {
        StageTextTyping t;
        const bool typed = coreplayer::stageTextTypingOfKey(c.key, c.shifted, t);
        EXPECT_EQ(typed, c.kind != nullptr) << c.key;
        // For keys that do not type only the false result counts; the output is not inspected, and
        // kind is null here.
        if (!c.kind) continue;
        EXPECT_EQ(t.kind, c.kind) << c.key;
        EXPECT_EQ(t.text, c.text) << c.key;
        EXPECT_EQ(t.count, 1);
    }
}
