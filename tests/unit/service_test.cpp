// The checks that decide which requests the preview service answers.

#include "service/service.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vantorel::service {
namespace {

TEST(ServiceChecks, Host) {
    struct {
        std::string host, port;
        bool want;
    } cases[] = {
        {"localhost:8080", "8080", true},
        {"127.0.0.1:8080", "8080", true},
        {"[::1]:8080", "8080", true},
        {"localhost", "80", true},
        {"[::1]", "80", true},
        {"localhost", "8080", false},
        {"LOCALHOST:8080", "8080", false},
        {"localhost:8081", "8080", false},
        {"localhost:8080x", "8080", false},
        {"localhost:80800", "8080", false},
        {"::1:8080", "8080", false},
        {"[::1]8080", "8080", false},
        {"evil.example:8080", "8080", false},
        {"127.0.0.2:8080", "8080", false},
        {"", "8080", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AllowedHost(c.host, c.port), c.want) << c.host;
}

TEST(ServiceChecks, Origin) {
    struct {
        std::string origin;
        bool want;
    } cases[] = {
        {"null", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:8080", true},
        {"http://[::1]:8080", true},
        {"http://localhost:8081", false},  // another local server's pages
        {"http://127.0.0.1", false},
        {"https://localhost:8080", false},
        {"http://LOCALHOST:8080", false},
        {"http://localhost:8080/", false},
        {"http://localhost:8080x", false},
        {"http://localhost.evil:8080", false},
        {"NULL", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AllowedOrigin(c.origin, "8080"), c.want) << c.origin;
    EXPECT_TRUE(AllowedOrigin("http://localhost", "80"));
}

TEST(ServiceChecks, PortNumber) {
    struct {
        std::string port;
        int want;  // 0: not a port
    } cases[] = {
        {"8080", 8080}, {"1", 1},  {"65535", 65535}, {"08080", 8080}, {"0", 0},
        {"65536", 0},   {"-1", 0}, {"+80", 0},       {" 80", 0},      {"80 ", 0},
        {"8o80", 0},    {"", 0},   {"999999999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PortNumber(c.port).value_or(0), c.want) << c.port;
}

TEST(ServiceChecks, Token) {
    std::string token = NewToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    std::set<std::string> seen{token};
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(seen.insert(NewToken()).second);

    EXPECT_TRUE(SameToken(token, token));
    EXPECT_FALSE(SameToken("", token));
    EXPECT_FALSE(SameToken(token.substr(1), token));
    EXPECT_FALSE(SameToken(token + "0", token));
    std::string other = token;
    other.back() = other.back() == '0' ? '1' : '0';
    EXPECT_FALSE(SameToken(other, token));
    EXPECT_FALSE(SameToken("", ""));  // no token: nothing is accepted
}

}  // namespace
}  // namespace vantorel::service
