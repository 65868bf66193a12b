#include "environment.hpp"

#include "proxy_selector.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using foundation::httpproxy::Proxy;
using foundation::httpproxy::ProxyList;
using tarnix::host::make_system_proxy_selector;
using tarnix::host::parse_proxies;

struct expectation {
    std::string answer;
    std::string host;
    int port = 0;
    bool has_credentials = false;
    std::string user = {};
    std::string password = {};

    friend std::ostream& operator<<(std::ostream& stream, const expectation& value)
    {
        return stream << value.answer;
    }
};

void expect_proxy(const Proxy& proxy, const expectation& expected)
{
    EXPECT_EQ(proxy.getHost(), expected.host);
    EXPECT_EQ(proxy.getPort(), expected.port);
    EXPECT_EQ(proxy.hasCredentials(), expected.has_credentials);
    const auto credentials = proxy.getCredentials();
    ASSERT_EQ(credentials != nullptr, expected.has_credentials);
    if (credentials) {
        EXPECT_EQ(credentials->getUserName(), expected.user);
        EXPECT_EQ(credentials->getPassword(), expected.password);
    }
}

class parse_proxies_test : public testing::TestWithParam<expectation> {};

TEST_P(parse_proxies_test, reads_an_answer)
{
    const auto proxies = parse_proxies({GetParam().answer});
    ASSERT_FALSE(proxies.empty());
    expect_proxy(proxies.front(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    answers, parse_proxies_test,
    testing::Values(expectation{"http://proxy.example:8080", "proxy.example", 8080},
                    expectation{"http://proxy.example:8080/", "proxy.example", 8080},
                    expectation{"HTTP://proxy.example:8080/", "proxy.example", 8080},
                    expectation{"proxy.example:8080", "proxy.example", 8080},
                    expectation{"proxy.example", "proxy.example", 0},
                    expectation{"http://proxy.example", "proxy.example", 0},
                    expectation{"directory.example:8080", "directory.example", 8080},
                    expectation{"ftp.example:8080", "ftp.example", 8080},
                    expectation{"http://127.0.0.1:3128", "127.0.0.1", 3128},
                    expectation{"http://[::1]:3128", "[::1]", 3128},
                    expectation{"[::1]:3128", "[::1]", 3128},
                    expectation{"https://proxy.example:443", "https://proxy.example", 443},
                    expectation{"socks5://[::1]:1080", "socks5://[::1]", 1080},
                    expectation{"socks4://proxy.example:1080", "socks4://proxy.example", 1080},
                    expectation{"socks://proxy.example:1080", "socks5://proxy.example", 1080},
                    expectation{"http://user:secret@proxy.example:8080", "proxy.example", 8080,
                                true, "user", "secret"},
                    expectation{"user:secret@proxy.example:8080", "proxy.example", 8080, true,
                                "user", "secret"},
                    expectation{"http://us%40er:s%3Acr%25t@proxy.example:8080", "proxy.example",
                                8080, true, "us@er", "s:cr%t"},
                    expectation{"http://user@proxy.example", "proxy.example", 0, true, "user", ""},
                    expectation{"http://user:@proxy.example", "proxy.example", 0, true, "user",
                                ""}));

TEST(proxy_list_test, nothing_and_direct_give_no_proxy)
{
    EXPECT_TRUE(parse_proxies({}).empty());
    EXPECT_TRUE(parse_proxies({"direct://"}).empty());
    EXPECT_TRUE(parse_proxies({"direct"}).empty());
    EXPECT_TRUE(parse_proxies({"direct://", "http://proxy.example:8080"}).empty());
}

TEST(proxy_list_test, the_first_answer_is_preferred)
{
    const auto proxies = parse_proxies({"http://first:1", "http://second:2", "direct://"});
    ASSERT_FALSE(proxies.empty());
    EXPECT_EQ(proxies.front().getHost(), "first");
}

class unreadable_answer_test : public testing::TestWithParam<std::string> {};

TEST_P(unreadable_answer_test, raises_without_repeating_a_password)
{
    try {
        parse_proxies({GetParam()});
        ADD_FAILURE() << "nothing was raised";
    } catch (const std::runtime_error& exception) {
        EXPECT_EQ(std::string(exception.what()).find("secret"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(answers, unreadable_answer_test,
                         testing::Values("", "http://", "http://user:secret@proxy:port",
                                         "http://user:secret@proxy:99999",
                                         "http://user:se%0Acret@proxy:8080", "http://pro xy:8080"));

class system_proxy_selector_test : public testing::Test {
protected:
    ProxyList select(const std::string& url) { return make_system_proxy_selector()->select(url); }

    proxy_environment environment_;
};

TEST_F(system_proxy_selector_test, knows_no_proxy_when_the_system_has_none)
{
    EXPECT_TRUE(select("http://").empty());
    EXPECT_TRUE(select("https://").empty());
}

TEST_F(system_proxy_selector_test, each_variable_answers_its_own_scheme)
{
    environment_.set("http_proxy", "http://user:s%40cret@plain.example:8080/");
    environment_.set("https_proxy", "secure.example:8443");
    const auto http = select("http://");
    ASSERT_FALSE(http.empty());
    expect_proxy(http.front(), {"", "plain.example", 8080, true, "user", "s@cret"});
    const auto https = select("https://");
    ASSERT_FALSE(https.empty());
    expect_proxy(https.front(), {"", "secure.example", 8443});
}

TEST_F(system_proxy_selector_test, http_proxy_stands_in_for_https_proxy_and_not_the_reverse)
{
    environment_.set("http_proxy", "http://plain.example:8080");
    const auto https = select("https://");
    ASSERT_FALSE(https.empty());
    expect_proxy(https.front(), {"", "plain.example", 8080});
}

TEST_F(system_proxy_selector_test, https_proxy_alone_does_not_answer_for_http)
{
    environment_.set("https_proxy", "http://secure.example:8443");
    EXPECT_TRUE(select("http://").empty());
    EXPECT_FALSE(select("https://").empty());
}

TEST_F(system_proxy_selector_test, settings_are_read_anew_each_time)
{
    const auto selector = make_system_proxy_selector();
    EXPECT_TRUE(selector->select("http://").empty());
    environment_.set("http_proxy", "http://first.example:1");
    const auto first = selector->select("http://");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().getHost(), "first.example");
    environment_.set("http_proxy", "http://second.example:2");
    const auto second = selector->select("http://");
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front().getHost(), "second.example");
}

TEST_F(system_proxy_selector_test, answers_several_threads_at_once)
{
    environment_.set("http_proxy", "http://plain.example:8080");
    const auto selector = make_system_proxy_selector();
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                const auto proxies = selector->select("http://");
                ASSERT_FALSE(proxies.empty());
                EXPECT_EQ(proxies.front().getHost(), "plain.example");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
}

} // namespace
