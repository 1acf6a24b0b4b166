/*
 * Checks how clipboards made by HostClipboard::create relate to the shared general pasteboard and
 * to each other, and what remains after clearing. The general pasteboard is shared state, so the
 * test that uses it clears it both at the start and at the end.
 */
#include "platform/host/HostClipboard.h"

#include <gtest/gtest.h>

#include "platform/host/HostServices.h"

namespace qelhost {
namespace {

// The general clipboard is the host's general pasteboard (where pasted
// input lands); private ones keep their own text, apart from each other.
TEST(HostClipboard, GeneralSharesThePasteboardPrivateOnesKeepTheirOwn) {
    HostPasteboard::general().clear();
    auto general = HostClipboard::create(HostClipboard::Kind::General);
    auto a = HostClipboard::create(HostClipboard::Kind::Private);
    auto b = HostClipboard::create(HostClipboard::Kind::Private);
    EXPECT_TRUE(general->formats().empty());
    // The value goes in behind the clipboard's back, so general can only see it by reading the
    // pasteboard itself.
    HostPasteboard::general().setValue(HostClipboard::kTextType, "pasted");
    EXPECT_EQ(general->text(), "pasted");
    EXPECT_EQ(general->formats(), std::vector<std::string>{"qel:text"});
    a->setText("mine");
    EXPECT_EQ(a->text(), "mine");
    EXPECT_FALSE(b->text());
    EXPECT_EQ(general->text(), "pasted");
    general->setText("copied");
    EXPECT_EQ(HostPasteboard::general().value(HostClipboard::kTextType), "copied");
    HostPasteboard::general().clear();
}

TEST(HostClipboard, ClearingLeavesEmptyTextAndOnlyTextFormatsClear) {
    auto c = HostClipboard::create(HostClipboard::Kind::Private);
    c->setText("abc");
    // The rows run in order on one clipboard: the first two formats must leave abc alone, so that
    // only the last call empties it.
    const struct {
        const char* format;
        const char* after;
    } rows[] = {{"qel:html", "abc"}, {"tevix:text", "abc"}, {"qel:text", ""}};
    for (const auto& row : rows) {
        c->clearData(row.format);
        EXPECT_EQ(c->text(), row.after) << row.format;
    }
    c->setText("again");
    c->clear();
    // The text is now present but empty, so its format is still listed.
    EXPECT_EQ(c->text(), "");
    EXPECT_EQ(c->formats(), std::vector<std::string>{"qel:text"});
}

} // namespace
} // namespace qelhost
