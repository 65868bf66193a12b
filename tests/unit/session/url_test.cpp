#include <tarnix/ftp/errors.hpp>
#include <tarnix/ftp/url.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace tarnix::ftp {

void PrintTo(protocol scheme, std::ostream* stream)
{
    *stream << (scheme == protocol::ftp ? "ftp" : scheme == protocol::ftpes ? "ftpes" : "sftp");
}

namespace {

using testing::HasSubstr;
using testing::Not;

struct good_url {
    std::string text;
    protocol scheme;
    std::optional<std::string> user;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;
};

void PrintTo(const good_url& one, std::ostream* stream)
{
    *stream << one.text;
}

class GoodUrlTest : public testing::TestWithParam<good_url> {};

TEST_P(GoodUrlTest, has_these_parts)
{
    const auto& expected = GetParam();
    const auto found = parse_url(expected.text);
    EXPECT_EQ(found.scheme, expected.scheme);
    EXPECT_EQ(found.user, expected.user);
    EXPECT_EQ(found.host, expected.host);
    EXPECT_EQ(found.port, expected.port);
    EXPECT_EQ(found.path, expected.path);
    EXPECT_FALSE(found.has_password);
}

INSTANTIATE_TEST_SUITE_P(
    All, GoodUrlTest,
    testing::Values(
        good_url{"ftp://host", protocol::ftp, {}, "host", {}, ""},
        good_url{"ftp://host/", protocol::ftp, {}, "host", {}, "/"},
        good_url{"FTPES://host", protocol::ftpes, {}, "host", {}, ""},
        good_url{"Sftp://u@host", protocol::sftp, "u", "host", {}, ""},
        good_url{"ftp://u@host:2121/a/b", protocol::ftp, "u", "host", 2121, "/a/b"},
        good_url{"ftp://host:1/", protocol::ftp, {}, "host", 1, "/"},
        good_url{"ftp://host:65535/", protocol::ftp, {}, "host", 65535, "/"},
        good_url{"ftp://host//abs", protocol::ftp, {}, "host", {}, "//abs"},
        good_url{"ftp://host/%2Fabs", protocol::ftp, {}, "host", {}, "//abs"},
        good_url{"ftp://host/a%20b%23c%3fd%25", protocol::ftp, {}, "host", {}, "/a b#c?d%"},
        good_url{"ftp://host/a b", protocol::ftp, {}, "host", {}, "/a b"},
        good_url{"ftp://host/%C3%A9/\xC3\xA9", protocol::ftp, {}, "host", {}, "/\xC3\xA9/\xC3\xA9"},
        good_url{"ftp://host/a/../b/./c", protocol::ftp, {}, "host", {}, "/a/../b/./c"},
        good_url{"ftp://host/a;type=i", protocol::ftp, {}, "host", {}, "/a;type=i"},
        good_url{"sftp://u@host/~/x", protocol::sftp, "u", "host", {}, "/~/x"},
        good_url{"ftp://us%40er@host", protocol::ftp, "us@er", "host", {}, ""},
        good_url{"ftp://a%3Ab@host", protocol::ftp, "a:b", "host", {}, ""},
        good_url{"ftp://@host", protocol::ftp, {}, "host", {}, ""},
        good_url{"sftp://u@[::1]:22/x", protocol::sftp, "u", "[::1]", 22, "/x"},
        good_url{"ftp://[fe80::1%25eth0]/", protocol::ftp, {}, "[fe80::1%25eth0]", {}, "/"},
        good_url{"ftp://127.0.0.1", protocol::ftp, {}, "127.0.0.1", {}, ""},
        good_url{"ftp://host/x@y:z", protocol::ftp, {}, "host", {}, "/x@y:z"}));

struct bad_url {
    std::string text;
    std::string complaint;
};

void PrintTo(const bad_url& one, std::ostream* stream)
{
    *stream << one.text;
}

class BadUrlTest : public testing::TestWithParam<bad_url> {};

TEST_P(BadUrlTest, is_refused_with_the_reason)
{
    try {
        parse_url(GetParam().text);
        FAIL() << "was accepted";
    } catch (const invalid_url& error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().complaint));
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, BadUrlTest,
    testing::Values(
        bad_url{"", "not a URL"}, bad_url{"host/path", "not a URL"},
        bad_url{"ftp:/host", "not a URL"}, bad_url{"http://host", "scheme"},
        bad_url{"://host", "scheme"}, bad_url{" ftp://host", "scheme"},
        bad_url{"ftps://host", "ftpes://"}, bad_url{"ftp://", "no host"},
        bad_url{"ftp:///path", "no host"}, bad_url{"ftp://u@", "host"},
        bad_url{"ftp://u@/path", "host"}, bad_url{"ftp://:21/", "host"},
        bad_url{"ftp://host:0", "port"}, bad_url{"ftp://host:65536", "port"},
        bad_url{"ftp://host:99999999999999999999", "port"}, bad_url{"ftp://host:x", "port"},
        bad_url{"ftp://host:-1", "port"}, bad_url{"ftp://host:21x/", "port"},
        bad_url{"ftp://[::1", "IPv6"}, bad_url{"ftp://[zz]/", "IPv6"},
        bad_url{"ftp://ho st/", "host"}, bad_url{"ftp://h%2561/", "host"},
        bad_url{"ftp://u@%39/", "host"}, bad_url{"ftp://a@b@host/", "%40"},
        bad_url{"ftp://host/%", "hexadecimal"}, bad_url{"ftp://host/a%2", "hexadecimal"},
        bad_url{"ftp://host/%zz", "hexadecimal"}, bad_url{"ftp://host/%+1", "hexadecimal"},
        bad_url{"ftp://host/%4/", "hexadecimal"}, bad_url{"ftp://u%4@host/", "hexadecimal"},
        bad_url{"ftp://host/?x", "%3F"}, bad_url{"ftp://host/#x", "%23"},
        bad_url{"ftp://host?x", "%3F"}, bad_url{"ftp://host/a%0d%0aDELE", "control"},
        bad_url{"ftp://host/%00", "control"}, bad_url{"ftp://host/%7f", "control"},
        bad_url{"ftp://host/\n", "control"}, bad_url{"ftp://u%0a@host/", "control"},
        bad_url{"ftp://ho\rst/", "control"}));

TEST(UrlPasswordTest, is_noticed_and_not_kept)
{
    const auto found = parse_url("ftp://user:secret@host/x");
    EXPECT_TRUE(found.has_password);
    EXPECT_EQ(found.user, "user");
    EXPECT_EQ(found.host, "host");
}

TEST(UrlPasswordTest, is_noticed_when_it_is_empty_or_holds_a_colon)
{
    EXPECT_TRUE(parse_url("ftp://user:@host").has_password);
    EXPECT_TRUE(parse_url("ftp://:@host").has_password);
    EXPECT_TRUE(parse_url("ftp://user:a:b@host").has_password);
    EXPECT_EQ(parse_url("ftp://user:a:b@host").host, "host");
}

TEST(UrlPasswordTest, is_never_in_a_complaint)
{
    for (const auto* text :
         {"ftp://user:secret@host:0", "ftp://user:secret@", "http://user:secret@h",
          "ftp://user:secret@[::1", "ftp://user:secret@host/%zz", "ftp://user:secret@host?x",
          "ftp://user%zz:secret@host", "ftp://user:secret@secret@host"}) {
        try {
            parse_url(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const invalid_url& error) {
            EXPECT_THAT(error.what(), Not(HasSubstr("secret")));
        }
    }
}

} // namespace
} // namespace tarnix::ftp
