#include "media/MMProtocols.h"

#include <gtest/gtest.h>

// The scheme list is matched whole and with its letter case: a drive
// letter, an upper-case scheme or a scheme that merely contains a listed
// one is a file path.
TEST(MMProtocols, SchemesOfTheListOnly)
{
    const struct {
        const char *text;
        bool expected;
    } cases[] = {
        {"http://host/a.mp3", true},      {"rtsp://cam/1", true},   {"file:///tmp/a.ogg", true},
        {"hls+http://h/x.m3u8", true},    {"C:\\x", false},         {"HTTP://h", false},
        {"abc", false},                   {":x", false},            {"mailto:x", false},
        {"", false},                      {"a;b:c", false},         {"/home/u/http:foo", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsMMProtocol(QString::fromLatin1(c.text)), c.expected) << c.text;
}
