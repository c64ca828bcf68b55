/*
 * Checks how copies of the program find one another through a Unix socket file: the first to start
 * becomes the primary and listens, a later one is secondary, and arguments are handed over against
 * a receipt. Where arguments are delivered, the primary lives on the test's thread and a
 * QSignalSpy on instanceStarted records what arrives, so the tests run the event loop where
 * delivery depends on it. Sockets built by hand play the dead, mute, malformed and foreign peers.
 * The later tests cover which folder may hold the socket, as a folder open to others must not be
 * used.
 */
#include "platform/ZqSingleInstance.h"
#include "tests/foundation/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <latch>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <cstring>

namespace {

using orvanta::test::ScopedEnv;
using orvanta::test::TempDir;
namespace fs = std::filesystem;

// The hand-over blocks until the running copy answers, and the running copy
// answers from this thread's event loop: send from another thread.
std::future<bool> sendLater(const QString& name, const QStringList& args)
{
    // Name and arguments are captured by value, because the task goes on after this function has
    // returned. The future must be kept by the caller: one from std::async blocks in its
    // destructor until the task is done, so dropping it would make the call synchronous.
    return std::async(std::launch::async, [name, args] {
        return ZqSingleInstance::sendArgumentsTo(name, args, 3000).delivered();
    });
}

// Returns once at least count signals were recorded. The count is looked at before each wait, as
// QSignalSpy::wait only reports signals that arrive during the wait; the limit of 5 seconds
// applies to each wait, not to the whole.
bool waitForCount(QSignalSpy& spy, int count)
{
    while (spy.count() < count) {
        if (!spy.wait(5000))
            return false;
    }
    return true;
}

// A socket file that nobody listens on any more, as a crashed copy leaves it.
void leaveStaleSocket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the array is copied, so the zeroed last byte always ends the string; a
    // longer path would be cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    // bind creates the socket file and close does not remove it. As listen is never called, a
    // later connect finds the file but is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(SingleInstance, SecondCopyHandsOverBoundedArguments)
{
    TempDir dir;
    const QString name = QString::fromStdString(dir.file("instance"));
    ZqSingleInstance first(name);
    ASSERT_EQ(first.start(), ZqSingleInstance::Role::Primary);
    ZqSingleInstance second(name);
    EXPECT_EQ(second.start(), ZqSingleInstance::Role::Secondary);

    QStringList args;
    for (int i = 0; i < 12; ++i)
        args << QStringLiteral("-arg%1").arg(i);
    // The 400 characters are 800 bytes in UTF-8. The 300 expected below show that the limit counts
    // characters, as a limit of 300 bytes would leave only 150.
    args[1] = QString(400, QChar(u'\u00e9')); // multi-byte characters count as one
    QSignalSpy spy(&first, &ZqSingleInstance::instanceStarted);
    auto sent = sendLater(name, args);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_TRUE(sent.get());

    const QStringList got = spy.at(0).at(0).toStringList();
    // Twelve arguments were sent; the surplus is dropped from the end, so the first ones arrive in
    // their places.
    ASSERT_EQ(got.size(), ZqSingleInstance::MaxArguments);
    EXPECT_EQ(got[0], QStringLiteral("-arg0"));
    EXPECT_EQ(got[1], QString(300, QChar(u'\u00e9')));
    EXPECT_EQ(got[9], QStringLiteral("-arg9"));
}

TEST(SingleInstance, BoundingNeverSplitsACharacter)
{
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    // The string has 1 + 2 * 200 = 401 units. A plain cut at 300 would keep the x, 149 whole faces
    // (299 units) and half of the next one, so that half has to go too. Without the x, 150 faces
    // fill the 300 units exactly and nothing more is lost.
    const QString cut = ZqSingleInstance::bounded({QStringLiteral("x") + face.repeated(200)}).at(0);
    EXPECT_EQ(cut, QStringLiteral("x") + face.repeated(149));
    EXPECT_EQ(ZqSingleInstance::bounded({face.repeated(200)}).at(0), face.repeated(150));
}

TEST(SingleInstance, NoArgumentsArriveAsAnEmptyList)
{
    TempDir dir;
    const QString name = QString::fromStdString(dir.file("instance"));
    ZqSingleInstance first(name);
    ASSERT_EQ(first.start(), ZqSingleInstance::Role::Primary);
    QSignalSpy spy(&first, &ZqSingleInstance::instanceStarted);
    auto sent = sendLater(name, {});
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_TRUE(sent.get());
    EXPECT_TRUE(spy.at(0).at(0).toStringList().isEmpty());
}

TEST(SingleInstance, BusyRunningCopyStillGivesItsReceipt)
{
    TempDir dir;
    const QString name = QString::fromStdString(dir.file("instance"));
    ZqSingleInstance first(name);
    ASSERT_EQ(first.start(), ZqSingleInstance::Role::Primary);
    QSignalSpy spy(&first, &ZqSingleInstance::instanceStarted);

    // The running copy's loop does not run during the hand-over (still
    // starting up, or a modal box open): the receipt comes all the same.
    for (const char* arg : {"-hide", "-show"}) {
        // Sent from this thread on purpose: while the call blocks, the event loop of the running
        // copy cannot turn. The signals are therefore collected only afterwards, and must come in
        // the order of sending.
        const ZqSingleInstance::HandOver handOver =
            ZqSingleInstance::sendArgumentsTo(name, {QString::fromLatin1(arg)}, 2000);
        EXPECT_TRUE(handOver.delivered()) << handOver.problem.toStdString();
    }
    ASSERT_TRUE(waitForCount(spy, 2));
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{QStringLiteral("-hide")});
    EXPECT_EQ(spy.at(1).at(0).toStringList(), QStringList{QStringLiteral("-show")});
}

TEST(SingleInstance, StaleSocketIsTakenOver)
{
    TempDir dir;
    const std::string path = dir.file("instance");
    leaveStaleSocket(path);
    const QString name = QString::fromStdString(path);
    // A file that refuses connections has to give the same answer as no file at all, or a crash
    // would keep later copies from starting.
    EXPECT_EQ(ZqSingleInstance::sendArgumentsTo(name, {QStringLiteral("-show")}, 1000).result,
              ZqSingleInstance::HandOver::Result::NoRunningCopy);

    ZqSingleInstance first(name);
    ASSERT_EQ(first.start(), ZqSingleInstance::Role::Primary);
    QSignalSpy spy(&first, &ZqSingleInstance::instanceStarted);
    auto sent = sendLater(name, {QStringLiteral("-show")});
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_TRUE(sent.get());
}

TEST(SingleInstance, TwoCopiesStartingTogetherOverAStaleSocketMakeOnePrimary)
{
    TempDir dir;
    const std::string path = dir.file("instance");
    const QString name = QString::fromStdString(path);
    for (int round = 0; round < 100; ++round) {
        // bind fails on a path that already exists, so whatever the last round left must go first;
        // remove does not mind a missing file.
        std::filesystem::remove(path);
        leaveStaleSocket(path);
        // The first latch lets both copies call start at nearly the same moment, to provoke the
        // race for the stale file. The second keeps both objects alive until both calls have
        // returned: otherwise a quick primary could be gone before the other starts, which would
        // then rightly become primary too.
        std::latch ready(2), started(2);
        const auto copy = [&] {
            ZqSingleInstance instance(name);
            ready.arrive_and_wait();
            const ZqSingleInstance::Role role = instance.start();
            started.arrive_and_wait(); // a primary keeps listening until both have started
            return role;
        };
        auto a = std::async(std::launch::async, copy);
        auto b = std::async(std::launch::async, copy);
        const ZqSingleInstance::Role ra = a.get();
        const ZqSingleInstance::Role rb = b.get();
        // The sum rules out both bad outcomes: 2 when each copy removed the other's socket or
        // listened beside it, and 0 when each gave way to the other.
        ASSERT_EQ(int(ra == ZqSingleInstance::Role::Primary) + int(rb == ZqSingleInstance::Role::Primary), 1)
            << "round " << round;
    }
}

TEST(SingleInstance, EndingCopyStopsTakingArguments)
{
    TempDir dir;
    const QString name = QString::fromStdString(dir.file("instance"));
    ZqSingleInstance first(name);
    ASSERT_EQ(first.start(), ZqSingleInstance::Role::Primary);
    ASSERT_TRUE(ZqSingleInstance::sendArgumentsTo(name, {}, 2000).delivered());
    // The object itself lives on to the end of the test, so what follows is the effect of stop and
    // not of the destructor: the file is gone, senders find nobody and another copy can become
    // primary.
    first.stop();
    EXPECT_FALSE(std::filesystem::exists(dir.file("instance")));
    EXPECT_EQ(ZqSingleInstance::sendArgumentsTo(name, {}, 1000).result,
              ZqSingleInstance::HandOver::Result::NoRunningCopy);
    ZqSingleInstance next(name);
    EXPECT_EQ(next.start(), ZqSingleInstance::Role::Primary);
}

TEST(SingleInstance, NothingListeningMeansNoHandOver)
{
    TempDir dir;
    EXPECT_EQ(ZqSingleInstance::sendArgumentsTo(QString::fromStdString(dir.file("none")), {}, 1000).result,
              ZqSingleInstance::HandOver::Result::NoRunningCopy);
}

TEST(SingleInstance, MalformedMessageIsDropped)
{
    TempDir dir;
    const std::string path = dir.file("instance");
    ZqSingleInstance first(QString::fromStdString(path));
    ASSERT_EQ(first.start(), ZqSingleInstance::Role::Primary);
    QSignalSpy spy(&first, &ZqSingleInstance::instanceStarted);

    // Claims 11 arguments: more than any copy may hand over.
    auto reply = std::async(std::launch::async, [path] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        // Bounds the wait for an answer, so that a primary which neither replies nor closes makes
        // the test fail instead of hang.
        timeval timeout{3, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // The results stay distinct: -2 for no connection, -1 for a timeout or an error in recv, 0
        // for a connection closed by the primary and 1 for a byte received.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return -2;
        // Four bytes, the highest first, giving 11. No argument data follows, so the count alone
        // has to be enough for the refusal.
        const unsigned char frame[] = {0, 0, 0, 11};
        ::send(fd, frame, sizeof frame, MSG_NOSIGNAL);
        char byte = 0;
        const int n = int(::recv(fd, &byte, 1, 0));
        ::close(fd);
        return n;
    });
    // Events are pumped by hand, as no signal is expected that spy.wait could end on.
    while (reply.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_EQ(reply.get(), 0); // closed without a receipt
    EXPECT_EQ(spy.count(), 0);
}

TEST(SingleInstance, ArgumentsWaitUntilTheReceiverIsReady)
{
    TempDir dir;
    const QString name = QString::fromStdString(dir.file("instance"));
    ZqSingleInstance first(name);
    ASSERT_EQ(first.start(), ZqSingleInstance::Role::Primary);
    // Set before anything is sent, so that both messages meet a receiver that is not ready.
    first.setReceiverReady(false);
    QSignalSpy spy(&first, &ZqSingleInstance::instanceStarted);

    // Received (the sender gets its receipt) but held while start-up runs.
    for (const char* arg : {"-hide", "-exit"}) {
        auto sent = sendLater(name, {QString::fromLatin1(arg)});
        while (sent.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            QCoreApplication::processEvents();
        EXPECT_TRUE(sent.get());
    }
    // One more turn delivers anything still queued, so the zero below is not just a matter of
    // timing.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);

    first.setReceiverReady(true);
    // No event loop runs between the two lines: the held arguments are delivered within
    // setReceiverReady itself, oldest first.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toStringList(), QStringList{QStringLiteral("-hide")});
    EXPECT_EQ(spy.at(1).at(0).toStringList(), QStringList{QStringLiteral("-exit")});
}

// A listener of this user that takes the socket's name but is no running
// copy that answers.
class FakeListener {
public:
    // The ways to fail a sender. With NeverAccepts the connection still succeeds, because the
    // kernel queues it in the backlog of listen; it is just never served.
    enum class Kind { NeverAccepts, AcceptsAndStaysMute, ClosesWithoutReceipt };

    // Failures are only recorded in m_ok, which the test has to check before it relies on the
    // listener. The thread serves a single connection and uses this object, which must therefore
    // stay alive until the thread is joined.
    FakeListener(const std::string& path, Kind kind)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::listen(m_fd, 4) == 0;
        if (m_ok && kind != Kind::NeverAccepts) {
            m_thread = std::thread([this, kind] {
                const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    return;
                if (kind == Kind::ClosesWithoutReceipt) {
                    char buffer[64];
                    // Some of the message is taken before the close, so the sender has connected
                    // and begun to send when the connection ends.
                    [[maybe_unused]] const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                    ::close(client);
                } else {
                    // Kept open so that the sender sees silence and not an end of the connection.
                    // The destructor reads this only after the join, so it needs no lock.
                    m_held = client;
                }
            });
        }
    }
    ~FakeListener()
    {
        // The order matters: the shutdown ends an accept that no client came for, the join then
        // cannot hang, and only after it are the descriptors closed, when the thread no longer
        // uses them.
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR); // wakes a pending accept
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_held, m_fd})
            if (fd >= 0)
                ::close(fd);
    }
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    int m_held = -1;
    bool m_ok = false;
    std::thread m_thread;
};

TEST(SingleInstance, HandOverWithoutAReceiptIsAFailureThatNamesTheListener)
{
    struct Case {
        const char* name;
        FakeListener::Kind kind;
        const char* problem;
    };
    for (const Case& c :
         {Case{"never accepts", FakeListener::Kind::NeverAccepts, "no receipt"},
          Case{"accepts, stays mute", FakeListener::Kind::AcceptsAndStaysMute, "no receipt"},
          Case{"closes", FakeListener::Kind::ClosesWithoutReceipt, "closed without a receipt"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("instance");
        FakeListener listener(path, c.kind);
        ASSERT_TRUE(listener.ok());
        const QString name = QString::fromStdString(path);

        // The short limit of 300 ms is what ends the two mute cases.
        const ZqSingleInstance::HandOver handOver =
            ZqSingleInstance::sendArgumentsTo(name, {QStringLiteral("-exit")}, 300);
        EXPECT_EQ(handOver.result, ZqSingleInstance::HandOver::Result::Failed);
        EXPECT_TRUE(handOver.problem.contains(QString::fromLatin1(c.problem)))
            << handOver.problem.toStdString();
        // The fake listens within the test program, so the process that the message has to name is
        // this one.
        EXPECT_TRUE(handOver.problem.contains(QStringLiteral("process %1").arg(::getpid())))
            << handOver.problem.toStdString();
        EXPECT_TRUE(handOver.problem.contains(name)) << handOver.problem.toStdString();

        // A later start finds the listener and does not take its place.
        ZqSingleInstance copy(name);
        EXPECT_EQ(copy.start(), ZqSingleInstance::Role::Secondary);
    }
}

TEST(SingleInstance, PlantedOrSharedSocketFolderIsPassedOverForAPrivateOne)
{
    // The user number in the folder name keeps users apart in a temporary folder they share.
    const std::string own = "orvanta-" + std::to_string(::getuid());
    struct Case {
        const char* name;
        bool runtime;      // XDG_RUNTIME_DIR is set (to a folder open to all)
        const char* plant; // what sits at $TMPDIR/orvanta-<uid>
        // The folder under the temporary directory in which the socket must end up: tmp if that
        // place can be used, cache if what was planted there has to be passed over.
        const char* expected;
    };
    for (const Case& c :
         {Case{"nothing planted", false, "", "tmp"}, Case{"shared runtime folder", true, "", "tmp"},
          Case{"another user's open folder", false, "foreign", "cache"},
          Case{"own open folder", false, "open", "cache"},
          Case{"link to a private folder", false, "link", "cache"}}) {
        SCOPED_TRACE(c.name);
        const std::string plant = c.plant;
        // Only root can give a folder to another user. Just this row is skipped, the others still
        // run.
        if (plant == "foreign" && ::geteuid() != 0) {
            std::printf("skipped '%s': needs root to make another user's folder\n", c.name);
            continue;
        }
        TempDir dir;
        fs::create_directories(dir.file("tmp"));
        const std::string runtime = dir.file("run");
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::all);
        ScopedEnv env;
        // The variable is unset rather than left alone, as a value from the session running the
        // tests would offer a further place and change the expected folder.
        if (c.runtime)
            env.set("XDG_RUNTIME_DIR", runtime);
        else
            env.unset("XDG_RUNTIME_DIR");
        env.set("TMPDIR", dir.file("tmp"));
        env.set("XDG_CACHE_HOME", dir.file("cache"));
        const std::string planted = dir.file("tmp/" + own);
        if (plant == "foreign" || plant == "open") {
            fs::create_directory(planted);
            fs::permissions(planted, fs::perms::all);
            if (plant == "foreign") {
                ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
            }
        } else if (plant == "link") {
            fs::create_directory(dir.file("private"));
            // The target is made private, so the only thing wrong with this row is the link
            // itself.
            fs::permissions(dir.file("private"), fs::perms::owner_all, fs::perm_options::replace);
            fs::create_directory_symlink(dir.file("private"), planted);
        }

        QStringList notes;
        const QString name = ZqSingleInstance::defaultName(&notes);
        const std::string folder = dir.file(std::string(c.expected) + "/" + own);
        EXPECT_EQ(name.toStdString(), folder + "/instance");
        // symlink_status looks at the entry itself; status would follow a link and report on its
        // target instead. That the folder is there at all shows that defaultName creates it, with
        // access for its owner alone.
        EXPECT_EQ(fs::symlink_status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(fs::symlink_status(folder).type(), fs::file_type::directory);
        // A note is due when a place was refused: the runtime folder open to all, or the planted
        // one. In the first row the runtime folder is merely not set, which is not worth a note.
        const bool passedOver = std::string(c.expected) == "cache" || c.runtime;
        EXPECT_EQ(notes.isEmpty(), !passedOver) << notes.join(u'|').toStdString();
        if (std::string(c.expected) == "cache") {
            EXPECT_TRUE(notes.join(u'|').contains(QString::fromStdString(planted) +
                                                  QStringLiteral(" is not private")))
                << notes.join(u'|').toStdString();
        }

        // Both starts agree on the place, so the rule holds.
        ZqSingleInstance first(name);
        ASSERT_EQ(first.start(), ZqSingleInstance::Role::Primary);
        // The name is worked out afresh, now that the folder and the socket of the first copy
        // exist; it has to come out the same, or the two would never meet.
        ZqSingleInstance second(ZqSingleInstance::defaultName());
        EXPECT_EQ(second.start(), ZqSingleInstance::Role::Secondary);
    }
}

TEST(SingleInstance, SocketFolderMustBePrivateToTheUser)
{
    TempDir dir;
    // A missing folder is made private; a shared one, or a link to a folder, is refused.
    ZqSingleInstance made(QString::fromStdString(dir.file("own/instance")));
    EXPECT_EQ(made.start(), ZqSingleInstance::Role::Primary);
    // The mask leaves only the nine access bits, so a set-group-ID bit inherited from the parent
    // folder does not matter.
    EXPECT_EQ(std::filesystem::status(dir.file("own")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    std::filesystem::create_directory(dir.file("shared"));
    std::filesystem::permissions(dir.file("shared"), std::filesystem::perms::owner_all |
                                                         std::filesystem::perms::group_all |
                                                         std::filesystem::perms::others_all);
    // The link leads to the folder just found private, so a refusal can only be due to the link.
    std::filesystem::create_directory_symlink(dir.file("own"), dir.file("link"));
    for (const char* folder : {"shared", "link"}) {
        SCOPED_TRACE(folder);
        ZqSingleInstance refused(QString::fromStdString(dir.file(std::string(folder) + "/instance")));
        EXPECT_EQ(refused.start(), ZqSingleInstance::Role::Failed);
        EXPECT_TRUE(refused.failureReason().contains(QStringLiteral("not private")));
    }
    // No variables are set here, so the result depends on the environment of the test run; either
    // ending will do.
    EXPECT_TRUE(ZqSingleInstance::defaultName().endsWith(QStringLiteral("/instance")) ||
                ZqSingleInstance::defaultName().endsWith(QStringLiteral("/orvanta-instance")));
}

TEST(SingleInstance, ListenerOfAnotherUserIsNeverTakenForTheRunningCopy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    TempDir dir;
    const std::string path = dir.file("instance");
    // Two pipes keep parent and child in step: through ready the child sends one byte once it
    // listens, and through hold it learns that it may end, when the parent closes the writing
    // side.
    int hold[2], ready[2];
    ASSERT_EQ(::pipe(hold), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child closes its own copy of the writing end of hold, or its read below would never see
    // the end of the pipe. It leaves through _exit on each path, so that the destructor of dir
    // does not delete the folder under the parent.
    if (child == 0) {
        // Binds in our private folder, then listens as "nobody" until the pipe closes.
        ::close(hold[1]);
        ::close(ready[0]);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        // The order is needed: bind must come while still root, as the folder is private; the
        // group is changed before the user, as that right is lost with the user; and listen comes
        // last, because the kernel records the credentials shown to peers at that call.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0 ||
            ::listen(fd, 4) != 0)
            ::_exit(1);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(1);
        char got;
        [[maybe_unused]] const ssize_t n = ::read(hold[0], &got, 1);
        ::_exit(0);
    }
    ::close(hold[0]);
    ::close(ready[1]);
    char byte = 0;
    // Reads 0 bytes if the child ended early. This works because the parent has closed its own
    // copy of the writing end; otherwise it would wait forever.
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);

    const QString name = QString::fromStdString(path);
    // A plain condition and not an assertion, which would return at once and leave the child
    // neither released nor waited for.
    if (listening) {
        ZqSingleInstance copy(name);
        EXPECT_EQ(copy.start(), ZqSingleInstance::Role::Failed);
        EXPECT_TRUE(copy.failureReason().contains(QStringLiteral("another user")));
        EXPECT_FALSE(ZqSingleInstance::sendArgumentsTo(name, {QStringLiteral("-exit")}, 1000).delivered());
    }
    ::close(hold[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked only after the child has been collected. Its exit status is 0 just when it got as
    // far as listening and was then let go.
    ASSERT_TRUE(listening);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
