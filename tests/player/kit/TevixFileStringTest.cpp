#include "player/kit/TevixFileString.h"

#include <gtest/gtest.h>

#include <string>

using coreplayer::TevixFileString;

namespace {

std::string s(const char* p) { return p ? p : "<null>"; }

TEST(TevixFileString, DefaultIsEmptyUTF8) {
    TevixFileString f;
    EXPECT_TRUE(f.isEmpty());
    EXPECT_TRUE(f.utf8IsPrimary());
    EXPECT_EQ(s(f.utf8()), "");
    EXPECT_EQ(std::u16string(f.utf16()), u"");
}

TEST(TevixFileString, ThreeFormsFromUTF8) {
    TevixFileString f;
    f.setUTF8("dir/caf\xC3\xA9");
    EXPECT_EQ(s(f.utf8()), "dir/caf\xC3\xA9");
    EXPECT_EQ(std::u16string(f.utf16()), u"dir/caf\u00E9");
    EXPECT_EQ(s(f.nativeForm()), "dir/caf\x8E"); // MacRoman system code page
    EXPECT_FALSE(f.isEmpty());
}

TEST(TevixFileString, NativePrimaryMakesUTF8OnDemand) {
    TevixFileString f;
    f.setUTF8("x");
    TevixFileString n;
    n.assign(f);
    // setInPrimaryForm keeps the current primary form.
    n.setInPrimaryForm("a");
    EXPECT_TRUE(n.utf8IsPrimary());
    TevixFileString joined = TevixFileString::concat(f, n, false);
    EXPECT_FALSE(joined.utf8IsPrimary());
    EXPECT_EQ(s(joined.nativeForm()), "xa");
    joined.setInPrimaryForm("caf\x8E");
    EXPECT_FALSE(joined.utf8IsPrimary());
    EXPECT_EQ(s(joined.utf8()), "caf\xC3\xA9");
    EXPECT_EQ(std::u16string(joined.utf16()), u"caf\u00E9");
}

TEST(TevixFileString, FromUTF16) {
    TevixFileString f;
    f.setUTF16(u"\u00E9t\u00E9");
    EXPECT_TRUE(f.utf8IsPrimary());
    EXPECT_EQ(s(f.utf8()), "\xC3\xA9t\xC3\xA9");
    f.setUTF16(nullptr);
    EXPECT_TRUE(f.isEmpty());
}

TEST(TevixFileString, PathJoining) {
    TevixFileString base;
    base.setUTF8("root");
    EXPECT_TRUE(base.appendSeparator('/'));
    EXPECT_FALSE(base.appendSeparator('/')); // already ends with it
    EXPECT_FALSE(base.appendSeparator(0));
    EXPECT_EQ(s(base.utf8()), "root/");
    base.appendPathUTF8("sub");
    EXPECT_EQ(s(base.utf8()), "root/sub");
    TevixFileString leaf;
    leaf.setUTF8("file.txt");
    base.appendPath(leaf);
    EXPECT_EQ(s(base.utf8()), "root/sub/file.txt");
    TevixFileString drive;
    drive.setUTF8("/mnt/");
    base.prepend(drive);
    EXPECT_EQ(s(base.utf8()), "/mnt/root/sub/file.txt");
    TevixFileString empty;
    EXPECT_TRUE(empty.appendSeparator('/'));
    EXPECT_EQ(s(empty.utf8()), "/");
}

TEST(TevixFileString, SplitLastComponent) {
    TevixFileString path;
    path.setUTF8("a/b/c");
    TevixFileString last;
    EXPECT_TRUE(path.splitLastComponent(&last));
    EXPECT_EQ(s(path.utf8()), "a/b");
    EXPECT_EQ(s(last.utf8()), "c");
    EXPECT_TRUE(path.splitLastComponent(nullptr));
    EXPECT_EQ(s(path.utf8()), "a");
    TevixFileString out;
    EXPECT_FALSE(path.splitLastComponent(&out));
    EXPECT_EQ(s(path.utf8()), "a");
    EXPECT_EQ(s(out.utf8()), "a"); // out first receives a copy
    TevixFileString trailing;
    trailing.setUTF8("dir/");
    EXPECT_TRUE(trailing.splitLastComponent(&out));
    EXPECT_EQ(s(trailing.utf8()), "dir");
    EXPECT_TRUE(out.isEmpty());
}

TEST(TevixFileString, EqualityCopiesAndSelfAssignment) {
    TevixFileString a, b;
    a.setUTF8("same");
    b.setUTF8("same");
    EXPECT_TRUE(a.equals(b));
    b.setUTF8("other");
    EXPECT_FALSE(a.equals(b));
    TevixFileString c(a);
    EXPECT_TRUE(c.equals(a));
    const TevixFileString& same = c;
    c = same;
    EXPECT_EQ(s(c.utf8()), "same");
    c.setUTF8(c.utf8()); // a form of its own
    EXPECT_EQ(s(c.utf8()), "same");
    c.clear();
    EXPECT_TRUE(c.isEmpty());
    c.setEmpty();
    EXPECT_TRUE(c.isEmpty());
}

} // namespace
