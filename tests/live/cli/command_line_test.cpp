#include "program_run.hpp"

#include <support/connect_proxy.hpp>
#include <support/live_server.hpp>
#include <support/scripted_server.hpp>
#include <support/temporary_folder.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace tarnix::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

using words = std::vector<std::string>;

std::string url_of(const std::string& kind)
{
    const auto& server = running_server(kind);
    const std::string scheme = kind == "sshd" ? "sftp" : kind == "vsftpd-tls" ? "ftpes" : "ftp";
    return scheme + "://" + server.user() + '@' + server.host() + ':' +
           std::to_string(server.port());
}

std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// Runs tarnix-ftp in a folder of its own, without a terminal.
class CommandLineTest : public testing::Test {
protected:
    program on(const std::string& kind, const words& command) const
    {
        const auto& server = running_server(kind);
        program result;
        if (kind == "sshd")
            result.arguments = {"--known-hosts", server["known_hosts"]};
        if (kind == "vsftpd-tls")
            result.arguments = {"--ca-file", server["ca_file"]};
        result.arguments.push_back(url_of(kind));
        result.arguments.insert(result.arguments.end(), command.begin(), command.end());
        result.environment["TARNIX_FTP_PASSWORD"] = server.password();
        result.folder = local_.path();
        return result;
    }

    program with(const words& arguments) const
    {
        program result;
        result.arguments = arguments;
        result.folder = local_.path();
        return result;
    }

    temporary_folder local_;
};

/// On each kind of server, in a folder of the test's own there.
class CommandTest : public CommandLineTest, public testing::WithParamInterface<std::string> {
protected:
    CommandTest()
    {
        fs::create_directory(remote_);
        fs::permissions(remote_, fs::perms::all);
    }
    ~CommandTest() override
    {
        std::error_code ignored;
        fs::remove_all(remote_, ignored);
    }

    program_result run_command(const words& command) const
    {
        auto wanted = on(GetParam(), command);
        wanted.arguments.insert(wanted.arguments.begin(), {"--folder", remote_.string()});
        return run(wanted);
    }

    void expect_quiet(const program_result& result) const
    {
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.error, "");
    }

    const fs::path remote_ =
        running_server(GetParam()).root() / ("cli " + local_.path().filename().string());
};

INSTANTIATE_TEST_SUITE_P(Servers, CommandTest, testing::Values("vsftpd", "vsftpd-tls", "sshd"),
                         [](const auto& one) {
                             return one.param == "vsftpd-tls" ? "vsftpd_tls" : one.param;
                         });

TEST_P(CommandTest, pwd_prints_the_folder)
{
    const auto result = run_command({"pwd"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, remote_.string() + '\n');
    EXPECT_EQ(result.error, "");
}

TEST_P(CommandTest, mkdir_and_rmdir_say_nothing)
{
    expect_quiet(run_command({"mkdir", "a \"b\" %20#"}));
    EXPECT_THAT(names_in(remote_), ElementsAre("a \"b\" %20#"));
    expect_quiet(run_command({"rmdir", "a \"b\" %20#"}));
    EXPECT_THAT(names_in(remote_), IsEmpty());
}

TEST_P(CommandTest, names_and_ls_print_what_is_there)
{
    write_bytes(remote_ / "file", "12345");
    const auto names = run_command({"names"});
    EXPECT_EQ(names.code, 0);
    EXPECT_EQ(names.out, "file\n");
    const auto listing = run_command({"ls", "."});
    EXPECT_EQ(listing.code, 0);
    EXPECT_THAT(listing.out, HasSubstr(" 5 "));
    EXPECT_THAT(listing.out, testing::EndsWith("\n"));
    const auto missing = run_command({"ls", "missing"});
    EXPECT_EQ(missing.code, 5);
    EXPECT_EQ(missing.out, "");
    EXPECT_THAT(missing.error, StartsWith("tarnix-ftp: "));
}

TEST_P(CommandTest, exists_answers_by_its_exit_code_too)
{
    fs::create_directory(remote_ / "there");
    const auto yes = run_command({"exists", "there"});
    EXPECT_EQ(yes.code, 0);
    EXPECT_EQ(yes.out, "yes\n");
    const auto no = run_command({"exists", "missing"});
    EXPECT_EQ(no.code, 1);
    EXPECT_EQ(no.out, "no\n");
    EXPECT_EQ(no.error, "");
}

TEST_P(CommandTest, is_file_answers_by_its_exit_code_too)
{
    fs::create_directory(remote_ / "folder");
    write_bytes(remote_ / "file", "x");
    const auto yes = run_command({"is-file", "file"});
    EXPECT_EQ(yes.code, 0);
    EXPECT_EQ(yes.out, "yes\n");
    for (const std::string name : {"folder", "missing"}) {
        const auto no = run_command({"is-file", name});
        EXPECT_EQ(no.code, 1);
        EXPECT_EQ(no.out, "no\n");
        EXPECT_EQ(no.error, "");
    }
}

TEST_P(CommandTest, rm_and_mv_say_nothing)
{
    fs::create_directory(remote_ / "folder");
    fs::permissions(remote_ / "folder", fs::perms::all);
    write_bytes(local_ / "file", "x");
    expect_quiet(run_command({"put", "file"}));
    expect_quiet(run_command({"mv", "file", "folder/other"}));
    EXPECT_THAT(names_in(remote_), ElementsAre("folder"));
    EXPECT_EQ(read_bytes(remote_ / "folder/other"), "x");
    EXPECT_EQ(run_command({"rm", "folder"}).code, 10);
    EXPECT_EQ(run_command({"mv", "folder/other", "folder"}).code, 10);
    expect_quiet(run_command({"rm", "folder/other"}));
    EXPECT_THAT(names_in(remote_ / "folder"), IsEmpty());
    EXPECT_EQ(run_command({"rm", "folder/other"}).code, 5);
    EXPECT_EQ(run_command({"mv", "missing", "new"}).code, 5);
}

TEST_P(CommandTest, syst_prints_what_an_ftp_server_says)
{
    const auto result = run_command({"syst"});
    EXPECT_EQ(result.code, GetParam() == "sshd" ? 2 : 0);
    EXPECT_EQ(result.out, GetParam() == "sshd" ? "" : "UNIX Type: L8\n");
}

TEST_P(CommandTest, put_chooses_the_name)
{
    fs::create_directory(remote_ / "folder");
    fs::permissions(remote_ / "folder", fs::perms::all);
    write_bytes(local_ / "file", "x");
    expect_quiet(run_command({"put", "file"}));
    EXPECT_EQ(read_bytes(remote_ / "file"), "x");
    expect_quiet(run_command({"put", (local_ / "file").string(), "other"}));
    EXPECT_EQ(read_bytes(remote_ / "other"), "x");
    expect_quiet(run_command({"put", "file", "folder/"}));
    EXPECT_EQ(read_bytes(remote_ / "folder/file"), "x");
    write_bytes(local_ / "file2", "y");
    expect_quiet(run_command({"put", "file2", "folder"}));
    EXPECT_EQ(read_bytes(remote_ / "folder/file2"), "y");
}

TEST_P(CommandTest, get_chooses_the_name)
{
    write_bytes(remote_ / "file", "x");
    fs::create_directory(local_ / "folder");
    expect_quiet(run_command({"get", "file"}));
    EXPECT_EQ(read_bytes(local_ / "file"), "x");
    expect_quiet(run_command({"get", (remote_ / "file").string(), "other"}));
    EXPECT_EQ(read_bytes(local_ / "other"), "x");
    expect_quiet(run_command({"get", "file", "folder"}));
    EXPECT_EQ(read_bytes(local_ / "folder" / "file"), "x");
    EXPECT_THAT(names_in(local_.path()), ElementsAre("file", "folder", "other"));
}

TEST_P(CommandTest, names_beyond_ascii_arrive)
{
    const std::string name = "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8C\x9E";
    write_bytes(local_ / name, "x");
    expect_quiet(run_command({"put", name}));
    EXPECT_EQ(read_bytes(remote_ / name), "x");
    expect_quiet(run_command({"get", name, "back"}));
    EXPECT_EQ(run_command({"names"}).out, name + '\n');
}

TEST_P(CommandTest, a_get_that_fails_leaves_the_old_file)
{
    write_bytes(local_ / "file", "old");
    const auto result = run_command({"get", "file"});
    EXPECT_EQ(result.code, 5);
    EXPECT_THAT(result.error, HasSubstr("no such file"));
    EXPECT_EQ(read_bytes(local_ / "file"), "old");
    EXPECT_THAT(names_in(local_.path()), ElementsAre("file"));
}

TEST_P(CommandTest, each_failure_has_its_exit_code)
{
    fs::create_directory(remote_ / "full");
    write_bytes(remote_ / "full" / "file", "x");
    write_bytes(remote_ / "secret", "x");
    fs::permissions(remote_ / "secret", fs::perms::owner_read);
    write_bytes(local_ / "file", "x");
    EXPECT_EQ(run_command({"mkdir", "full"}).code, 10);
    EXPECT_EQ(run_command({"rmdir", "full"}).code, 10);
    EXPECT_EQ(run_command({"rmdir", "missing"}).code, 5);
    EXPECT_EQ(run_command({"put", "file", "missing/file"}).code, 5);
    EXPECT_EQ(run_command({"get", "secret"}).code, 6);
    EXPECT_EQ(run_command({"put", "file", "secret"}).code, 6);
    EXPECT_EQ(run_command({"put", "missing"}).code, 8);
    EXPECT_EQ(run_command({"get", "secret", "missing/x"}).code, 8);
    EXPECT_EQ(run_command({"get", "secret", "/dev/null"}).code, 8);
    EXPECT_EQ(run_command({"mkdir", "a\r\nb"}).code, 2);
    EXPECT_THAT(names_in(local_.path()), ElementsAre("file"));
}

TEST_P(CommandTest, results_that_cannot_be_written_are_failures)
{
    write_bytes(remote_ / "file", "x");
    auto wanted = on(GetParam(), {"names", remote_.string()});
    wanted.output = "/dev/full";
    const auto full = run(wanted);
    EXPECT_EQ(full.code, 11);
    EXPECT_THAT(full.error, HasSubstr("No space left"));
    wanted.output = "";
    const auto closed = run(wanted);
    EXPECT_EQ(closed.code, 11);
    EXPECT_THAT(closed.error, StartsWith("tarnix-ftp: cannot write the result"));
}

TEST_P(CommandTest, wrong_passwords_and_unknown_servers_are_told_apart)
{
    auto wanted = on(GetParam(), {"pwd"});
    wanted.environment["TARNIX_FTP_PASSWORD"] = "not right";
    const auto refused = run(wanted);
    EXPECT_EQ(refused.code, 4);
    EXPECT_THAT(refused.error, Not(HasSubstr("not right")));
    wanted.arguments = {"--connect-timeout", "10", "ftp://u@127.0.0.1:1", "pwd"};
    EXPECT_EQ(run(wanted).code, 3);
}

class SecurityTest : public CommandLineTest {};

TEST_F(SecurityTest, unknown_certificates_and_host_keys_are_refused)
{
    auto ftpes = on("vsftpd-tls", {"pwd"});
    ftpes.arguments[1] = running_server("vsftpd-tls")["other_ca_file"];
    EXPECT_EQ(run(ftpes).code, 9);
    ftpes.arguments.emplace_back("--no-verify-certificate");
    EXPECT_EQ(run(ftpes).code, 0);

    auto sftp = on("sshd", {"pwd"});
    sftp.arguments[1] = running_server("sshd")["wrong_known_hosts"];
    EXPECT_EQ(run(sftp).code, 9);
    sftp.arguments.push_back("--fingerprint=SHA256:" + running_server("sshd")["host_key_sha256"]);
    EXPECT_EQ(run(sftp).code, 0);
}

TEST_F(SecurityTest, host_keys_of_the_user_are_known)
{
    auto wanted = on("sshd", {"pwd"});
    wanted.arguments.erase(wanted.arguments.begin(), wanted.arguments.begin() + 2);
    wanted.environment["HOME"] = local_.path();
    EXPECT_EQ(run(wanted).code, 9);
    fs::create_directory(local_ / ".ssh");
    fs::copy_file(running_server("sshd")["known_hosts"], local_ / ".ssh" / "known_hosts");
    EXPECT_EQ(run(wanted).code, 0);
}

TEST_F(SecurityTest, plain_servers_get_no_password_over_ftpes)
{
    auto wanted = on("vsftpd", {"pwd"});
    wanted.arguments[0].replace(0, 3, "ftpes");
    const auto result = run(wanted);
    EXPECT_EQ(result.code, 9);
    EXPECT_THAT(result.error, HasSubstr("no TLS"));
}

TEST_F(SecurityTest, keys_and_their_passphrases)
{
    const auto& server = running_server("sshd");
    auto wanted = on("sshd", {"pwd", "--key", server["encrypted_private_key"]});
    wanted.environment.clear();
    EXPECT_EQ(run(wanted).code, 4);
    wanted.environment["TARNIX_FTP_PASSPHRASE"] = server["passphrase"];
    EXPECT_EQ(run(wanted).code, 0);
    wanted.environment.clear();
    wanted.arguments.insert(
        wanted.arguments.end(),
        {"--passphrase-file", write_bytes(local_ / "phrase", server["passphrase"] + '\n')});
    EXPECT_EQ(run(wanted).code, 0);
    EXPECT_EQ(run(on("sshd", {"pwd", "--key", server["unknown_private_key"]})).code, 4);
    EXPECT_EQ(run(on("sshd", {"pwd", "--key", "missing"})).code, 8);
}

TEST_F(SecurityTest, the_trace_hides_the_password)
{
    const auto result = run(on("vsftpd", {"pwd", "--trace", "4"}));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, running_server("vsftpd").root().string() + '\n');
    EXPECT_THAT(result.error, HasSubstr("PASS"));
    EXPECT_THAT(result.error, HasSubstr("230"));
    EXPECT_THAT(result.error, Not(HasSubstr(running_server("vsftpd").password())));
}

class PasswordTest : public CommandLineTest {};

TEST_F(PasswordTest, in_the_url_is_refused_and_not_shown)
{
    for (const auto& arguments :
         {words{"ftp://u:secret@127.0.0.1", "pwd"}, words{"--port", "ftp://u:secret@h", "pwd"},
          words{"ftp://h", "fly", "ftp://u:secret@h"}, words{"pwd", "ftp://u:secret@h"}}) {
        const auto result = run(with(arguments));
        EXPECT_EQ(result.code, 2);
        EXPECT_THAT(result.error, Not(HasSubstr("secret")));
        EXPECT_EQ(result.out, "");
    }
    EXPECT_THAT(run(with({"ftp://u:secret@h", "pwd"})).error, HasSubstr("TARNIX_FTP_PASSWORD"));
}

TEST_F(PasswordTest, may_stand_in_a_file)
{
    auto wanted = on("vsftpd", {"pwd", "--password-file", "password"});
    wanted.environment["TARNIX_FTP_PASSWORD"] = "not right";
    EXPECT_EQ(run(wanted).code, 8);
    write_bytes(local_ / "password", running_server("vsftpd").password() + '\n');
    EXPECT_EQ(run(wanted).code, 0);
}

TEST_F(PasswordTest, without_any_and_without_a_terminal_is_an_error)
{
    auto wanted = on("vsftpd", {"pwd"});
    wanted.environment.clear();
    const auto result = run(wanted);
    EXPECT_EQ(result.code, 2);
    EXPECT_THAT(result.error, HasSubstr("--password-file"));
}

TEST_F(PasswordTest, is_asked_for_on_the_terminal_and_not_shown)
{
    const auto password = running_server("vsftpd").password();
    auto wanted = on("vsftpd", {"pwd"});
    wanted.environment.clear();
    wanted.typed = {password + '\n'};
    const auto result = run(wanted);
    EXPECT_EQ(result.code, 0) << result.error;
    EXPECT_THAT(result.terminal, StartsWith("Password: "));
    EXPECT_THAT(result.terminal, Not(HasSubstr(password)));
    EXPECT_EQ(result.out, running_server("vsftpd").root().string() + '\n');
}

TEST_F(PasswordTest, a_stop_at_the_question_gives_the_terminal_back)
{
    const auto password = running_server("vsftpd").password();
    auto wanted = on("vsftpd", {"pwd"});
    wanted.environment = {{"PATH", "/usr/bin:/bin"}};
    const auto echo = "stty -a | grep -ow -e '-*echo'; ";
    wanted.under = {"/bin/sh", "-c",
                    std::string("set -m; \"$@\"; ") + echo + "fg >/dev/null; code=$?; " + echo +
                        "exit $code",
                    "sh"};
    wanted.typed = {"\x1A", password + '\n'};
    const auto result = run(wanted);
    EXPECT_EQ(result.code, 0) << result.error;
    EXPECT_THAT(result.terminal, Not(HasSubstr(password)));
    EXPECT_EQ(result.out, "echo\n" + running_server("vsftpd").root().string() + "\necho\n");
}

TEST_F(PasswordTest, an_interrupt_at_the_question_gives_the_terminal_back)
{
    for (const std::string key : {"\x03", "\x1C"}) { // Ctrl-C, Ctrl-backslash
        auto wanted = on("vsftpd", {"pwd"});
        wanted.environment = {{"PATH", "/usr/bin:/bin"}};
        wanted.under = {"/bin/sh", "-c",
                        "set -m; trap : INT QUIT; \"$@\"; code=$?; "
                        "stty -a | grep -ow -e '-*echo'; exit $code",
                        "sh"};
        wanted.typed = {key};
        const auto result = run(wanted);
        EXPECT_EQ(result.code, 128 + (key == "\x03" ? SIGINT : SIGQUIT)) << result.error;
        EXPECT_EQ(result.out, "echo\n");
    }
}

class UsageTest : public CommandLineTest {};

TEST_F(UsageTest, what_cannot_be_understood_is_refused_with_a_reason)
{
    struct wrong {
        words arguments;
        std::string complaint;
    };
    for (const auto& [arguments, complaint] :
         {wrong{{}, "URL"}, wrong{{"ftp://h"}, "COMMAND"}, wrong{{"ftp://h", "fly"}, "fly"},
          wrong{{"ftps://h", "pwd"}, "ftpes"}, wrong{{"ftp://h/%zz", "pwd"}, "hexadecimal"},
          wrong{{"sftp://h", "pwd"}, "user name"},
          wrong{{"ftp://h", "pwd", "--tls", "all"}, "strict"},
          wrong{{"ftp://h:21", "pwd", "--port", "22"}, "ports"},
          wrong{{"ftp://h", "pwd", "--bogus"}, "--bogus"}}) {
        const auto result = run(with(arguments));
        EXPECT_EQ(result.code, 2) << complaint;
        EXPECT_THAT(result.error, StartsWith("tarnix-ftp: "));
        EXPECT_THAT(result.error, HasSubstr(complaint));
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(UsageTest, help_goes_to_standard_output)
{
    const auto result = run(with({"--help"}));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.error, "");
    EXPECT_THAT(result.out, HasSubstr("Exit codes:"));
    auto unheard = with({"--help"});
    unheard.output = "/dev/full";
    EXPECT_EQ(run(unheard).code, 11);
}

/// A server that can be told to misbehave.
class MisbehavingServerTest : public CommandLineTest {
protected:
    program ask(const words& command) const
    {
        auto arguments = command;
        arguments.insert(arguments.begin(), "ftp://127.0.0.1:" + std::to_string(server_.port()));
        return with(arguments);
    }

    std::ptrdiff_t times_asked(const std::string& word) const
    {
        const auto received = server_.received();
        return std::count_if(received.begin(), received.end(),
                             [&](const auto& line) { return line.starts_with(word); });
    }

    scripted_server server_{"/home"};
};

TEST_F(MisbehavingServerTest, a_get_that_is_cut_off_leaves_nothing)
{
    server_.tree().add_file("/home/file", std::string(100'000, 'x'));
    pacing cut;
    cut.cut_after = 50'000;
    server_.pace_data(cut);
    const auto result = run(ask({"get", "file"}));
    EXPECT_EQ(result.code, 3);
    EXPECT_THAT(names_in(local_.path()), IsEmpty());
}

TEST_F(MisbehavingServerTest, an_interrupted_get_leaves_nothing)
{
    server_.tree().add_file("/home/file", "x");
    server_.stay_silent_on("RETR");
    auto times = 0;
    for (const auto signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        auto wanted = ask({"get", "file"});
        wanted.signal = signal;
        ++times;
        wanted.terminate_when = [&] { return times_asked("RETR") == times; };
        const auto result = run(wanted);
        EXPECT_EQ(result.signal, signal);
        EXPECT_EQ(result.error, "");
        // Some systems leave a core file after SIGQUIT.
        EXPECT_THAT(names_in(local_.path()), Not(testing::Contains(StartsWith(".tarnix-ftp"))));
        EXPECT_FALSE(fs::exists(local_ / "file"));
    }
}

TEST_F(MisbehavingServerTest, a_proxy_is_used_when_asked_for)
{
    const connect_proxy proxy;
    const auto url = "http://127.0.0.1:" + std::to_string(proxy.port());
    auto wanted = ask({"mkdir", "direct"});
    for (const auto* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy"})
        wanted.environment[name] = url;
    EXPECT_EQ(run(wanted).code, 0);
    EXPECT_THAT(proxy.requests(), IsEmpty());
    EXPECT_TRUE(server_.tree().is_folder("/home/direct"));

    wanted.arguments = ask({"--proxy", "mkdir", "through"}).arguments;
    EXPECT_EQ(run(wanted).code, 0);
    EXPECT_THAT(proxy.requests(), Not(IsEmpty()));
    EXPECT_TRUE(server_.tree().is_folder("/home/through"));
}

TEST_F(MisbehavingServerTest, silence_ends)
{
    server_.stay_silent_on("MKD");
    const auto result = run(ask({"mkdir", "new", "--reply-timeout", "1"}));
    EXPECT_EQ(result.code, 3);
    EXPECT_THAT(result.error, Not(IsEmpty()));
}

TEST_F(MisbehavingServerTest, a_server_that_does_not_take_leave_is_left)
{
    server_.stay_silent_on("QUIT");
    const auto result = run(ask({"mkdir", "new"}));
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(server_.tree().is_folder("/home/new"));
    EXPECT_EQ(run(ask({"mkdir", "new"})).code, 10);
}

TEST_F(MisbehavingServerTest, a_starting_folder_that_is_missing_is_told_without_a_long_leave)
{
    server_.stay_silent_on("QUIT");
    const auto result = run(ask({"pwd", "--folder", "missing", "--reply-timeout", "600"}));
    EXPECT_EQ(result.code, 5);
    EXPECT_THAT(result.error, HasSubstr("missing"));
}

TEST_F(MisbehavingServerTest, what_the_server_says_does_not_take_over_the_terminal)
{
    server_.reply_to("MKD", 552, "quota \x1B[2J exceeded");
    const auto result = run(ask({"mkdir", "new"}));
    EXPECT_EQ(result.code, 7);
    EXPECT_THAT(result.error, HasSubstr("552 quota ?[2J exceeded"));
}

TEST_F(MisbehavingServerTest, a_reader_that_has_gone_is_no_surprise)
{
    server_.tree().add_file("/home/file", "x");
    auto wanted = ask({"names"});
    wanted.reader_has_gone = true;
    const auto result = run(wanted);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.code, 11);
    EXPECT_EQ(result.error, "");
}

} // namespace
} // namespace tarnix::test
