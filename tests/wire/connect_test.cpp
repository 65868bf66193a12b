#include "wire_test.hpp"

#include <support/loopback_socket.hpp>

namespace tarnix::test {

namespace {

class ConnectTest : public WireTest {
protected:
    std::string port() { return std::to_string(server().port()); }
};

TEST_F(ConnectTest, without_path_goes_to_the_login_folder_as_an_absolute_url)
{
    EXPECT_EQ(connect(), "/home/u");
    EXPECT_EQ(server().received(), login() + sent("PWD") + home_levels() + sent("PWD"));
    EXPECT_EQ(current_remote_url(session()), home_url);
    EXPECT_THAT(warnings(), IsEmpty());
    expect_usable_session();
}

TEST_F(ConnectTest, with_only_a_slash_stays_where_the_login_put_it)
{
    EXPECT_EQ(connect({.url = "ftp://127.0.0.1/"}), "/home/u");
    EXPECT_EQ(server().received(), login() + sent("PWD", "PWD"));
    EXPECT_EQ(current_remote_url(session()), "ftp://127.0.0.1/");
}

TEST_F(ConnectTest, path_of_the_url_is_relative_to_the_login_folder)
{
    server().tree().add_folder("/home/u/pub");
    EXPECT_EQ(connect({.url = "ftp://127.0.0.1/pub"}), "/home/u/pub");
    EXPECT_EQ(server().received(), login() + sent("CWD pub", "PWD", "PWD"));
    EXPECT_EQ(current_remote_url(session()), "ftp://127.0.0.1/pub/");
}

TEST_F(ConnectTest, path_after_a_double_slash_is_absolute)
{
    server().tree().add_folder("/srv/my data");
    EXPECT_EQ(connect({.url = "ftp://127.0.0.1//srv/my%20data/"}), "/srv/my data");
    EXPECT_EQ(server().received(), login() + sent("CWD /", "CWD srv", "CWD my data", "PWD", "PWD"));
    EXPECT_EQ(current_remote_url(session()), "ftp://127.0.0.1//srv/my%20data/");
}

TEST_F(ConnectTest, refused_folder_falls_back_by_way_of_the_login_folder_with_a_warning)
{
    server().tree().add_folder("/home/u/pub");
    server().reply_to("CWD", 550, "Not yet.", 1);
    EXPECT_EQ(connect({.url = "ftp://127.0.0.1/pub"}), "/home/u/pub");
    EXPECT_EQ(server().received(), login() + sent("CWD pub") +             // refused
                                       sent("CWD /home/u") + sent("PWD") + // the URL without path
                                       home_levels() + sent("PWD") + // the login folder by its name
                                       sent("PWD") +
                                       sent("CWD /home/u", "CWD pub", "PWD")); // the path once more
    EXPECT_THAT(warnings(), ElementsAre("CouldNotLoginToRemoteFolder"));
    EXPECT_EQ(current_remote_url(session()), "ftp://127.0.0.1/pub/");
}

TEST_F(ConnectTest, folder_that_stays_refused_raises_after_the_warning)
{
    EXPECT_ERROR_ID(connect({.url = "ftp://127.0.0.1/missing"}),
                    id_of<ids::NoSuchDirectory>("ftp://127.0.0.1/missing/"));
    EXPECT_THAT(warnings(), ElementsAre("CouldNotLoginToRemoteFolder"));
    EXPECT_EQ(current_remote_url(session()), home_url);
    expect_usable_session();
}

TEST_F(ConnectTest, fallback_keeps_the_authority_of_the_url)
{
    const auto authority = "ftp://u:other@127.0.0.1:" + port();
    EXPECT_ERROR_ID(connect({.url = authority + "/missing"}),
                    id_of<ids::NoSuchDirectory>(authority + "/missing/"));
    EXPECT_EQ(current_remote_url(session()), authority + "//home/u/");
}

TEST_F(ConnectTest, warning_has_the_component_and_no_arguments)
{
    resource_core::BaseMsgID seen;
    const auto earlier = host::set_warning_handler(
        [&seen](const resource_core::BaseMsgID& message) { seen = message; });
    EXPECT_ANY_THROW(connect({.url = "ftp://127.0.0.1/missing"}));
    host::set_warning_handler(earlier);
    EXPECT_TRUE(same_id(seen, id_of<ids::CouldNotLoginToRemoteFolder>())) << to_text(seen);
}

TEST_F(ConnectTest, refused_folder_with_a_root_that_fails_names_the_root_url)
{
    server().close_after("CWD", 1);
    server().reply_to("PASS", 530, "Not twice.", 2);
    EXPECT_ERROR_ID(connect({.url = "ftp://127.0.0.1/pub"}),
                    id_of<ids::BadLogin>("ftp://127.0.0.1"));
    EXPECT_THAT(warnings(), IsEmpty());
    EXPECT_EQ(current_remote_url(session()), "ftp://127.0.0.1/");
}

TEST_F(ConnectTest, login_folder_with_an_odd_name_goes_into_the_url_as_printed)
{
    server().reply_to("PWD", 257, "\"/home//u\" is it");
    EXPECT_EQ(connect(), "/home/u");
    EXPECT_EQ(current_remote_url(session()), home_url);
}

TEST_F(ConnectTest, active_mode_lets_the_server_connect)
{
    EXPECT_EQ(connect({.connection_mode = "active"}), "/home/u");
    server().take_received();
    EXPECT_EQ(nlst(session(), ""), "");
    EXPECT_THAT(
        server().received(),
        ElementsAre(testing::MatchesRegex(R"(EPRT .1.127.0.0.1.[0-9]+.)"), "TYPE A", "NLST "));
}

TEST_F(ConnectTest, active_mode_falls_back_to_the_older_command)
{
    server().reply_to("EPRT", 500, "What?");
    connect({.connection_mode = "active"});
    server().take_received();
    EXPECT_EQ(nlst(session(), ""), "");
    EXPECT_THAT(server().received(),
                ElementsAre(testing::StartsWith("EPRT |1|127.0.0.1|"),
                            testing::StartsWith("PORT 127,0,0,1,"), "TYPE A", "NLST "));
}

TEST_F(ConnectTest, connection_mode_is_compared_exactly)
{
    EXPECT_EQ(connect({.connection_mode = "Active"}), "/home/u");
    server().take_received();
    EXPECT_EQ(nlst(session(), ""), "");
    EXPECT_THAT(server().received(), ElementsAre("EPSV", "TYPE A", "NLST "));
}

TEST_F(ConnectTest, without_tls_no_auth_is_sent)
{
    connect({.tls_mode = "none"});
    EXPECT_THAT(server().received(), testing::Not(testing::Contains(testing::StartsWith("AUTH"))));
}

TEST_F(ConnectTest, opportunistic_tls_asks_twice_and_goes_on_in_clear)
{
    EXPECT_EQ(connect({.tls_mode = "opportunistic"}), "/home/u");
    EXPECT_EQ(server().received(),
              sent("AUTH SSL", "AUTH TLS") + login() + sent("PWD") + home_levels() + sent("PWD"));
}

TEST_F(ConnectTest, strict_tls_sends_no_credentials_to_a_server_without_it)
{
    EXPECT_ERROR_ID(connect({.tls_mode = "strict"}),
                    id_of<ids::NoConnection>("ftp://127.0.0.1", port()));
    EXPECT_THAT(server().received(), ElementsAre("AUTH SSL", "AUTH TLS"));
}

TEST_F(ConnectTest, refused_connection_raises_no_connection_with_url_and_port)
{
    const bound_port nobody;
    EXPECT_ERROR_ID(
        io::ftp::core::connect(session(), "ftp://127.0.0.1/pub", "u", "secret", nobody.number(),
                               "passive", "none", false, "", false, false, 0, 0),
        id_of<ids::NoConnection>("ftp://127.0.0.1/pub", std::to_string(nobody.number())));
}

TEST_F(ConnectTest, refused_sftp_connection_names_the_base_url_with_and_without_folder)
{
    const bound_port nobody;
    const auto expected =
        id_of<ids::NoConnection>("sftp://127.0.0.1", std::to_string(nobody.number()));
    for (const auto* folder : {"", "/~/", "data", "/data"}) {
        EXPECT_ERROR_ID(connect_with_password(session(), "127.0.0.1", "u", nobody.number(),
                                              "secret", false, folder, "", false, false, 0, 0,
                                              false),
                        expected);
        EXPECT_ERROR_ID(connect_with_keys(session(), "127.0.0.1", "u", nobody.number(), "",
                                          "missing", "", false, folder, "", false, false, 0, 0,
                                          false),
                        expected);
    }
    EXPECT_THAT(warnings(), IsEmpty());
}

TEST_F(ConnectTest, failed_connect_keeps_its_url_and_a_second_one_works)
{
    server().reply_to("PASS", 530, "No.", 1);
    EXPECT_ERROR_ID(connect({.url = "ftp://127.0.0.1/pub"}),
                    id_of<ids::BadLogin>("ftp://127.0.0.1/pub"));
    EXPECT_EQ(current_remote_url(session()), "ftp://127.0.0.1/pub/");
    EXPECT_EQ(connect(), "/home/u");
    expect_usable_session();
}

TEST_F(ConnectTest, credentials_reach_the_server_unchanged)
{
    connect({.username = "domain\\user name", .password = "p@ss: #%20"});
    const auto received = server().received();
    EXPECT_EQ(received.at(0), "USER domain\\user name");
    EXPECT_EQ(received.at(1), "PASS p@ss: #%20");
}

class TlsModeTest : public ConnectTest, public testing::WithParamInterface<const char*> {};

TEST_P(TlsModeTest, unknown_mode_raises_before_any_traffic)
{
    const std::string mode = GetParam();
    EXPECT_ERROR_ID(connect({.tls_mode = mode}),
                    id_of<ids::InternalError>("TLSMode", "Unrecognized option: " + mode));
    EXPECT_THAT(server().received(), IsEmpty());
    // What comes before the mode is on the handle already.
    EXPECT_EQ(session().perform(), CURLE_OK);
    EXPECT_EQ(current_remote_url(session()), "ftp://127.0.0.1/");
    EXPECT_THAT(server().received(), testing::Contains("USER u"));
}

INSTANTIATE_TEST_SUITE_P(Modes, TlsModeTest, testing::Values("Strict", "", "all", "none "));

/// What the server answers, where, and what the failure is then.
struct login_row : test_row {
    std::string word;
    int code;
    bool is_bad_login;
    lines commands;
};

class LoginReplyTest : public ConnectTest, public testing::WithParamInterface<login_row> {};

TEST_P(LoginReplyTest, refusal_raises_the_mapped_identifier)
{
    const auto& row = GetParam();
    server().reply_to(row.word, row.code, "No.");
    EXPECT_ERROR_ID(connect(), row.is_bad_login
                                   ? id_of<ids::BadLogin>("ftp://127.0.0.1")
                                   : id_of<ids::NoConnection>("ftp://127.0.0.1", port()));
    EXPECT_EQ(server().received(), row.commands);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, LoginReplyTest,
    testing::Values(login_row{{"user_refused"}, "USER", 530, true, {"USER u"}},
                    login_row{{"password_refused"}, "PASS", 530, true, {"USER u", "PASS secret"}},
                    login_row{
                        {"password_bad_syntax"}, "PASS", 501, true, {"USER u", "PASS secret"}},
                    login_row{{"greeting_busy"}, scripted_server::greeting(), 421, false, {}},
                    login_row{{"greeting_refuses"}, scripted_server::greeting(), 554, false, {}}),
    label_of<login_row>);

TEST_F(ConnectTest, server_that_hangs_up_without_a_greeting_is_no_connection)
{
    server().close_on(scripted_server::greeting());
    EXPECT_ERROR_ID(connect(), id_of<ids::NoConnection>("ftp://127.0.0.1", port()));
}

TEST_F(ConnectTest, silent_server_is_no_connection_once_the_time_out_is_over)
{
    connection_timeout(session(), 200);
    server().stay_silent_on(scripted_server::greeting());
    EXPECT_ERROR_ID(connect(), id_of<ids::NoConnection>("ftp://127.0.0.1", port()));
}

TEST_F(ConnectTest, transfer_time_out_ends_a_silent_login)
{
    transfer_timeout(session(), 200);
    server().stay_silent_on("PASS");
    EXPECT_ERROR_ID(connect(), id_of<ids::NoConnection>("ftp://127.0.0.1", port()));
}

TEST_F(ConnectTest, time_outs_of_zero_mean_none)
{
    transfer_timeout(session(), 1);
    connection_timeout(session(), 1);
    transfer_timeout(session(), 0);
    connection_timeout(session(), 0);
    server().pace_control({.piece = 1, .gap = std::chrono::milliseconds(2)});
    EXPECT_EQ(connect(), "/home/u");
}

TEST_F(ConnectTest, refused_pwd_raises_internal_error_with_the_reply)
{
    server().reply_to("PWD", 550, "No name for it.");
    EXPECT_ERROR_ID(connect(), id_of<ids::InternalError>("PWD", "Could not get PWD response"));
}

TEST_F(ConnectTest, refused_login_folder_of_a_url_without_slash_is_no_connection)
{
    connect();
    // A URL without path sends a session that stands elsewhere back to the login folder.
    server().take_received();
    server().reply_to("CWD", 550, "No.");
    EXPECT_ERROR_ID(connect(), id_of<ids::NoConnection>("ftp://127.0.0.1", port()));
    EXPECT_THAT(server().received(), ElementsAre("CWD /home/u"));
    EXPECT_THAT(warnings(), IsEmpty());
}

} // namespace

} // namespace tarnix::test
