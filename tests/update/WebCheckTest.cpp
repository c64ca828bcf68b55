#include "ScopedEnv.h"
#include "TestHttpServer.h"
#include "tests/support/TempDir.h"
#include "update/ZqUpdateDownload.h"
#include "update/Zqutils_kvuwebcheck.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using orvanta::test::ScopedEnv;
using orvanta::test::TempDir;
using orvanta::test::TestHttpServer;
namespace fs = std::filesystem;

namespace {

std::string versionFile(const std::string& version, const std::string& more = {})
{
    return "<Program_Version>" + version + "</Program_Version>\n" + more;
}

std::string overrideTo(const std::string& address)
{
    return "<Override_VersionFileRemote>" + address + "</Override_VersionFileRemote>\n";
}

// Every download goes to a temporary folder of the test's own, so leftovers show.
class WebCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        options.connectTimeoutMs = 2000;
        options.totalTimeoutMs = 5000;
    }
    bool noDownloadsLeft() const { return fs::is_empty(tmp.path()); }

    TempDir tmp;
    ScopedEnv tmpEnv{"TMPDIR", tmp.str()};
    TestHttpServer server;
    ZqDownloadOptions options;
};

TEST_F(WebCheck, OverrideChains)
{
    for (int i = 0; i < 11; ++i)
        server.text("/c" + std::to_string(i), overrideTo(server.url("/c" + std::to_string(i + 1))));
    server.text("/c10",
                "<Override_VersionFileRemote>" + server.url("/c10") + "</Override_VersionFileRemote>\n");

    std::string effective, message, local;
    // Ten overrides, the last file naming itself: the chain ends there.
    ASSERT_EQ(ZQ_DownloadVersionFile("Orvanta", server.url("/c0"), effective, message, local, options), 1);
    EXPECT_EQ(effective, server.url("/c10"));
    EXPECT_EQ(message, "");
    EXPECT_TRUE(fs::exists(local));
    fs::remove(local);

    // Eleven overrides are one too many; the eleventh address is never fetched.
    server.text("/c10", overrideTo(server.url("/c11")));
    server.text("/c11", versionFile("1.0"));
    const auto before = server.requests().size();
    EXPECT_EQ(ZQ_DownloadVersionFile("Orvanta", server.url("/c0"), effective, message, local, options), -1);
    EXPECT_EQ(message, "Too many redirect Overrides for Orvanta found in " + server.url("/c11") +
                           " (originally " + server.url("/c0") + " before redirect)");
    EXPECT_EQ(server.requests().size() - before, 11u);
    EXPECT_EQ(local, "");
    EXPECT_TRUE(noDownloadsLeft());
}

TEST_F(WebCheck, CouldNotDownload)
{
    server.text("/moved", overrideTo(server.url("/missing")));
    std::string effective, message, local;
    EXPECT_EQ(ZQ_DownloadVersionFile("Orvanta", server.url("/missing"), effective, message, local, options),
              -1);
    EXPECT_EQ(message, "Could not download internet version file for Orvanta at " + server.url("/missing") +
                           ": HTTP 404");

    EXPECT_EQ(ZQ_DownloadVersionFile("Orvanta", server.url("/moved"), effective, message, local, options),
              -1);
    EXPECT_EQ(message, "Could not download internet version file for Orvanta at " + server.url("/missing") +
                           " (originally " + server.url("/moved") + " before redirect): HTTP 404");

    // A server error is a failure too, and credentials never reach the message.
    server.route("/broken", {500, versionFile("1.0"), {}, false});
    const std::string withCredentials =
        "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/broken";
    EXPECT_EQ(ZQ_DownloadVersionFile("Orvanta", withCredentials, effective, message, local, options), -1);
    EXPECT_EQ(message, "Could not download internet version file for Orvanta at " + server.url("/broken") +
                           ": HTTP 500");
    EXPECT_TRUE(noDownloadsLeft());
}

// A TLS server on this machine whose certificate nobody vouches for.
class SelfSignedServer {
public:
    explicit SelfSignedServer(const TempDir& dir)
    {
        const QString cert = QString::fromStdString(dir.file("cert.pem"));
        const QString key = QString::fromStdString(dir.file("key.pem"));
        QProcess make;
        make.start("openssl",
                   {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert});
        if (!make.waitForFinished(20000) || make.exitCode() != 0)
            return;
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start("openssl", {"s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key, "-www"});
        QByteArray out;
        const QRegularExpression accept("ACCEPT 127\\.0\\.0\\.1:(\\d+)");
        for (int i = 0; i < 100 && m_port == 0 && m_server.waitForReadyRead(10000); ++i) {
            out += m_server.readAll();
            if (const auto match = accept.match(QString::fromLatin1(out)); match.hasMatch())
                m_port = match.captured(1).toInt();
        }
    }
    ~SelfSignedServer()
    {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    int port() const { return m_port; }

private:
    QProcess m_server;
    int m_port = 0;
};

// The message that reaches the update dialog says why the download failed.
TEST_F(WebCheck, CouldNotDownloadSaysWhy)
{
    std::string effective, message, local;
    EXPECT_EQ(
        ZQ_DownloadVersionFile("Orvanta", "http://example.org/v.txt", effective, message, local, options),
        -1);
    EXPECT_EQ(message, "Could not download internet version file for Orvanta at http://example.org/v.txt: "
                       "address refused (only https is fetched)");
    server.redirect("/to-plain", "http://example.org/v.txt");
    EXPECT_EQ(ZQ_DownloadVersionFile("Orvanta", server.url("/to-plain"), effective, message, local, options),
              -1);
    EXPECT_EQ(message, "Could not download internet version file for Orvanta at " + server.url("/to-plain") +
                           ": address refused (only https is fetched): http://example.org/v.txt");

    EXPECT_TRUE(noDownloadsLeft());
    if (QStandardPaths::findExecutable("openssl").isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    const TempDir certs;
    const SelfSignedServer tls(certs);
    ASSERT_NE(tls.port(), 0);
    const std::string address = "https://127.0.0.1:" + std::to_string(tls.port()) + "/v.txt";
    EXPECT_EQ(ZQ_DownloadVersionFile("Orvanta", address, effective, message, local, options), -1);
    const std::string start = "Could not download internet version file for Orvanta at " + address + ": ";
    EXPECT_EQ(message.substr(0, start.size()), start);
    EXPECT_NE(message.find("certificate"), std::string::npos) << message;
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), {}), 1) << "only the certificate's folder";
}

TEST_F(WebCheck, ServerRedirectsAndSchemes)
{
    TestHttpServer other;
    other.text("/v.txt", versionFile("2.0"));
    server.redirect("/to-other-port", other.url("/v.txt"));
    server.redirect("/to-ftp", "ftp://127.0.0.1:" + std::to_string(other.port()) + "/v.txt");
    server.redirect("/to-file", "file:///etc/hostname");

    std::string effective, message, content;
    ASSERT_EQ(ZQ_DownloadTextFile("Orvanta", server.url("/to-other-port"), effective, message, content, 1000,
                                  true, options),
              1);
    EXPECT_EQ(content, versionFile("2.0"));
    // The override chain, not the server's redirect, makes the effective address.
    EXPECT_EQ(effective, server.url("/to-other-port"));

    const std::string ftp = "ftp://127.0.0.1:" + std::to_string(other.port()) + "/v.txt";
    for (const auto& [path, to] :
         {std::pair{"/to-ftp", ftp}, std::pair{"/to-file", std::string("file:///etc/hostname")}}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ZQ_DownloadTextFile("Orvanta", server.url(path), effective, message, content, 1000, true,
                                      options),
                  -1);
        EXPECT_EQ(message, "Could not download internet version file for Orvanta at " + server.url(path) +
                               ": address refused (only https is fetched): " + to);
    }
    EXPECT_EQ(other.requests().size(), 1u);

    // A chain that began on https never goes to plain http, not even on this machine.
    options.secureOnly = true;
    const auto before = server.requests().size();
    EXPECT_EQ(
        ZQ_DownloadTextFile("Orvanta", other.url("/v.txt"), effective, message, content, 1000, true, options),
        -1);
    EXPECT_EQ(other.requests().size(), 1u);
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_TRUE(noDownloadsLeft());
}

TEST(DownloadAddress, OnlyHttpsOrLoopbackHttp)
{
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://example.org/v.txt", true},
        {"HTTPS://example.org/", true},
        {"http://127.0.0.1:8/v", true},
        {"http://127.1.2.3/v", true},
        {"http://localhost/v", true},
        {"http://[::1]:80/v", true},
        {"http://example.org/v.txt", false},
        {"http://127.0.0.1.example.org/", false},
        {"ftp://127.0.0.1/v", false},
        {"file:///etc/hostname", false},
        {"", false},
        {"v.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(ZQ_IsAllowedDownloadAddress(c.address), c.allowed);
    }
    EXPECT_EQ(ZQ_AddressWithoutCredentials("https://u:p@h.org/a@b"), "https://h.org/a@b");
    EXPECT_EQ(ZQ_AddressWithoutCredentials("https://h.org/a@b"), "https://h.org/a@b");
}

TEST_F(WebCheck, AsksForAFreshCopy)
{
    server.text("/v.txt", versionFile("1.0"));
    std::string effective, message, content;
    ASSERT_EQ(ZQ_DownloadTextFile("Orvanta", server.url("/v.txt"), effective, message, content, 1000, true,
                                  options),
              1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.at("cache-control"), "no-cache");
    EXPECT_EQ(requests[0].headers.at("pragma"), "no-cache");
}

TEST_F(WebCheck, HangingServerTimesOut)
{
    server.hang("/v.txt");
    options.connectTimeoutMs = 200;
    options.totalTimeoutMs = 300;
    std::string effective, message, local;
    EXPECT_EQ(ZQ_DownloadVersionFile("Orvanta", server.url("/v.txt"), effective, message, local, options),
              -1);
    const std::string start =
        "Could not download internet version file for Orvanta at " + server.url("/v.txt") + ": ";
    EXPECT_EQ(message.substr(0, start.size()), start);
    EXPECT_NE(message.find("timed out"), std::string::npos) << message;
    EXPECT_TRUE(noDownloadsLeft());
}

TEST_F(WebCheck, WholeCheckEndsWithinItsBudget)
{
    // Each download alone could wait a minute; the check as a whole may not.
    server.text("/v.txt", overrideTo(server.url("/hang.txt")));
    server.hang("/hang.txt");
    options.connectTimeoutMs = 60000;
    options.totalTimeoutMs = 60000;
    options.checkTimeoutMs = 2000; // room for the first download on a loaded machine
    std::string web, message, published, text, section;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZQ_CheckWebVersion("Orvanta", server.url("/v.txt"), "1.0", web, message, published, text,
                                 section, options),
              -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const std::string failed = "Could not download internet version file for Orvanta at " +
                               server.url("/hang.txt") + " (originally " + server.url("/v.txt") +
                               " before redirect): ";
    EXPECT_EQ(message.substr(0, failed.size()), failed);
    EXPECT_NE(message.find("timed out"), std::string::npos) << message;
    EXPECT_TRUE(noDownloadsLeft());
}

TEST_F(WebCheck, TextIsCutAtTheLimitAndAtAZeroByte)
{
    server.text("/big.txt", std::string(2000000, 'a'));
    server.text("/zero.txt", std::string("abc\0def", 7));
    std::string effective, message, content;
    ASSERT_EQ(ZQ_DownloadTextFile("Orvanta", server.url("/big.txt"), effective, message, content,
                                  kZqWhatsNewByteLimit, true, options),
              1);
    EXPECT_EQ(content.size(), 999999u);
    ASSERT_EQ(ZQ_DownloadTextFile("Orvanta", server.url("/zero.txt"), effective, message, content, 1000, true,
                                  options),
              1);
    EXPECT_EQ(content, "abc");
    EXPECT_TRUE(noDownloadsLeft());
}

TEST(VersionCompare, Table)
{
    const struct {
        const char* installed;
        const char* published;
        int result;
    } cases[] = {
        {"1.3", "1.3.0", 0},
        {"1.03.01", "1.3.1", 0},
        {"1.2.9", "1.10", 1},
        {"2.0", "1.9.9", 2},
        {"1.0", "1.x", 0},
        {"1..3", "1..4", 0},
        {"1..3", "1.2.3", 1},
        {"1.3", "1.3.0.1", 1},
        {"1.0", "-1.0", -1},
        {"1.0", "1.-2", -1},
        {"1.0", "1.2147483648", -1},
        {"1.0", "1.2147483647", 1},
        {"99999999999", "1", -1},
        {"", "1.0", -1},
        {"1.0", "", -1},
        {"1.0", "abc", -1},
        {"1.0", "v1.3.2", -1},
        {"v1.0", "1.0", -1},
        {" 1.0", "1.0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " vs " + c.published);
        std::string message;
        EXPECT_EQ(ZQ_CompareVersionStrings("Orvanta", c.installed, c.published, message), c.result);
        if (c.result == 0) {
            EXPECT_EQ(message, "");
        }
    }
    std::string message;
    ZQ_CompareVersionStrings("Orvanta", "1.2.9", "1.10", message);
    EXPECT_EQ(message, "A new version of Orvanta is available (v1.10).");
    ZQ_CompareVersionStrings("Orvanta", "2.0", "1.9.9", message);
    EXPECT_EQ(message, "You have a newer version of Orvanta (v2.0) than what's on the web (v1.9.9).");
    ZQ_CompareVersionStrings("Orvanta", "1.0", "-1.0", message);
    EXPECT_EQ(message, "Version information for Orvanta in wrong format.");
    ZQ_CompareVersionStrings("Orvanta", "", "1.0", message);
    EXPECT_EQ(message, "Local version information for Orvanta not found.");
    ZQ_CompareVersionStrings("Orvanta", "1.0", "", message);
    EXPECT_EQ(message, "Remote version information for Orvanta not found.");
}

TEST(WhatsNewSection, Table)
{
    const struct {
        const char* label;
        std::string text, installed, published, section;
    } cases[] = {
        {"no markers", "Just text\n", "1.3", "1.5", "Just text\n"},
        {"newest first", "Intro\n@1.5\nC\n@1.4\nB\n@1.3\nA\n", "1.3", "1.5", "Intro\n@1.5\nC\n@1.4\nB\n"},
        {"oldest first", "@1.3\nA\n@1.4\nB\n@1.5\nC\n", "1.3", "1.5", "@1.4\nB\n@1.5\nC\n"},
        {"oldest first, CR line ends", "@v1.3\rA\r@v1.4\rB\r", "1.3", "1.4", "@v1.4\rB\r"},
        {"@v markers", "@v1.5\nC\n@v1.3\nA\n", "1.3", "1.5", "@v1.5\nC\n"},
        {"prefix is not a match", "@1.3.1\nX\n@1.3\nY\n", "1.3", "1.3.1", "@1.3.1\nX\n"},
        {"installed marker missing", "@1.5\nC\n", "1.3", "1.5", "@1.5\nC\n"},
        {"nothing after the installed one", "@1.3 A @1.5 B", "1.3", "1.5", "@1.3 A @1.5 B"},
        {"newest first, installed at the top", "@1.3\nA\n", "1.3", "1.3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string section = "old";
        EXPECT_EQ(ZQ_ExtractWhatsNewSection(c.text, c.installed, c.published, section),
                  c.section.empty() ? -1 : 1);
        EXPECT_EQ(section, c.section);
    }
}

TEST_F(WebCheck, CheckWebVersionOutcomes)
{
    const std::string notes = "@1.5\nBetter\n@1.3\nOld\n";
    server.text("/dir/v.txt",
                versionFile("1.5", "<Override_WebPage>https://new.example/</Override_WebPage>\n"));
    server.text("/dir/whatsnew.txt", notes);
    server.text("/dir/none.txt", versionFile("1.5", "<WhatsNewFile>none</WhatsNewFile>\n"));
    server.text("/dir/rel.txt", versionFile("1.5", "<WhatsNewFile>notes/new.txt</WhatsNewFile>\n"));
    server.text("/dir/notes/new.txt", "@1.5\nRelative\n");
    server.text("/dir/abs.txt",
                versionFile("1.5", "<WhatsNewFile>" + server.url("/elsewhere.txt") + "</WhatsNewFile>\n"));
    server.text("/elsewhere.txt", "Absolute\n");
    server.text("/dir/empty.txt", versionFile(""));
    server.text("/dir/older.txt", versionFile("1.0"));
    server.text("/dir/moved.txt", overrideTo(server.url("/dir/empty.txt")));

    std::string web = "https://old.example/", message, published, text, section;
    EXPECT_EQ(ZQ_CheckWebVersion("Orvanta", server.url("/dir/v.txt"), "1.3", web, message, published, text,
                                 section, options),
              1);
    EXPECT_EQ(message, "A new version of Orvanta is available (v1.5).");
    EXPECT_EQ(published, "1.5");
    EXPECT_EQ(web, "https://new.example/");
    EXPECT_EQ(text, notes);
    EXPECT_EQ(section, "@1.5\nBetter\n");

    const auto requestsBefore = server.requests().size();
    section.clear();
    EXPECT_EQ(ZQ_CheckWebVersion("Orvanta", server.url("/dir/none.txt"), "1.3", web, message, published, text,
                                 section, options),
              1);
    EXPECT_EQ(section, "");
    EXPECT_EQ(server.requests().size(), requestsBefore + 1);

    EXPECT_EQ(ZQ_CheckWebVersion("Orvanta", server.url("/dir/rel.txt"), "1.3", web, message, published, text,
                                 section, options),
              1);
    EXPECT_EQ(section, "@1.5\nRelative\n");
    EXPECT_EQ(server.requestedPaths().back(), "/dir/notes/new.txt");

    EXPECT_EQ(ZQ_CheckWebVersion("Orvanta", server.url("/dir/abs.txt"), "1.3", web, message, published, text,
                                 section, options),
              1);
    EXPECT_EQ(section, "Absolute\n");

    EXPECT_EQ(ZQ_CheckWebVersion("Orvanta", server.url("/dir/older.txt"), "1.3", web, message, published,
                                 text, section, options),
              2);
    EXPECT_EQ(message, "You have a newer version of Orvanta (v1.3) than what's on the web (v1.0).");

    EXPECT_EQ(ZQ_CheckWebVersion("Orvanta", server.url("/dir/moved.txt"), "1.3", web, message, published,
                                 text, section, options),
              -1);
    EXPECT_EQ(message, "Remote version information for Orvanta not found in " + server.url("/dir/empty.txt") +
                           " (originally " + server.url("/dir/moved.txt") + " before redirect)");
    EXPECT_TRUE(noDownloadsLeft());
}

} // namespace
