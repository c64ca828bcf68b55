#include "app/capture/RecordingInfoFile.h"
#include "app/settings/TrsIniData.h"
#include "foundation/TFieldFile.h"
#include "foundation/TZQtlog.h"
#include "foundation/ZqFileCopy.h"
#include "foundation/ZqFileIo.h"
#include "foundation/ZqWriteFaults.h"
#include "media/viewer/ZqCompanionFile.h"
#include "media/viewer/ZqPictureWriter.h"
#include "platform/capture/JpegFile.h"
#include "tests/support/TempDir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;
using orvanta::capture::JpegFile;
using orvanta::test::TempDir;

// What a save leaves for the checks: what the user is told (nothing: the save
// has no message), and an object that must stay alive until the files have
// been checked (a log writes its end marker when it goes).
struct Outcome {
    std::optional<std::string> message;
    std::shared_ptr<void> keepAlive;
};

// One way the program saves a file. setup lays down the old files (every one
// of them must survive a failed save byte for byte); save runs the save.
// A log trim archives the old lines before it cuts the log, so after a
// failure the archive may already hold them (nothing is lost): archive is the
// one file that may differ, and then only by ending with the log's old lines.
struct SavePath {
    const char* name;
    std::function<void(const TempDir&)> setup;
    std::function<bool(const TempDir&, Outcome& out)> save;
    const char* archive = nullptr;
    const char* log = nullptr;
};

std::string errnoText()
{
    return std::strerror(errno);
}

QImage picture(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

std::optional<std::string> fromQt(const QString& text)
{
    return text.toStdString();
}

bool saveStore(const std::string& file, Outcome& out)
{
    TrsStorage store;
    store.WriteString("Main", "Text", std::string(100000, 'x'));
    TrsIniData ini(store);
    ini.SetFileName(file);
    const bool ok = ini.Save();
    out.message = ini.LastError();
    return ok;
}

const char* const kLog = "config/OperationsLog.txt";
const char* const kArchive = "config/OperationsLog.txt.old";

// A log that stays open until the outcome goes.
bool clearLog(const TempDir& d, int maxSize, Outcome& out)
{
    auto log = std::make_shared<TZQtlog>();
    out.keepAlive = log;
    if (maxSize > 0)
        log->SetMaxSize(maxSize); // the archive keeps ten times that
    log->Open(d.file(kLog), true);
    return log->ClearLog();
}

const std::vector<SavePath>& savePaths()
{
    static const std::vector<SavePath> paths = {
        {"settings file", [](const TempDir& d) { d.write("config/Orvanta.ini", "[Main]\r\nOld=1\r\n"); },
         [](const TempDir& d, Outcome& out) { return saveStore(d.file("config/Orvanta.ini"), out); }},
        {"named configuration",
         [](const TempDir& d) { d.write("config/SavedConfigurations/Studio.cfg", "[Main]\r\nOld=1\r\n"); },
         [](const TempDir& d, Outcome& out) {
             return saveStore(d.file("config/SavedConfigurations/Studio.cfg"), out);
         }},
        {"options.tmp", [](const TempDir& d) { d.write("config/options.tmp", "[Main]\r\nOld=2\r\n"); },
         [](const TempDir& d, Outcome& out) { return saveStore(d.file("config/options.tmp"), out); }},
        {"data file of the viewed file",
         [](const TempDir& d) { d.write("media/clip.avi.dat", "@mark.start=100\r\n"); },
         [](const TempDir& d, Outcome& out) {
             TFieldFile data;
             data.LoadFromFile(d.file("media/clip.avi.dat"));
             data.SetValue("mark.start", "250");
             const bool ok = data.Save(true);
             out.message = errnoText();
             return ok;
         }},
        {"data file of a new recording",
         [](const TempDir& d) { d.write("media/rec.avi.dat", "@fileversion=0.9\r\n"); },
         [](const TempDir& d, Outcome& out) {
             const bool ok = RecordingInfoFile::Write(d.file("media/rec.avi"), {});
             out.message = errnoText();
             return ok;
         }},
        {"notes", [](const TempDir& d) { d.write("media/clip.avi.txt", "old notes\r\n"); },
         [](const TempDir& d, Outcome& out) {
             const bool ok = ZqCompanionFile::SaveNotes(d.file("media/clip.avi.txt"), "new\nnotes");
             out.message = errnoText();
             return ok;
         }},
        {"picture saved from the viewer", [](const TempDir& d) { d.write("media/photo.jpg", "old picture"); },
         [](const TempDir& d, Outcome& out) {
             QString error;
             const bool ok = ZqPictureWriter::Write(
                 picture(64), QString::fromStdString(d.file("media/photo.jpg")), &error);
             out.message = fromQt(error);
             return ok;
         }},
        {"snapshot", [](const TempDir& d) { d.write("media/snap.jpg", "old snapshot"); },
         [](const TempDir& d, Outcome& out) {
             QString error;
             const bool ok = JpegFile::writeReplacing(QString::fromStdString(d.file("media/snap.jpg")),
                                                      picture(64), &error);
             out.message = fromQt(error);
             return ok;
         }},
        {"burst picture", [](const TempDir& d) { d.write("media/burst0001.jpg", "taken"); },
         [](const TempDir& d, Outcome& out) {
             QString error;
             int counter = 1;
             const QString name =
                 JpegFile::writeNumbered(QString::fromStdString(d.file("media")), QStringLiteral("burst"), 4,
                                         counter, picture(64), &error);
             out.message = fromQt(error);
             return !name.isEmpty();
         }},
        {"log trim",
         [](const TempDir& d) {
             d.write("config/OperationsLog.txt", "::: [ Starting Orvanta\r\nline one\r\nline two\r\n");
             d.write("config/OperationsLog.txt.old", "archived\r\n");
         },
         [](const TempDir& d, Outcome& out) { return clearLog(d, 0, out); }, kArchive, kLog},
        {"log trim with a full archive",
         [](const TempDir& d) {
             d.write("config/OperationsLog.txt", "::: [ Starting Orvanta\r\nline one\r\nline two\r\n");
             std::string archive = std::string(30, 'a') + "\r\n";
             for (int i = 0; i < 4; ++i)
                 archive += std::string(110, 'b') + "\r\n";
             d.write("config/OperationsLog.txt.old", archive);
         },
         // The log is within its limit of 50 bytes; its archive of 480 bytes
         // cannot take it whole.
         [](const TempDir& d, Outcome& out) { return clearLog(d, 50, out); }, kArchive, kLog},
        {"file copy over an existing file",
         [](const TempDir& d) {
             d.write("media/source.jpg", std::string(200000, 's'));
             d.write("other/source.jpg", "old copy");
         },
         [](const TempDir& d, Outcome& out) {
             const bool ok = ZQ_CopyFile(d.file("media/source.jpg"), d.file("other/source.jpg"));
             out.message = errnoText();
             return ok;
         }},
    };
    return paths;
}

std::map<std::string, std::string> snapshotFiles(const TempDir& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file())
            files[entry.path().string()] = TempDir::read(entry.path().string());
    return files;
}

// Names no save may leave behind.
std::vector<std::string> leftovers(const TempDir& dir)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (ZqIsTemporaryFileName(name) || name.ends_with(".tmpbak"))
            found.push_back(entry.path().string());
    }
    return found;
}

struct Disarm {
    ~Disarm() { ZqWriteFaults::Disarm(); }
};

const char* stepName(ZqWriteStep step)
{
    switch (step) {
    case ZqWriteStep::Write:
        return "write";
    case ZqWriteStep::Fsync:
        return "fsync";
    case ZqWriteStep::Rename:
        return "rename";
    case ZqWriteStep::Close:
        return "close";
    case ZqWriteStep::SyncFolder:
        return "folder sync";
    case ZqWriteStep::Create:
        return "create";
    case ZqWriteStep::Truncate:
        return "truncate";
    case ZqWriteStep::DataSync:
        return "data sync";
    }
    return "?";
}

} // namespace

// Every save path, with each of its writes, fsyncs, renames and closes failing
// in turn: the old files stay as they were, no temporary file is left, the
// save reports failure and its message gives the reason.
TEST(WriteFaults, EverySavePathKeepsTheOldFileAndSaysWhy)
{
    const Disarm disarm;
    for (const SavePath& path : savePaths()) {
        for (const ZqWriteStep step :
             {ZqWriteStep::Write, ZqWriteStep::Fsync, ZqWriteStep::Rename, ZqWriteStep::Close}) {
            for (const int err : {ENOSPC, EIO, EDQUOT}) {
                for (int nth = 1;; ++nth) {
                    SCOPED_TRACE(std::string(path.name) + ", " + stepName(step) + " #" + std::to_string(nth) +
                                 " fails with " + std::strerror(err));
                    const TempDir dir;
                    path.setup(dir);
                    const auto before = snapshotFiles(dir);
                    ZqWriteFaults::Arm(step, nth, err);
                    Outcome out;
                    const bool ok = path.save(dir, out);
                    const bool fired = ZqWriteFaults::Fired();
                    ZqWriteFaults::Disarm();
                    EXPECT_TRUE(leftovers(dir).empty()) << leftovers(dir).front();
                    if (!fired) {
                        // Past the save's last such step: it went through.
                        EXPECT_GT(nth, 1) << "the save never takes this step";
                        EXPECT_TRUE(ok);
                        EXPECT_NE(snapshotFiles(dir), before);
                        break;
                    }
                    EXPECT_FALSE(ok);
                    auto after = snapshotFiles(dir);
                    if (path.archive) {
                        std::string& archive = after[dir.file(path.archive)];
                        const std::string& old = before.at(dir.file(path.archive));
                        if (archive != old && archive.ends_with(before.at(dir.file(path.log))))
                            archive = old;
                    }
                    EXPECT_EQ(after, before);
                    if (out.message) {
                        EXPECT_NE(out.message->find(std::strerror(err)), std::string::npos) << *out.message;
                    }
                    ASSERT_LT(nth, 20) << "the fault never stops firing";
                }
            }
        }
    }
}

// In a media folder that others can write to, any companion may be a link to
// one of the user's own files, existing or not yet made. A save replaces the
// link itself (or refuses); what it points to is never written or created.
// The settings files in the user's own folder follow their links on purpose.
TEST(WriteFaults, MediaSavesNeverWriteThroughAPlantedLink)
{
    for (const SavePath& path : savePaths()) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(path.name) + (dangling ? ", dangling links" : ", links"));
            const TempDir dir;
            path.setup(dir);
            std::vector<std::string> planted;
            for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
                if (entry.is_regular_file() && !entry.path().string().starts_with(dir.file("config/")))
                    planted.push_back(entry.path().string());
            if (planted.empty())
                continue;
            fs::create_directories(dir.file("private"));
            for (std::size_t i = 0; i < planted.size(); ++i) {
                const std::string target = dir.file("private/file" + std::to_string(i));
                if (dangling)
                    fs::remove(planted[i]);
                else
                    fs::rename(planted[i], target);
                fs::create_symlink(target, planted[i]);
            }
            const auto before = snapshotFiles(dir);
            Outcome out;
            path.save(dir, out);
            for (std::size_t i = 0; i < planted.size(); ++i) {
                const std::string target = dir.file("private/file" + std::to_string(i));
                if (dangling)
                    EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << target << " was created";
                else
                    EXPECT_EQ(TempDir::read(target), before.at(target)) << target << " was written";
            }
            EXPECT_TRUE(leftovers(dir).empty());
        }
    }
}

// A save whose loss loses work makes its rename durable: the folder is synced
// after it. A failing folder sync cannot take the rename back, so the save
// still stands.
TEST(WriteFaults, SavesSyncTheirFolderAfterTheRename)
{
    const Disarm disarm;
    for (const SavePath& path : savePaths()) {
        const std::string name = path.name;
        if (name != "settings file" && name != "named configuration" && !name.starts_with("data file") &&
            name != "notes" && name != "picture saved from the viewer")
            continue;
        SCOPED_TRACE(name);
        const TempDir dir;
        path.setup(dir);
        const auto before = snapshotFiles(dir);
        ZqWriteFaults::Arm(ZqWriteStep::SyncFolder, 1, EIO);
        Outcome out;
        EXPECT_TRUE(path.save(dir, out));
        EXPECT_TRUE(ZqWriteFaults::Fired()) << "the folder was not synced";
        ZqWriteFaults::Disarm();
        EXPECT_NE(snapshotFiles(dir), before);
    }
}
